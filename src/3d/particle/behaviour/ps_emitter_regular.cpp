#include "wyx/3d/particle/behaviour/ps_emitter.h"

#include "emission_counts.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace KV3D
{

namespace
{

/// Particles go through regular emission in batches of this many.
constexpr uint32 RegularBatchSize = 512;
/// What a period of exactly 0 becomes while the system's threshold is on.
constexpr float MinimumPeriod = 1.0f / 75.0f;

/// Where the back-dated emissions of one particle happen; kept between calls so that a step allocates nothing.
std::vector<CVector> EmitterPositions;

void replaceNullPeriods(float *periods, uint32 count)
{
    for (uint32 k = 0; k < count; ++k)
    {
        if (periods[k] == 0)
            periods[k] = MinimumPeriod;
    }
}

} // namespace

void CPSEmitter::computeSpawns(uint32 firstInstanceIndex)
{
    if (!_EmittedType)
        return;
    kvassertAs(CParticleSystem::InsideSimLoop, "CParticleSystem::InsideSimLoop");
    if (!_Owner || _Owner->getSize() == 0 || CParticleSystem::EllapsedTime == 0)
        return;
    kvassertAs(_Owner->getOwner(), "ps");
    if (!_Owner->getOwner())
        return;
    const float emitLOD = getEmitRatio();
    kvassertAs(_EmissionType == CPSEmitter::regular, "_EmissionType == CPSEmitter::regular");
    if (_ConsistentEmission)
    {
        if (emitLOD != 0)
            processRegularEmissionConsistent(firstInstanceIndex, emitLOD);
    }
    else
        processRegularEmission(firstInstanceIndex, emitLOD);
}

const float *CPSEmitter::makePeriods(uint32 first, uint32 count, float *periods) const
{
    if (!_EmitPeriodScheme)
        return nullptr;
    const float *made = static_cast<const float *>(
        _EmitPeriodScheme->make(_Owner, first, periods, sizeof(float), count, true, 0x10000, true));
    if (_Owner->getOwner()->isEmitThresholdEnabled() && _EmitPeriodScheme->getMinValue() <= 0 &&
        _EmitPeriodScheme->getMaxValue() >= 0)
    {
        // The scheme's own storage stays as it is: its zeros are replaced in a copy.
        if (made != periods)
            std::memcpy(periods, made, count * sizeof(float));
        replaceNullPeriods(periods, count);
        return periods;
    }
    return made;
}

namespace
{

/// What regular emission reads of one step, the same for every particle.
struct CRegularStep
{
    float Dt;
    float EmitLOD;
    bool WithLOD;
    float Delay;
    uint8 MaxCount;
    /// The limit of emissions of a particle in this step.
    uint8 Limit;
    float ConstantPeriod;
};

CRegularStep describeStep(float emitLOD, float delay, uint8 maxCount, float period, bool threshold)
{
    CRegularStep step;
    step.Dt = CParticleSystem::EllapsedTime;
    step.EmitLOD = emitLOD;
    step.WithLOD = emitLOD != 1;
    step.Delay = delay;
    step.MaxCount = maxCount;
    step.Limit = step.WithLOD ? uint8(std::max(1u, truncateToCount(float(maxCount) * emitLOD) & 0xFF)) : maxCount;
    step.ConstantPeriod = period == 0 && threshold ? MinimumPeriod : period;
    return step;
}

/// Whether particle with counter `counter` may still emit; a particle that reached a thinned limit stays finished.
bool mayEmit(const CRegularStep &step, uint8 *counter)
{
    if (step.MaxCount == 0 || *counter < step.Limit)
        return true;
    if (step.WithLOD)
        *counter = step.MaxCount;
    return false;
}

/// Advances the phase; false when the particle is still waiting for its delay.
bool advancePhase(const CRegularStep &step, float &phase)
{
    if (!step.WithLOD)
    {
        phase += step.Dt;
        return true;
    }
    if (step.Delay == 0 || phase >= step.Delay)
    {
        phase += step.Dt * step.EmitLOD;
        return true;
    }
    // The delay runs at full speed, and only what lies beyond it is thinned.
    phase += step.Dt;
    if (phase < step.Delay)
        return false;
    phase = step.Delay + (phase - step.Delay) * step.EmitLOD;
    return true;
}

} // namespace

template <class Emit>
void CPSEmitter::forEachDueInstance(uint32 firstInstanceIndex, float emitLOD, Emit emit)
{
    kvassertAs(_Owner, "_Owner");
    kvassertAs(_Owner->getOwner(), "_Owner->getOwner()");
    const uint32 size = _Owner->getSize();
    kvassertAs(firstInstanceIndex < size, "firstInstanceIndex < size");
    const CRegularStep step = describeStep(emitLOD, _StartDelay, _MaxEmissionCount, _EmitPeriod,
                                           _Owner->getOwner()->isEmitThresholdEnabled());
    std::array<float, RegularBatchSize> buffer;
    for (uint32 first = firstInstanceIndex; first < size; first += RegularBatchSize)
    {
        const uint32 count = std::min(RegularBatchSize, size - first);
        const float *periods = makePeriods(first, count, buffer.data());
        for (uint32 k = first; k < first + count; ++k)
        {
            uint8 *counter = _MaxEmissionCount ? &_EmissionCounts[k] : nullptr;
            if (counter && !mayEmit(step, counter))
                continue;
            float &phase = _Phase[k];
            if (!advancePhase(step, phase))
                continue;
            const float period = periods ? periods[k - first] : step.ConstantPeriod;
            if (phase >= period + step.Delay)
                emit(step, k, phase, period, counter);
        }
    }
}

void CPSEmitter::processRegularEmission(uint32 firstInstanceIndex, float emitLOD)
{
    forEachDueInstance(firstInstanceIndex, emitLOD,
                       [this, emitLOD](const CRegularStep &step, uint32 k, float &phase, float period, uint8 *counter)
                       {
                           if (period != 0)
                               phase -= std::floor((phase - step.Delay) / period) * period;
                           const uint32 perEmission = getParticlesPerEmissionOf(k);
                           if (!step.WithLOD)
                               processEmit(k, perEmission);
                           else if (perEmission != 0)
                               processEmit(k, std::max(1u, scaleCount(perEmission, emitLOD)));
                           if (counter)
                               ++*counter;
                       });
}

void CPSEmitter::processRegularEmissionConsistent(uint32 firstInstanceIndex, float emitLOD)
{
    const float invLOD = 1 / emitLOD;
    forEachDueInstance(
        firstInstanceIndex, emitLOD,
        [this, emitLOD, invLOD](const CRegularStep &step, uint32 k, float &phase, float period, uint8 *counter)
        {
            const uint32 perEmission = getParticlesPerEmissionOf(k);
            const uint32 spawned = step.WithLOD ? std::max(1u, scaleCount(perEmission, emitLOD)) : perEmission;
            if (period == 0)
            {
                if (!step.WithLOD || perEmission != 0)
                    processEmit(k, spawned);
                if (counter)
                    ++*counter;
                return;
            }
            // At most one step's worth of emissions, plus one, is made up.
            phase = std::min(phase, period + step.Dt * step.EmitLOD + step.Delay);
            const float due = std::floor((phase - step.Delay) / period);
            uint32 numEmissions = std::max(1u, truncateToCount(due));
            phase -= due * period;
            const float sinceLatest = std::max(phase - step.Delay, 0.f);
            if (counter)
            {
                const uint64 sum = uint64(*counter) + numEmissions;
                if (sum > _MaxEmissionCount)
                {
                    numEmissions -= uint32(sum - _MaxEmissionCount);
                    *counter = _MaxEmissionCount;
                }
                else
                    *counter = uint8(sum);
            }
            // Once the emitted located's pending list is full every later spawn of the step is dropped: a step of a
            // full located costs one check for each particle, not one for each position. The latest emissions may
            // be dropped for other reasons (the particle was dead, or past a collision, at their instant), so
            // that the earlier ones are still offered while the list has room.
            if (perEmission == 0 || _EmittedType->getSpawnRoom() == 0)
                return;
            const float spacing = step.WithLOD ? period * invLOD : period;
            const auto [latest, count] = findOfferedEmissions(k, numEmissions, sinceLatest, spacing);
            if (count == 0)
                return;
            computeEmitterPositions(k, latest, count, sinceLatest, spacing);
            // The time since each emission grows by one spacing from one to the next, also past those not offered.
            float timeSinceEmission = sinceLatest;
            for (uint32 n = 0; n < latest; ++n)
                timeSinceEmission += spacing;
            for (uint32 n = latest; n < latest + count && _EmittedType->getSpawnRoom() != 0;
                 ++n, timeSinceEmission += spacing)
                processEmitConsistent(EmitterPositions[latest + count - 1 - n], k, spawned, timeSinceEmission);
        });
}

namespace
{

/// The time from emission `n` of a particle, counted from its latest, to the end of the step. A thinning strong enough
/// spaces the emissions by an infinite time; the latest still lies `sinceLatest` before the end, where zero infinite
/// spacings would make no number.
float timeBeforeEnd(float sinceLatest, uint32 n, float spacing)
{
    return n == 0 ? sinceLatest : sinceLatest + float(n) * spacing;
}

/// Where `holds` is true among 0 .. count - 1, `holds` being false then true, or true then false, along them: the
/// first and the end of that run.
template <class Holds>
std::pair<uint32, uint32> findRun(uint32 count, Holds holds)
{
    const auto firstWhere = [](uint32 low, uint32 high, auto test)
    {
        while (low < high)
        {
            const uint32 middle = low + (high - low) / 2;
            if (test(middle))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    const bool first = holds(0);
    const bool last = holds(count - 1);
    if (first == last)
        return first ? std::pair(0u, count) : std::pair(0u, 0u);
    if (last)
        return {firstWhere(1, count - 1, holds), count};
    return {0, firstWhere(1, count - 1, [&](uint32 n) { return !holds(n); })};
}

} // namespace

std::pair<uint32, uint32> CPSEmitter::findOfferedEmissions(uint32 index, uint32 numEmissions, float deltaT,
                                                           float spacing) const
{
    // Emission n, counted from the latest, lies deltaT + n × spacing before the end of the step. The emitted located
    // drops what a particle emits after its end, and beyond the point where it collided in this step: its age
    // changes steadily with time, and a particle that collides moves in a straight line, so that the emissions
    // before each are one run. Only those of both are placed and offered: a particle that died or collided early in
    // a long step costs a few checks, not one for each position.
    // Emissions spaced by an infinite time all lie infinitely long ago, but for the latest.
    const uint32 considered =
        std::isfinite(spacing) ? std::max(1u, std::min(numEmissions, _EmittedType->getMaxSize())) : 1;
    auto [first, end] =
        findRun(considered,
                [&](uint32 n) { return _Owner->getLifeBefore(index, timeBeforeEnd(deltaT, n, spacing)).has_value(); });
    if (first < end && !_Owner->isParametricMotionEnabled())
    {
        // A kind that places its particles away from their source keeps those it places before the collision point.
        const float reach = getPlacementReach(index);
        const auto [nearFirst, nearEnd] = findRun(considered,
                                                  [&](uint32 n)
                                                  {
                                                      const CVector source =
                                                          emitterPositionAt(index, deltaT, n, spacing);
                                                      return !_Owner->isBeyondCollision(index, source, reach);
                                                  });
        first = std::max(first, nearFirst);
        end = std::min(end, nearEnd);
    }
    return first < end ? std::pair(first, end - first) : std::pair(0u, 0u);
}

CVector CPSEmitter::emitterPositionAt(uint32 index, float deltaT, uint32 n, float spacing) const
{
    return _Owner->getPos()[index] - timeBeforeEnd(deltaT, n, spacing) * _Owner->getSpeed()[index];
}

void CPSEmitter::computeEmitterPositions(uint32 index, uint32 latest, uint32 count, float deltaT, float spacing)
{
    // Position j is that of emission latest + count - 1 - j: the earliest first.
    EmitterPositions.resize(count);
    if (_Owner->isParametricMotionEnabled())
    {
        const uint32 earliest = latest + count - 1;
        float start = (_Owner->getOwner()->getSystemDate() + CParticleSystem::RealEllapsedTime) - deltaT;
        if (earliest != 0)
            start -= float(earliest) * spacing;
        _Owner->integrateSingle(start, spacing, count, index, EmitterPositions.data(), sizeof(CVector));
        return;
    }
    for (uint32 j = 0; j < count; ++j)
        EmitterPositions[j] = emitterPositionAt(index, deltaT, latest + count - 1 - j, spacing);
}

} // namespace KV3D
