/*
 * Lays out a sky of clouds around the viewer, decides the order in which they are remade, and
 * draws them. `init` places the clouds at random, fills the schedule, a ring of entries that each
 * name a cloud or none, and then runs `anim` repeatedly so that the sky starts with billboards.
 * `setParams` leaves its values waiting until `anim` finds the transition under way ended.
 * `render` draws the billboards that `anim` has made, with the camera given last, so `init` has to
 * come first.
 */
#include "wyx/3d/cloud/cloud_scape.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/random.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace KVMISC;

namespace KV3D
{
namespace
{

/// Clouds stay within this distance of the viewer on the ground.
constexpr float SkyRadius = 400;

float drawSigned()
{
    // A draw of 0 gives 1 and one of `CRandom::Max` gives -1, so `drawSigned() * 40 + 85` lies
    // between 45 and 125.
    return 1 - 2 * float(nextRandom()) / float(CRandom::Max);
}

void initOverlay(CMaterial &material)
{
    // These materials neither test depth nor write it, so the order of the draw calls alone
    // decides what covers what.
    material.initUnlit();
    material.setShader(CMaterial::Normal);
    material.setZFunc(CMaterial::TZFunc::Always);
    material.setZWrite(false);
    material.setDoubleSided(true);
}

/// The tables have a place for each cloud; no more can be shown.
uint32 clampCloudCount(uint32 count)
{
    kvassert(count <= CCloudScape::MaxClouds);
    return std::min(count, CCloudScape::MaxClouds);
}

/// What the sky can show of `params`. A time or a speed that is not a finite number would make the clouds' places and
/// fades NaN for good, and is replaced by the one of `fallback`, with a warning.
CCloudScapeParams checkParams(const CCloudScapeParams &params, const CCloudScapeParams &fallback)
{
    CCloudScapeParams checked = params;
    checked.CloudCount = clampCloudCount(params.CloudCount);
    // Pointers to members let one loop test and replace each field; another float parameter is
    // checked once it has a line here.
    const std::pair<float CCloudScapeParams::*, const char *> fields[] = {
        {&CCloudScapeParams::TransitionTime, "TransitionTime"},
        {&CCloudScapeParams::DriftSpeed, "DriftSpeed"},
        {&CCloudScapeParams::ShapeSpeed, "ShapeSpeed"}};
    for (const auto &[field, name] : fields)
        if (!std::isfinite(params.*field))
        {
            kvwarning("CCloudScape: a %s of %g is not a finite number; it stays %g", name, double(params.*field),
                      double(fallback.*field));
            checked.*field = fallback.*field;
        }
    return checked;
}

} // namespace

CCloudScape::CCloudScape(IDriver *driver) : _Noise(driver), _Driver(driver)
{
    // Two sets of texture coordinates, because the billboard material reads two textures in one
    // draw.
    _QuadBuffer.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
                                CVertexBuffer::TexCoord1Flag);
    _QuadBuffer.setNumVertices(4);
    _QuadBuffer.setName("CloudScape");

    initOverlay(_ClearMaterial);
    // With blending off, the clear quad replaces what the target holds, so transparent black wipes
    // it instead of leaving it unchanged.
    _ClearMaterial.setBlend(false);

    initOverlay(_BillboardMaterial);
    _BillboardMaterial.texEnvOpRGB(0, CMaterial::TTexOperator::Replace);
    _BillboardMaterial.texEnvArg0RGB(0, CMaterial::TTexSource::Texture, CMaterial::SrcColor);
    _BillboardMaterial.texEnvOpAlpha(0, CMaterial::TTexOperator::Replace);
    _BillboardMaterial.texEnvArg0Alpha(0, CMaterial::TTexSource::Texture, CMaterial::SrcAlpha);
    // The diffuse alpha carries the fade set by `CCloudVolume::display`: at 0 the older billboard
    // of stage 0 shows, at 255 the newest one of stage 1.
    _BillboardMaterial.texEnvOpRGB(1, CMaterial::TTexOperator::MixByDiffuseAlpha);
    _BillboardMaterial.texEnvArg0RGB(1, CMaterial::TTexSource::Texture, CMaterial::SrcColor);
    _BillboardMaterial.texEnvArg1RGB(1, CMaterial::TTexSource::Previous, CMaterial::SrcColor);
    _BillboardMaterial.texEnvOpAlpha(1, CMaterial::TTexOperator::MixByDiffuseAlpha);
    _BillboardMaterial.texEnvArg0Alpha(1, CMaterial::TTexSource::Texture, CMaterial::SrcAlpha);
    _BillboardMaterial.texEnvArg1Alpha(1, CMaterial::TTexSource::Previous, CMaterial::SrcAlpha);
    _BillboardMaterial.setBlend(true);
    // The source colour is added unscaled, so it counts as already multiplied by its alpha.
    _BillboardMaterial.setBlendFunc(CMaterial::TBlend::One, CMaterial::TBlend::InvSrcAlpha);
    _BillboardMaterial.setAlphaTest(true);
    // 1/128 is about 2 of 255, so texels that would hardly show are dropped.
    _BillboardMaterial.setAlphaTestThreshold(1.f / 128);

    initOverlay(_WireframeMaterial);
    _WireframeMaterial.setBlend(false);

    initOverlay(_NoiseDebugMaterial);
    _NoiseDebugMaterial.setBlend(false);
    _NoiseDebugMaterial.texEnvOpRGB(0, CMaterial::TTexOperator::Replace);
    _NoiseDebugMaterial.texEnvArg0RGB(0, CMaterial::TTexSource::Texture, CMaterial::SrcColor);
}

CCloudScape::~CCloudScape() = default;

const CCloudScape::CScheduleEntry &CCloudScape::getScheduleEntry(uint32 index) const
{
    // The index counts from the front, not from the start of the array: with the head on the last
    // place, index 1 is place 0.
    return _Schedule.at((_ScheduleHead + index) % _Schedule.size());
}

uint32 CCloudScape::appendEntry(const CScheduleEntry &entry)
{
    // `makeFirstHalf` appends before it removes the front, so the array needs room for one entry
    // more than `ScheduleSize`.
    kvassert(_ScheduleCount < _Schedule.size());
    const uint32 position = (_ScheduleHead + _ScheduleCount) % uint32(_Schedule.size());
    _Schedule[position] = entry;
    ++_ScheduleCount;
    // The place in the array, not the index from the front. It stays right while the head moves
    // on, which is why `_LastEntries` can keep it.
    return position;
}

void CCloudScape::removeFrontEntry()
{
    // Needs at least one entry, or the unsigned count would wrap round. The removed entry's data
    // stays in the array until its place is used again.
    _ScheduleHead = (_ScheduleHead + 1) % uint32(_Schedule.size());
    --_ScheduleCount;
}

void CCloudScape::init(const CCloudScapeParams *params, CCamera *camera)
{
    if (!_Driver)
    {
        kvwarning("CCloudScape::init: the sky has no driver to draw with");
        return;
    }
    // Taken before any billboard exists, so that `regenerateLostBillboards` reacts just to resets
    // that come later.
    _DriverResetCount = _Driver->getResetCounter();
    _Camera = camera;
    _Noise.init(64, 64, 32);
    _Clouds.assign(MaxClouds, CCloudVolume(this));
    _CloudAlphas.fill(0);
    _CloudActive.reset();
    _RenderTargets.init(64, 32, 32);
    _ShapeMask.init(64, 32, 32);
    // Without parameters the current ones stay as they are. With them, all three sets are made
    // equal, so no transition starts from older values.
    if (params)
    {
        _CurrentParams = checkParams(*params, CCloudScapeParams());
        _TargetParams = _PreviousParams = _CurrentParams;
    }
    _Queued = false;
    // Further on than any transition shorter than an hour, so the first `anim` finds it over and
    // can take up queued parameters.
    _TransitionClock = 3600;

    // The places come first: `fillSchedule` copies the alphas that `placeClouds` sets.
    placeClouds();
    fillSchedule();
    _GlobalTime = 0;
    _HalfCloudAccumulator = 0;
    // A second half would work on `_CurrentCloud`, which just a first half chooses among the
    // clouds made above.
    _FirstHalf = true;
    for (uint32 step = 0; step < ScheduleSize; ++step)
        anim(0.041, camera);
}

void CCloudScape::placeClouds()
{
    for (uint32 slot = 0; slot < MaxClouds; ++slot)
    {
        CCloudVolume &cloud = _Clouds[slot];
        cloud.setSharedTargets(&_RenderTargets, &_ShapeMask);

        CVector centre;
        CVector size;
        const auto overlapsAnother = [&]
        {
            for (uint32 other = 0; other < slot; ++other)
            {
                // Measured against the minimum corner of the other, as the sky has always been laid out.
                const CVector &position = _Clouds[other].Position;
                const CVector &otherSize = _Clouds[other].Size;
                if (std::abs(centre.x - position.x) < (size.x + otherSize.x) / 2 &&
                    std::abs(centre.y - position.y) < (size.y + otherSize.y) / 2 &&
                    std::abs(centre.z - position.z) < (size.z + otherSize.z) / 2)
                    return true;
            }
            return false;
        };
        // Draws again until the place lies in the circle on the ground and is clear of the earlier
        // clouds. Widths end up between 52.5 and 105: 50 to 70, times 1.5, times 0.7 to 1.
        do
        {
            centre.x = drawSigned() * SkyRadius;
            centre.y = drawSigned() * SkyRadius;
            centre.z = drawSigned() * 40 + 85;
            size.x = drawSigned() * 10 + 60;
            size.y = drawSigned() * 10 + 30;
            size.z = drawSigned() * 10 + 30;
            const float scale = float(nextRandom()) * 0.3f / float(CRandom::Max) + 0.7f;
            size *= 1.5f * scale;
        } while (std::sqrt(centre.x * centre.x + centre.y * centre.y) > SkyRadius || overlapsAnother());

        // Has to come before `Size` is set, as it draws a size of its own that would replace this
        // one.
        cloud.init(64, 32, 32, 0.122f, 4);
        // `Position` is the minimum corner of the box, not its centre.
        cloud.Position = centre - size / 2;
        cloud.LastX = cloud.Position.x;
        cloud.Size = size;
        cloud.BillboardTime = 0;
        // A cloud takes two half steps and the shown ones take turns, so 100 clouds at 0.04 s a
        // half step come round every 8 s. With no clouds the period is 0, which `display` allows
        // for.
        cloud.BillboardPeriod = 2 * _CurrentParams.CloudCount * getHalfStep();
        const bool shown = slot < _CurrentParams.CloudCount;
        _CloudAlphas[slot] = shown ? 255 : 0;
        _CloudActive[slot] = shown;
    }
}

void CCloudScape::fillSchedule()
{
    _Priorities.fill(0);
    _RenderOrder.fill({nullptr, 0.f});
    _LastEntries.fill({});
    _FrameCounter = 0;
    _ScheduleHead = 0;
    _ScheduleCount = 0;

    const uint32 count = _CurrentParams.CloudCount;
    // The clouds take turns: with 10 of them, cloud 3 gets entries 3, 13, 23 and so on. An entry
    // learns its `FramesToNext`, here 10, when the next one of its cloud is added. Without clouds
    // the entries name none, but still fill the schedule to its full length.
    for (uint32 index = 0; index < ScheduleSize; ++index)
    {
        CScheduleEntry entry{-1, -1, _FrameCounter, _CurrentParams.AmbientColor, _CurrentParams.DiffuseColor, 0};
        if (count != 0)
        {
            const uint32 slot = index % count;
            CLastEntry &last = _LastEntries[slot];
            if (last.InList)
                _Schedule[last.Position].FramesToNext = _FrameCounter - _Schedule[last.Position].Frame;
            entry.CloudIndex = sint32(slot);
            entry.Alpha = _CloudAlphas[slot];
            last = {true, appendEntry(entry)};
        }
        else
            appendEntry(entry);
        ++_FrameCounter;
    }
}

void CCloudScape::setParams(const CCloudScapeParams &params)
{
    // While a set is waiting, bad fields fall back on that set. One set can wait at a time, so a
    // later call replaces it.
    _QueuedParams = checkParams(params, _Queued ? _QueuedParams : _TargetParams);
    _Queued = true;
}

bool CCloudScape::isInitialised(const char *operation) const
{
    // The clouds and their schedule come with `init`.
    if (_Clouds.empty())
        kvwarning("CCloudScape::%s: the sky has not been initialised", operation);
    return !_Clouds.empty();
}

void CCloudScape::render()
{
    if (!isInitialised("render"))
        return;
    const CCamera *camera = _Camera;
    if (!camera)
        return;
    const bool fog = _Driver->isFogEnabled();
    _Driver->enableFog(false);

    CMatrix rotation = camera->getWorldMatrix();
    // The clouds lie around the origin, which stands for the viewer. Keeping the camera's position
    // would let the viewer travel towards them.
    rotation.setPos(CVector::Null);
    float left, right, bottom, top, znear, zfar;
    camera->getFrustum(left, right, bottom, top, znear, zfar);
    _Driver->setScissor({});
    _Driver->setViewport({});
    _Driver->setFrustumProjection(left, right, bottom, top, znear, zfar, camera->isPerspective());
    _Driver->setViewMatrix(rotation.inverted());
    _Driver->setModelMatrix(CMatrix::Identity);

    for (uint32 slot = 0; slot < MaxClouds; ++slot)
        _RenderOrder[slot] = {&_Clouds[slot], _Clouds[slot].getCentre().norm()};
    // Farthest first, so that the near clouds blend over them.
    for (uint32 first = 0; first + 1 < MaxClouds; ++first)
        for (uint32 other = first + 1; other < MaxClouds; ++other)
            if (_RenderOrder[other].second > _RenderOrder[first].second)
                std::swap(_RenderOrder[first], _RenderOrder[other]);
    // The older billboard may still show a cloud whose new alpha is 0, so either alpha is enough
    // to draw it.
    for (const auto &[cloud, distance] : _RenderOrder)
        if (cloud->Alpha != 0 || cloud->PreviousAlpha != 0)
            cloud->display();

    _Driver->enableFog(fog);
}

uint32 CCloudScape::computeMemorySize() const
{
    // Both square billboards of each cloud at 4 bytes a texel, without the shared textures: sides
    // of 128 and 64 give 65536 + 16384 = 81920 bytes.
    uint32 bytes = 0;
    for (const CCloudVolume &cloud : _Clouds)
        for (uint32 which = 0; which < 2; ++which)
            bytes += 4 * cloud.getBillboardSize(which) * cloud.getBillboardSize(which);
    return bytes;
}

} // namespace KV3D
