/*
 * Pushes particles about at random, in two ways. A stepped simulation goes through computeForces,
 * which adds impulses from a shared table to the speeds; a motion worked out from age goes through
 * integrate and integrateSingle, which look up a place on a shared looping path. The tables are
 * filled lazily: initPrecalc sets the random draws aside and raises a flag, and the next call to
 * tables() builds path, smoothing, speeds and impulses in that order. So initPrecalc has to run
 * before the forces are used.
 */
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"

#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/stream/stream.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace KV3D
{

namespace
{

using CTables = CPSBrownianForce::CTables;
using KVMISC::CRandom;

// One control point ends each straight piece of BFPredefinedNumInterp entries, so
// BFNumPredefinedPos has to be a multiple of that number for the pieces to fill the path.
constexpr uint32 NumControlPoints = CPSBrownianForce::BFNumPredefinedPos / CPSBrownianForce::BFPredefinedNumInterp;
constexpr uint32 NumSmoothingPasses = 1024;
/// Three for each control point but the last, which is the start again, then three for each impulse.
constexpr uint64 NumDraws = 3 * (NumControlPoints - 1) + 3 * CPSBrownianForce::BFNumImpulses;

CTables Tables;
/// The generator that gives the values of tables not built yet.
std::optional<CRandom> PendingDraws;
// Lets tables() skip the lock once the tables are ready. It may be lowered only after the last
// table is written, since readers that see it false take no lock.
std::atomic<bool> TablesPending = false;
std::mutex Building;

/// A value in [-1, 1]: the engine's draws are 0 to 32767.
float drawSigned(CRandom &random)
{
    // A draw of 0 gives (0 - 0.5) * 2 = -1, and one of 32767 gives (1 - 0.5) * 2 = 1.
    return (static_cast<float>(random.next()) / 32767.0f * 1.0f - 0.5f) * 2.0f;
}

/// The control points are drawn z first, then y, then x.
CVector drawControlPoint(CRandom &random)
{
    // A statement for each draw fixes their order; another order would give another path from the
    // same generator.
    const float z = drawSigned(random);
    const float y = drawSigned(random);
    const float x = drawSigned(random);
    return {x, y, z};
}

void buildPath(CRandom &random)
{
    CVector current = CVector::Null;
    for (uint32 s = 0; s < NumControlPoints; ++s)
    {
        // The path comes back to its start, so that it can run in a loop.
        const CVector next = s + 1 == NumControlPoints ? CVector::Null : drawControlPoint(random);
        // The step is 1/256, which a float holds exactly, so the repeated sums gather no rounding
        // error. At j = 64, a is 0.25 and the entry is three quarters of current plus one quarter
        // of next.
        float a = 0;
        for (uint32 j = 0; j < CPSBrownianForce::BFPredefinedNumInterp; ++j, a += 0.00390625f)
            Tables.BrownianPath[s * CPSBrownianForce::BFPredefinedNumInterp + j] = (1 - a) * current + a * next;
        current = next;
    }
}

// Works in place, so path[e - 1] already has its value of this pass: 0, 0, 4, 0 becomes 0, 2, 1,
// 0. The first and last entries are never written, which keeps the start of the loop at the
// origin.
void smoothPath()
{
    auto &path = Tables.BrownianPath;
    for (uint32 pass = 0; pass < NumSmoothingPasses; ++pass)
    {
        for (uint32 e = 1; e + 1 < CPSBrownianForce::BFNumPredefinedPos; ++e)
            path[e] = (path[e - 1] + path[e + 1]) * 0.5f;
    }
}

// The speed at an entry is half the step between its two neighbours, a change per entry and not
// per second. It must follow the smoothing, or it would describe the unsmoothed path.
void buildPathSpeed()
{
    const auto &path = Tables.BrownianPath;
    auto &speed = Tables.BrownianPathSpeed;
    speed[0] = CVector::Null;
    for (uint32 e = 1; e + 1 < CPSBrownianForce::BFNumPredefinedPos; ++e)
        speed[e] = (path[e + 1] - path[e - 1]) * 0.5f;
    speed[CPSBrownianForce::BFNumPredefinedPos - 1] = CVector::Null;
}

// Takes x, y, z in that order, unlike the control points, and after them from the same generator.
// The components are independent, so an impulse may be longer than 1.
void buildImpulses(CRandom &random)
{
    const float scale = 2.0f / 32767.0f;
    for (CVector &impulse : Tables.BrownianImpulses)
    {
        const float x = static_cast<float>(random.next()) * scale - 1;
        const float y = static_cast<float>(random.next()) * scale - 1;
        const float z = static_cast<float>(random.next()) * scale - 1;
        impulse = {x, y, z};
    }
}

/// Toward zero, saturated: an age of any size, or of any sign, still names an entry of the path.
sint64 truncateToInt64(float value)
{
    // Just below 2^63, about 9.22e18, because converting a float outside the range of sint64 is
    // undefined.
    constexpr float limit = 9.2e18f;
    // The negated comparison also catches NaN, which is not below 0 and so gives 0.
    if (!(value > -limit))
        return value < 0 ? -sint64(limit) : 0;
    if (!(value < limit))
        return sint64(limit);
    return static_cast<sint64>(value);
}

} // namespace

void CPSBrownianForce::initPrecalc()
{
    const std::lock_guard lock(Building);
    PendingDraws = KVMISC::reserveRandom(NumDraws);
    TablesPending.store(true, std::memory_order_release);
}

const CPSBrownianForce::CTables &CPSBrownianForce::tables()
{
    if (TablesPending.load(std::memory_order_acquire))
    {
        const std::lock_guard lock(Building);
        // A thread that waited for the lock while another one built the tables finds no draws left
        // and must not build again.
        if (PendingDraws)
        {
            buildPath(*PendingDraws);
            smoothPath();
            buildPathSpeed();
            buildImpulses(*PendingDraws);
            PendingDraws.reset();
            // The release store pairs with the acquire load above: a thread that reads false also
            // sees the finished tables.
            TablesPending.store(false, std::memory_order_release);
        }
    }
    return Tables;
}

CPSBrownianForce::CPSBrownianForce()
{
    if (CParticleSystem::LoadNames)
        _Name = "BrownianForce";
}

void CPSBrownianForce::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(3);
    stream.checkData(version != 2, "a Brownian force of version 2");
    // Version 1 has a byte to skip on either side of the base force and holds no path rate, so
    // _PathRate keeps the value it had.
    if (version == 1)
    {
        uint8 ignored = 0;
        stream.serial(ignored);
        CPSForce::serial(stream);
        stream.serial(ignored);
        serialIntensity(stream);
        registerToTargets();
        return;
    }
    CPSForceIntensityHelper::serial(stream);
    stream.serial(_PathRate);
}

void CPSBrownianForce::computeForces(CPSLocated &target)
{
    kvassertAs(CParticleSystem::InsideSimLoop, "CParticleSystem::InsideSimLoop");
    if (target.getSize() == 0)
        return;
    CVector *speed = target.getSpeed().data();
    const float *invMass = target.getMassScheme() ? target.getInvMass().data() : nullptr;
    const float constantMassFactor = 1.0f / target.getInitialMass();
    const auto &impulses = tables().BrownianImpulses;
    for (uint32 i = 0; i < _Owner->getSize(); ++i)
    {
        // Each instance starts at a random entry and gives successive particles successive
        // entries, wrapping at the end, so one draw serves the whole target.
        uint32 impulse = static_cast<uint32>(KVMISC::nextRandom()) % BFNumImpulses;
        const float factor = getIntensityOf(i) * CParticleSystem::EllapsedTime;
        for (uint32 p = 0; p < target.getSize(); ++p)
        {
            const float massFactor = invMass ? invMass[p] : constantMassFactor;
            speed[p] += (massFactor * factor) * impulses[impulse];
            impulse = (impulse + 1) % BFNumImpulses;
        }
    }
}

// One unit of age times rate is one trip round the path. With 8192 entries and a rate of 1, an age
// of 1.5 gives 12288, which the mask turns into 4096; an age of -0.25 gives -2048, which becomes
// 6144.
uint32 CPSBrownianForce::getPathIndex(float age) const
{
    // The low 13 bits: a negative age still lands inside the table.
    return static_cast<uint32>(static_cast<uint64>(truncateToInt64(float(BFNumPredefinedPos) * _PathRate * age)) &
                               (BFNumPredefinedPos - 1));
}

void CPSBrownianForce::placeOnPath(const CTables &tables, const CPSLocated::CParametricInfo &info, float age,
                                   bool accumulated, CVector &position) const
{
    const CVector brownian = _Intensity * tables.BrownianPath[getPathIndex(age)];
    position = accumulated ? position + brownian : info.StartPos + age * info.StartSpeed + brownian;
}

void CPSBrownianForce::integrate(float date, CPSLocated *src, uint32 startIndex, uint32 numObjects, CVector *destPos,
                                 CVector *destSpeed, bool accumulate, uint32 posStride, uint32 speedStride) const
{
    // Fetched once here, so the flag is not tested again for each particle. Position and speed
    // both go through getPathIndex and so use the same entry for the same age.
    const CTables &tables = CPSBrownianForce::tables();
    const float speedScale = _PathRate * _Intensity;
    integrateByAge(
        date, src, startIndex, numObjects, destPos, destSpeed, accumulate, posStride, speedStride,
        [this, &tables](const CPSLocated::CParametricInfo &info, float age, bool accumulated, CVector &position)
        { placeOnPath(tables, info, age, accumulated, position); },
        [this, &tables, speedScale](const CPSLocated::CParametricInfo &info, float age, bool accumulated,
                                    CVector &speed)
        {
            const CVector brownian = speedScale * tables.BrownianPathSpeed[getPathIndex(age)];
            speed = accumulated ? speed + brownian : info.StartSpeed + brownian;
        });
}

void CPSBrownianForce::integrateSingle(float startDate, float deltaT, uint32 numStep, const CPSLocated *src,
                                       uint32 indexInLocated, CVector *destPos, bool accumulate, uint32 stride) const
{
    const CTables &tables = CPSBrownianForce::tables();
    // The same path index as the whole motion takes, so that trails and death positions stay on the path.
    integrateSingleByAge(startDate, deltaT, numStep, src, indexInLocated, destPos, accumulate, stride,
                         [this, &tables](const CPSLocated::CParametricInfo &info, float age, bool accumulated,
                                         CVector &position) { placeOnPath(tables, info, age, accumulated, position); });
}

} // namespace KV3D
