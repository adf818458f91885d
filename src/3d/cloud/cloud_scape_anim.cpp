#include "wyx/3d/cloud/cloud_scape.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/runtime/time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace KVMISC;

namespace KV3D
{
namespace
{

constexpr double SmallestStep = 0.005;
constexpr double LargestBudget = 0.075;
/// An `anim` longer than this halves the step budget.
constexpr double SlowAnim = 0.02;
/// Steps of the same length as those of `init`.
constexpr double RefillStep = 0.041;
/// Every shown cloud comes round within one round of the schedule, and two rounds make both its billboards again; one
/// more allows for the clouds that are not in it yet. Where the driver cannot make billboards, refilling them would
/// never end.
constexpr uint32 MostRefillRounds = 3;

constexpr float SkyRadius = 400;
constexpr float FadeStart = 300;
constexpr uint32 MostBillboardSide = 128;

double getSeconds()
{
    return double(CTime::getLocalTime()) / 1000;
}

/// Widths of the sky to take off a cloud's x so that one blown out of it, on either side and however far, comes back in
/// from the other side; 0 inside, and where the place is no number any more.
float countLapsOutside(float position, float size)
{
    if (!std::isfinite(position))
        return 0;
    if (position > SkyRadius)
        return std::ceil((position - SkyRadius) / (2 * SkyRadius));
    if (position + size < -SkyRadius)
        return -std::ceil((-SkyRadius - position - size) / (2 * SkyRadius));
    return 0;
}

/// A transition of no length is over at once: its fractions would be 0 / 0. So is one shorter than the smallest normal
/// float, whose fades, a quarter of it shared among up to all the clouds, would start 0 s apart.
bool isInstant(float transition)
{
    return transition < std::numeric_limits<float>::min();
}

uint8 mixByte(uint8 from, uint8 to, float fraction)
{
    return uint8((float(to) - float(from)) * fraction + float(from));
}

} // namespace

void CCloudScape::anim(double dt, CCamera *camera)
{
    if (!isInitialised("anim"))
        return;
    const double start = getSeconds();
    // The half clouds draw into textures of their own; the caller may be drawing its view into one of its own too.
    const IDriver::CRenderTargetArea target = _Driver->getRenderTargetArea();
    // The caller's view may keep its alpha, but a cloud's density is nothing but alpha: the half clouds write every
    // channel, and lighting masks its own.
    const std::array<bool, 4> colorMask = _Driver->getColorWriteMask();
    _Driver->setColorWriteMask(true, true, true, true);
    // Every pass of a half cloud covers its whole target; a wireframe view would leave all but the outlines stale.
    const IDriver::TPolygonMode polygonMode = _Driver->getPolygonMode();
    _Driver->setPolygonMode(IDriver::Filled);
    const bool fog = _Driver->isFogEnabled();
    _Driver->enableFog(false);
    _Camera = camera;

    // A step that is not a number would make the time and the half-cloud accumulator NaN for good, and the sky
    // would never change again.
    if (std::isnan(dt))
        dt = 0;
    adaptStepBudget(dt);
    const double step = std::max(std::min(dt, _StepBudget), SmallestStep);
    _LastStep = step;
    _GlobalTime += step;

    advanceParams();

    // Clouds held still by a rate of 0 owe nothing for the time they stood: kept, it would all be made up in the first
    // frame after, at a half cloud for every 0.04 s of the pause.
    if (HalfCloudRate != 0)
        _HalfCloudAccumulator += step;
    const double halfStep = getHalfStep();
    while (halfStep < _HalfCloudAccumulator)
    {
        makeHalfCloud();
        _HalfCloudAccumulator -= halfStep;
        for (CCloudVolume &cloud : _Clouds)
            cloud.BillboardTime += halfStep;
        _TransitionClock += halfStep;
    }

    _Driver->enableFog(fog);
    regenerateLostBillboards();
    _Driver->restoreRenderTarget(target);
    _Driver->setColorWriteMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    _Driver->setPolygonMode(polygonMode);
    _LastAnimDuration = getSeconds() - start;
}

void CCloudScape::adaptStepBudget(double dt)
{
    if (dt != 0 && _LastAnimDuration > SlowAnim && _LastAnimDuration / dt > 0)
        _StepBudget = std::max(_StepBudget / 2, SmallestStep);
    else
        _StepBudget = std::min(_StepBudget + 0.002, LargestBudget);
}

void CCloudScape::advanceParams()
{
    const float transition = _TargetParams.TransitionTime;
    const auto clock = float(_TransitionClock);
    if (clock > transition || isInstant(transition))
    {
        // The fades are looked at once an `anim`: one of a transition shorter than that may not have reached its end.
        finishFadesAtOnce(_PreviousParams.CloudCount, _TargetParams.CloudCount);
        _CurrentParams = _PreviousParams = _TargetParams;
        if (!_Queued)
            return;
        _Queued = false;
        _TargetParams = _QueuedParams;
        _TransitionClock = 0;
        for (uint32 slot = _PreviousParams.CloudCount; slot < _TargetParams.CloudCount; ++slot)
        {
            _Clouds[slot].Alpha = 0;
            _CloudAlphas[slot] = 0;
        }
        if (isInstant(_TargetParams.TransitionTime))
            finishFadesAtOnce(_PreviousParams.CloudCount, _TargetParams.CloudCount);
        return;
    }

    const float fraction = clock / transition;
    // In double: the difference of two speeds of opposite signs may lie beyond any float, where a float would make
    // it infinite and the speed between them no number, and the clouds it moved would be lost for good.
    const auto mix = [fraction](float from, float to)
    { return float(double(from) + (double(to) - double(from)) * double(fraction)); };
    _CurrentParams.DriftSpeed = mix(_PreviousParams.DriftSpeed, _TargetParams.DriftSpeed);
    _CurrentParams.ShapeSpeed = mix(_PreviousParams.ShapeSpeed, _TargetParams.ShapeSpeed);
    for (const auto color : {&CCloudScapeParams::AmbientColor, &CCloudScapeParams::DiffuseColor})
    {
        const CRGBA &from = _PreviousParams.*color;
        const CRGBA &to = _TargetParams.*color;
        _CurrentParams.*color = {mixByte(from.R, to.R, fraction), mixByte(from.G, to.G, fraction),
                                 mixByte(from.B, to.B, fraction), mixByte(from.A, to.A, fraction)};
    }

    const uint32 previous = _PreviousParams.CloudCount;
    const uint32 target = _TargetParams.CloudCount;
    if (previous < target)
        fadeAppearingClouds(previous, target, clock, transition);
    else if (previous > target)
        fadeDisappearingClouds(previous, target, clock, transition);
}

void CCloudScape::fadeAppearingClouds(uint32 previous, uint32 target, float clock, float transition)
{
    const uint32 count = target - previous;
    const float spacing = transition / 4 / float(count);
    const float fadeLength = 3 * transition / 4;
    _CurrentParams.CloudCount = std::min(target, uint32(clock / spacing) + 1 + previous);
    for (uint32 index = 0; index < count; ++index)
    {
        const uint32 slot = previous + index;
        const float begin = float(index) * spacing;
        _CloudActive[slot] = true;
        // 1 rather than 0 before the fade begins, so that the cloud stays in the schedule.
        if (begin > clock)
            _CloudAlphas[slot] = 1;
        else if (clock > begin + fadeLength)
            _CloudAlphas[slot] = 255;
        else
            _CloudAlphas[slot] = uint8((clock - begin) * 255 / fadeLength);
    }
}

void CCloudScape::fadeDisappearingClouds(uint32 previous, uint32 target, float clock, float transition)
{
    const uint32 count = previous - target;
    const float spacing = transition / 4 / float(count);
    const float fadeLength = 3 * transition / 4;
    _CurrentParams.CloudCount = previous;
    for (uint32 index = 0; index < count; ++index)
    {
        const uint32 slot = previous - index - 1;
        const float begin = float(index) * spacing;
        if (begin > clock)
            _CloudAlphas[slot] = 255;
        else if (clock > begin + fadeLength)
            _CloudAlphas[slot] = 0;
        else
            _CloudAlphas[slot] = uint8(255 - (clock - begin) * 255 / fadeLength);
    }
}

/// The clouds take at once the targets that the fades of a transition reach at its end.
void CCloudScape::finishFadesAtOnce(uint32 previous, uint32 target)
{
    for (uint32 slot = previous; slot < target; ++slot)
    {
        _CloudActive[slot] = true;
        _CloudAlphas[slot] = 255;
    }
    for (uint32 slot = target; slot < previous; ++slot)
        _CloudAlphas[slot] = 0;
}

void CCloudScape::regenerateLostBillboards()
{
    const uint32 resetCount = _Driver->getResetCounter();
    if (resetCount == _DriverResetCount)
        return;
    _DriverResetCount = resetCount;
    CCamera *camera = _Camera;
    // Counted in first halves, which the step budget and the rate turn into any number of steps.
    const auto start = uint32(_FrameCounter);
    for (uint32 slot = 0; slot < MaxClouds; ++slot)
        while (_CloudActive[slot] && !_Clouds[slot].holdsDriverData())
        {
            if (HalfCloudRate == 0 || uint32(_FrameCounter) - start > MostRefillRounds * ScheduleSize)
            {
                kvwarning("The clouds could not make their billboards again in %u rounds of their schedule",
                          MostRefillRounds);
                return;
            }
            anim(RefillStep, camera);
        }
}

void CCloudScape::makeHalfCloud()
{
    if (_FirstHalf)
        makeFirstHalf();
    else if (_CurrentCloud)
        makeSecondHalf();
    _FirstHalf = !_FirstHalf;
}

void CCloudScape::makeFirstHalf()
{
    CScheduleEntry front = entryAt(0);
    const uint32 frontPosition = _ScheduleHead;
    const auto isLastOfItsCloud = [&](sint32 slot)
    { return slot >= 0 && _LastEntries[slot].InList && _LastEntries[slot].Position == frontPosition; };

    sint32 toAdd = -1;
    if (front.CloudIndex != -1 && _CloudActive[front.CloudIndex] &&
        (!_LastEntries[front.CloudIndex].InList || isLastOfItsCloud(front.CloudIndex)))
    {
        toAdd = front.CloudIndex;
        front.FramesToNext = sint32(ScheduleSize);
    }
    // The last clouds of a fade to an empty sky leave the schedule before its end, while the count still names them.
    else if (_CurrentParams.CloudCount != 0 && _CloudActive.any())
        toAdd = chooseCloudByPriority();

    CScheduleEntry added{toAdd, -1, _FrameCounter, _CurrentParams.AmbientColor, _CurrentParams.DiffuseColor, 0};
    if (toAdd != -1)
    {
        added.Alpha = _CloudAlphas[toAdd];
        CLastEntry &last = _LastEntries[toAdd];
        if (last.InList)
        {
            CScheduleEntry &previous = _Schedule[last.Position];
            previous.FramesToNext = _FrameCounter - previous.Frame;
            if (added.Alpha == 0)
                _CloudActive[toAdd] = false;
        }
        else
            _Clouds[toAdd].reset();
    }
    // The front entry goes below: a cloud must not keep it as its last, whichever path was taken.
    if (isLastOfItsCloud(front.CloudIndex))
        _LastEntries[front.CloudIndex].InList = false;
    const uint32 position = appendEntry(added);
    if (toAdd != -1)
        _LastEntries[toAdd] = {true, position};

    removeFrontEntry();
    ++_FrameCounter;

    CScheduleEntry used = front;
    sint32 multiplier = 1;
    used.FramesToNext = 1;
    for (uint32 index = 0; index < _ScheduleCount; ++index)
        if (entryAt(index).CloudIndex == front.CloudIndex)
        {
            used = entryAt(index);
            multiplier = front.FramesToNext;
            break;
        }
    startCloud(used.CloudIndex, used, multiplier);
}

sint32 CCloudScape::chooseCloudByPriority()
{
    const auto horizon = float(getHalfStep() * ScheduleSize * 2);
    float sum = 0;
    for (uint32 slot = 0; slot < MaxClouds; ++slot)
        if (_CloudActive[slot])
        {
            const CCloudVolume &cloud = _Clouds[slot];
            const float x = cloud.LastX + horizon * _CurrentParams.DriftSpeed;
            const CVector centre(x + cloud.Size.x / 2, cloud.Position.y + cloud.Size.y / 2,
                                 cloud.Position.z + cloud.Size.z / 2);
            const float distance = centre.squaredNorm();
            _Priorities[slot] = 1 / (std::sqrt(distance) * std::sqrt(std::sqrt(distance)));
            sum += _Priorities[slot];
        }

    sint32 total = 0;
    for (uint32 slot = 0; slot < MaxClouds; ++slot)
        if (_CloudActive[slot])
        {
            // A cloud that drifted out of any float's reach, or one at the viewer, gives a share that is no number,
            // and then the least one.
            _Priorities[slot] = std::max(1.f, float(truncateToInt(512 / sum * _Priorities[slot] + 0.5f)));
            total += sint32(_Priorities[slot]);
        }
    while (total > sint32(ScheduleSize))
        for (uint32 slot = 0; slot < MaxClouds && total > sint32(ScheduleSize); ++slot)
            if (_CloudActive[slot] && _Priorities[slot] > 1)
            {
                --_Priorities[slot];
                --total;
            }

    sint32 chosen = -1;
    sint32 bestScore = -10000;
    for (uint32 slot = 0; slot < MaxClouds; ++slot)
    {
        if (!_CloudActive[slot])
            continue;
        const CLastEntry &last = _LastEntries[slot];
        const sint32 score =
            last.InList ? _FrameCounter - _Schedule[last.Position].Frame - sint32(512 / _Priorities[slot]) : 10000;
        if (score > bestScore)
        {
            bestScore = score;
            chosen = sint32(slot);
        }
    }
    kvassertAs(chosen != -1, "CloudIndexToAdd != -1");
    return chosen;
}

void CCloudScape::startCloud(sint32 slot, const CScheduleEntry &entry, sint32 multiplier)
{
    if (slot == -1)
    {
        _CurrentCloud = nullptr;
        return;
    }
    CCloudVolume &cloud = _Clouds[slot];
    _CurrentCloud = &cloud;
    _CurrentCloudStep = 2 * getHalfStep() * multiplier;
    // Whole widths of the sky bring the cloud back where it was; kept, a wind near the largest float would blow it
    // out of a float's reach, from where it never comes back.
    cloud.LastX += float(std::fmod(_CurrentParams.DriftSpeed * _CurrentCloudStep, 2 * SkyRadius));
    cloud.Position.x = cloud.LastX;

    const CVector centre = cloud.getCentre();
    const float ground = std::sqrt(centre.x * centre.x + centre.y * centre.y);
    cloud.DistanceFade = ground > SkyRadius   ? 255
                         : ground > FadeStart ? uint8((ground - FadeStart) / (SkyRadius - FadeStart) * 255)
                                              : 0;
    cloud.PreviousAlpha = cloud.Alpha;
    cloud.Alpha = entry.Alpha;
    cloud.DiffuseColor = entry.Diffuse;
    cloud.AmbientColor = entry.Ambient;
    cloud.animNoise(_CurrentParams.ShapeSpeed * _CurrentCloudStep, _CurrentParams.DriftSpeed * _CurrentCloudStep);
    cloud.generate(_Noise);
}

void CCloudScape::makeSecondHalf()
{
    CCloudVolume &cloud = *_CurrentCloud;
    cloud.BillboardTime = 0;
    cloud.BillboardPeriod = _CurrentCloudStep;
    cloud.light();
    if (const float laps = countLapsOutside(cloud.Position.x, cloud.Size.x); laps != 0)
    {
        cloud.Position.x -= laps * 2 * SkyRadius;
        cloud.LastX = cloud.Position.x;
        cloud.WrapCountdown = 2;
    }

    const float radius = (cloud.Size / 2).norm();
    const float distance = cloud.getCentre().norm();
    // Clamped before the cast: a cloud around the viewer would give a size beyond any integer.
    const float ratio = BillboardQuality * radius / distance;
    const float wanted = std::isnan(ratio) ? 1.f : std::clamp(ratio, 1.f, float(MostBillboardSide));
    cloud.renderBillboard(std::min(nextPowerOf2(uint32(wanted)), MostBillboardSide));
}

} // namespace KV3D
