#include "wyx/3d/bake/terrain/sun_shadows.h"

#include "wyx/3d/bake/terrain/worker_team.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

using TObstacle = CTerrainIlluminator::CTriangle;

constexpr uint32 JitterSeed = 1;
constexpr size_t TrianglesPerJob = 1024;
/// Two gigabytes, for the landscape and again for the shapes.
constexpr uint64 MaxPixels = uint64{1} << 29;

} // namespace

CMatrix CSunShadows::buildLightBasis(CVector &direction)
{
    direction.normalize();
    const CVector k = -direction;
    const CVector level = CVector::K.cross(k);
    const CVector j = k.cross(level.squaredNorm() > 0 ? level : CVector::I).normalized();

    CMatrix basis;
    basis.setRot(j.cross(k).normalized(), j, k, true);
    return basis;
}

CSunShadows::CSunShadows(const CTerrainIlluminator::CLightDesc &description, const CAxisBox &zoneBox)
    : _SunDirection(description.SunDirection), _LightBasis(buildLightBasis(_SunDirection)),
      _Jitter(description.SoftShadowJitter)
{
    // A run without shadows may do without a sun as well.
    if (_SunDirection == CVector::Null)
        return;
    placeBuffers(description, zoneBox);
    checkBufferSizes();
}

void CSunShadows::placeBuffers(const CTerrainIlluminator::CLightDesc &description, const CAxisBox &zoneBox)
{
    const CVector center = description.SunCenter - _SunDirection * description.SunDistance;
    const uint32 side = description.SoftShadowSamplesSqrt;
    const auto spread = [&](uint32 sample)
    { return (float(sample) + 0.5f - float(side) / 2) / float(side) * description.SunRadius; };

    _LandscapeDepthBuffers.resize(side * side);
    for (uint32 index = 0; index < side * side; ++index)
    {
        const CVector position =
            center + _LightBasis.getI() * spread(index % side) + _LightBasis.getJ() * spread(index / side);
        CDepthBuffer &buffer = _LandscapeDepthBuffers[index];
        buffer.initDepthBuffer(_LightBasis, position, zoneBox, description.ZBufferLandscapeSize, description);
        kvinfo("Zbuffer %d size : %d x %d", index, buffer.Width, buffer.Height);
    }

    _ObjectDepthBuffer.initDepthBuffer(_LightBasis, center, zoneBox, description.ZBufferObjectSize, description);
    kvinfo("Zbuffer object size : %d x %d", _ObjectDepthBuffer.Width, _ObjectDepthBuffer.Height);
}

void CSunShadows::checkBufferSizes() const
{
    uint64 pixels = 0;
    for (const CDepthBuffer &buffer : _LandscapeDepthBuffers)
        if ((pixels += buffer.countPixels()) > MaxPixels)
            throw Exception(
                "The depth buffers are too large: lower zbuffer_landscape_size or soft_shadow_samples_sqrt");
    if (_ObjectDepthBuffer.countPixels() > MaxPixels)
        throw Exception("The depth buffer is too large: lower zbuffer_object_size");
}

void CSunShadows::render(std::span<const TObstacle> obstacles, const CWorkerTeam &team)
{
    const char *const step = "Render triangles";
    const size_t bufferCount = _LandscapeDepthBuffers.size();
    team.run(step, bufferCount + 1,
             [&](size_t index) { (index == 0 ? _ObjectDepthBuffer : _LandscapeDepthBuffers[index - 1]).clear(); });

    team.run(step, (obstacles.size() + TrianglesPerJob - 1) / TrianglesPerJob,
             [&](size_t slice)
             {
                 const std::span<const TObstacle> rest = obstacles.subspan(slice * TrianglesPerJob);
                 renderSlice(rest.first(std::min(rest.size(), TrianglesPerJob)));
             });

    // Each pixel of a landscape face stands for a block of 3 x 3, and is widened once more. That closes the cracks
    // between the faces, which are hardly larger than the pixels.
    team.run(step, bufferCount,
             [&](size_t index)
             {
                 _LandscapeDepthBuffers[index].expandDepthBuffer(CDepthBuffer::Square);
                 _LandscapeDepthBuffers[index].expandDepthBuffer(CDepthBuffer::Cross);
             });
}

void CSunShadows::renderSlice(std::span<const TObstacle> obstacles)
{
    CDepthBuffer::CScratch scratch;
    for (const TObstacle &obstacle : obstacles)
    {
        // Leaving out the faces that look at the sun keeps them from shading themselves, with no need for a bias.
        if (!obstacle.has(TObstacle::DoubleSided) && !(obstacle.Plane.getNormal().dot(_SunDirection) > 0))
            continue;
        if (!obstacle.has(TObstacle::Landscape))
            _ObjectDepthBuffer.renderTriangle(obstacle, scratch);
        else
            for (CDepthBuffer &buffer : _LandscapeDepthBuffers)
                buffer.renderTriangle(obstacle, scratch);
    }
}

CRandom CSunShadows::getJitter(uint64 earlierPoints) const
{
    CRandom jitter(JitterSeed);
    jitter.skip(earlierPoints * _LandscapeDepthBuffers.size());
    return jitter;
}

float CSunShadows::computeSunVisibility(const CVector &point, CRandom &jitter) const
{
    bool overflow = false;
    const auto visibilityIn = [&](const CDepthBuffer &buffer)
    { return buffer.testZPercentageCloserFilter(buffer.transformToDepthBuffer(point), overflow); };

    float sum = 0;
    float weights = 0;
    for (const CDepthBuffer &buffer : _LandscapeDepthBuffers)
    {
        const float weight = float(jitter.next()) * _Jitter + (1 - _Jitter) * CRandom::Max;
        sum += visibilityIn(buffer) * weight;
        weights += weight;
    }
    // Should every weight be 0, one sample is a better answer than a speck of light in a shadow.
    const float landscape = weights > 0 ? sum / weights : visibilityIn(_LandscapeDepthBuffers.front());
    const float visibility = std::min(landscape, visibilityIn(_ObjectDepthBuffer));

    if (overflow)
        _DepthBufferOverflow.store(true, std::memory_order_relaxed);
    return visibility;
}

} // namespace KV3D
