#include "wyx/3d/bake/terrain/sun_shadows.h"

#include "wyx/3d/bake/terrain/worker_team.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/platform/huge_pages.h"

#include <algorithm>
#include <memory>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

using TObstacle = CTerrainIlluminator::CTriangle;

constexpr uint32 JitterSeed = 1;
constexpr size_t TrianglesPerJob = 4096;
/// Two gigabytes, for the landscape and again for the shapes.
constexpr uint64 MaxPixels = uint64{1} << 29;
constexpr size_t CacheLineSize = 64;

size_t countShapeBands(uint32 cpuNum)
{
    constexpr size_t bandsPerWorker = 4;
    const uint32 workers = CWorkerTeam::countWorkers(cpuNum);
    return workers > 1 ? bandsPerWorker * workers : 1;
}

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
      _Jitter(description.SoftShadowJitter), _ShapeBands(countShapeBands(description.CpuNum))
{
    // A run without shadows draws none, and may do without a sun as well.
    if (!description.Shadow || _SunDirection == CVector::Null)
        return;
    placeBuffers(description, zoneBox);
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
    }

    _ObjectDepthBuffer.initDepthBuffer(_LightBasis, center, zoneBox, description.ZBufferObjectSize, description);
}

const char *CSunShadows::findOversizedBuffers() const
{
    uint64 pixels = 0;
    for (const CDepthBuffer &buffer : _LandscapeDepthBuffers)
        if ((pixels += buffer.countPixels()) > MaxPixels)
            return "The depth buffers are too large: lower zbuffer_landscape_size or soft_shadow_samples_sqrt";
    if (_ObjectDepthBuffer.countPixels() > MaxPixels)
        return "The depth buffer is too large: lower zbuffer_object_size";
    return nullptr;
}

bool CSunShadows::fitInMemory() const
{
    return !findOversizedBuffers();
}

void CSunShadows::report() const
{
    if (_LandscapeDepthBuffers.empty())
        return;
    for (size_t index = 0; index < _LandscapeDepthBuffers.size(); ++index)
        kvinfo("Zbuffer %d size : %d x %d", int(index), _LandscapeDepthBuffers[index].Width,
               _LandscapeDepthBuffers[index].Height);
    kvinfo("Zbuffer object size : %d x %d", _ObjectDepthBuffer.Width, _ObjectDepthBuffer.Height);
    if (const char *oversized = findOversizedBuffers())
        throw Exception("%s", oversized);
}

// One block on huge pages, in which each buffer starts on a line of its own: a block for each would be mapped and
// faulted in page by page, and the system takes those one thread at a time.
size_t CSunShadows::layOutBuffers()
{
    kvassert(fitInMemory());
    using KVPLATFORM::HugePageSize;
    constexpr size_t pixelsPerLine = CacheLineSize / sizeof(float);

    std::vector<size_t> firsts;
    size_t pixels = 0;
    for (size_t index = 0; index < countBuffers(); ++index)
    {
        firsts.push_back(pixels);
        pixels += (getBuffer(index).countPixels() + pixelsPerLine - 1) / pixelsPerLine * pixelsPerLine;
    }

    const size_t wholePages = (pixels * sizeof(float) + HugePageSize - 1) / HugePageSize * HugePageSize;
    size_t space = wholePages + HugePageSize;
    _Pixels = std::make_unique_for_overwrite<float[]>(space / sizeof(float));
    void *start = _Pixels.get();
    std::align(HugePageSize, wholePages, start, space);
    KVPLATFORM::preferHugePages(start, wholePages);

    _BufferPixels.clear();
    for (const size_t first : firsts)
        _BufferPixels.push_back(static_cast<float *>(start) + first);
    return countBuffers();
}

void CSunShadows::clearBuffer(size_t index)
{
    CDepthBuffer &buffer = getBuffer(index);
    buffer.clear({_BufferPixels[index], buffer.countPixels()});
}

CDepthBuffer &CSunShadows::getBuffer(size_t index)
{
    return index == 0 ? _ObjectDepthBuffer : _LandscapeDepthBuffers[index - 1];
}

void CSunShadows::render(std::span<const TObstacle> obstacles, const CWorkerTeam &team, TCasters kinds,
                         const char *step)
{
    render(obstacles, team, kinds, step, {});
}

void CSunShadows::render(std::span<const TObstacle> obstacles, const CWorkerTeam &team, TCasters kinds,
                         const char *step, const CLaterJobs &later)
{
    render(sortCasters(obstacles, team, kinds, step), team, kinds, step, later);
}

void CSunShadows::render(std::span<const CCasters> casters, const CWorkerTeam &team, TCasters kinds, const char *step,
                         const CLaterJobs &later)
{
    const size_t bufferCount = _LandscapeDepthBuffers.size();
    kvassert(_BufferPixels.size() == countBuffers());

    // Each worker draws in pixels of its own. A job draws the landscape in two buffers, which stay in its processor's
    // cache while the faces stream past and while they are widened, or a band of the rows of the shapes' buffer, which
    // is the finest. The last buffers go one to a job, so that the workers end close together.
    const size_t workers = team.getWorkerCount();
    const size_t bands = kinds & Shapes ? _ShapeBands : 0;
    const size_t buffers = kinds & Landscape ? bufferCount : 0;
    const size_t pairs = (buffers - std::min(buffers, 2 * workers)) / 2;
    const size_t groups = buffers - pairs;
    const auto draw = [&](size_t job)
    {
        if (job < pairs)
            return renderLandscape(casters, std::span(_LandscapeDepthBuffers).subspan(2 * job, 2));
        if (job < groups)
            return renderLandscape(casters, std::span(_LandscapeDepthBuffers).subspan(pairs + job, 1));
        renderShapes(casters, job - groups);
    };
    if (later.Count > 0)
        team.runThenAfterAside(step, groups + bands, draw, later.Step, later.Count, later.Job);
    else
        team.run(step, groups + bands, draw);
}

void CSunShadows::startRenderingShapes(std::span<const TObstacle> obstacles, CWorkerTeam &team,
                                       std::vector<CCasters> &casters)
{
    kvassert(_BufferPixels.size() == countBuffers());
    casters = sortCasters(obstacles, team, Shapes, nullptr);
    team.startInBackground(_ShapeBands, [this, &casters](size_t band) { renderShapes(casters, band); });
}

std::vector<CSunShadows::CCasters> CSunShadows::sortCasters(std::span<const TObstacle> obstacles,
                                                            const CWorkerTeam &team, TCasters kinds,
                                                            const char *step) const
{
    std::vector<CCasters> slices((obstacles.size() + TrianglesPerJob - 1) / TrianglesPerJob);
    team.run(step, slices.size(),
             [&](size_t slice)
             {
                 const std::span<const TObstacle> rest = obstacles.subspan(slice * TrianglesPerJob);
                 slices[slice] = sortCasters(rest.first(std::min(rest.size(), TrianglesPerJob)), kinds);
             });
    return slices;
}

// Leaving out the faces that look at the sun keeps them from shading themselves, with no need for a bias. Each band of
// the shapes' buffer reads every shape's corners, which are transformed here once for all of them.
CSunShadows::CCasters CSunShadows::sortCasters(std::span<const TObstacle> run, TCasters kinds) const
{
    CCasters casters;
    // A single band takes every shape.
    std::vector<CShapeCaster> shapes;
    if (kinds & Shapes && _ShapeBands > 1)
        casters.Shapes.resize(_ShapeBands);
    for (const TObstacle &obstacle : run)
    {
        const TCasters kind = obstacle.has(TObstacle::Landscape) ? Landscape : Shapes;
        if (!(kinds & kind) ||
            (!obstacle.has(TObstacle::DoubleSided) && !(obstacle.Plane.getNormal().dot(_SunDirection) > 0)))
            continue;
        if (kind == Landscape)
        {
            casters.Landscape.push_back(obstacle.Triangle);
            continue;
        }
        if (_ShapeBands == 1)
        {
            shapes.push_back({&obstacle, _ObjectDepthBuffer.transformToDepthBuffer(obstacle.Triangle)});
            continue;
        }
        const CShapeCaster caster{&obstacle, _ObjectDepthBuffer.transformToDepthBuffer(obstacle.Triangle)};
        // In each band that the buffer's own test lets it reach: the band's rows and one more on either side.
        const auto &[first, second, third] = caster.Corners.At;
        const auto [bottom, top] = std::minmax({first.y, second.y, third.y});
        for (size_t band = 0; band < _ShapeBands; ++band)
        {
            const CDepthBuffer::CRows rows = getShapeBand(band);
            if (float(rows.End) + 1 < bottom)
                continue;
            if (!(top >= float(rows.Begin) - 1 && bottom <= float(rows.End) + 1))
                break;
            casters.Shapes[band].push_back(caster);
        }
    }
    if (kinds & Shapes && _ShapeBands == 1)
        casters.Shapes.push_back(std::move(shapes));
    return casters;
}

CDepthBuffer::CRows CSunShadows::getShapeBand(size_t band) const
{
    const auto height = size_t(_ObjectDepthBuffer.Height);
    return {sint32(height * band / _ShapeBands), sint32(height * (band + 1) / _ShapeBands)};
}

void CSunShadows::renderShapes(std::span<const CCasters> casters, size_t band)
{
    const CDepthBuffer::CRows rows = getShapeBand(band);
    CDepthBuffer::CScratch scratch;
    for (const CCasters &slice : casters)
        if (band < slice.Shapes.size())
            for (const CShapeCaster &caster : slice.Shapes[band])
                _ObjectDepthBuffer.renderTriangle(*caster.Obstacle, caster.Corners, scratch, rows);
}

void CSunShadows::renderLandscape(std::span<const CCasters> casters, std::span<CDepthBuffer> buffers)
{
    CDepthBuffer::CScratch scratch;
    for (const CCasters &slice : casters)
        for (const CTriangle &face : slice.Landscape)
            for (CDepthBuffer &buffer : buffers)
                buffer.renderTriangle(face, scratch, {0, buffer.Height});

    // Each pixel of a landscape face stands for a block of 3 x 3, and is widened once more. That closes the cracks
    // between the faces, which are hardly larger than the pixels. Only landscape faces are drawn in these buffers, so
    // they are whole by now.
    thread_local std::vector<float> before;
    for (CDepthBuffer &buffer : buffers)
    {
        buffer.expandDepthBuffer(CDepthBuffer::Square, before);
        buffer.expandDepthBuffer(CDepthBuffer::Cross, before);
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
