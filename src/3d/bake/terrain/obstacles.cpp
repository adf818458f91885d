// Gathering the triangles that stop light.

#include "wyx/3d/bake/landscape_triangles.h"
#include "wyx/3d/bake/terrain/worker_team.h"
#include "wyx/3d/bake/terrain_illuminator.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/mesh/shape_triangles.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/platform/huge_pages.h"
#include "zone_lighting.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// The coordinates stay at 0 where the vertices have none.
void copyTextureCoordinates(const CShapePass &pass, CTerrainIlluminator::CTriangle *triangles)
{
    if (!pass.VertexBuffer.hasValueEx(CVertexBuffer::TexCoord0))
        return;
    const CVertexBufferRead vertices(pass.VertexBuffer);
    for (size_t corner = 0; corner < 3 * pass.getTriangleCount(); ++corner)
    {
        const CUV uv = *vertices.getTexCoordPointer(pass.Indices[corner]);
        triangles[corner / 3].U[corner % 3] = uv.u;
        triangles[corner / 3].V[corner % 3] = uv.v;
    }
}

/// The leaves of the zone's bintrees when they are refined to its tiles.
size_t countTileFaces(const CZone &zone)
{
    size_t tiles = 0;
    for (const CPatch &patch : zone.Patchs)
        tiles += size_t{patch.OrderS} * patch.OrderT;
    return 2 * tiles;
}

/// The system gives memory a page at a time to a single writer, but to the team at once: each job takes a huge page of
/// one of the ranges, which hold no objects yet.
void populateOnTeam(
    const CWorkerTeam &team,
    std::initializer_list<std::pair<const CTerrainIlluminator::CTriangle *, const CTerrainIlluminator::CTriangle *>>
        ranges)
{
    using KVPLATFORM::HugePageSize;
    std::vector<std::pair<uintptr_t, uintptr_t>> pages;
    for (const auto &[first, end] : ranges)
    {
        const auto stop = reinterpret_cast<uintptr_t>(end);
        for (auto start = reinterpret_cast<uintptr_t>(first); start < stop;
             start = (start / HugePageSize + 1) * HugePageSize)
            pages.emplace_back(start, std::min(stop, (start / HugePageSize + 1) * HugePageSize));
    }
    team.run(nullptr, pages.size(),
             [&](size_t page)
             {
                 const auto [start, stop] = pages[page];
                 KVPLATFORM::populatePages(reinterpret_cast<void *>(start), stop - start);
             });
}

} // namespace

// Only one thread can refine, and a third of its time goes to the surface's positions, which the team computes
// meanwhile: the refine looks up each patch's positions once the team has them, and computes the others as it goes.
void CTerrainIlluminator::startAddingTriangles(CLandscape &landscape, const std::vector<uint32> &zoneIds,
                                               uint32 tileMaxSubdivision, const std::vector<CTriangle> &obstacles)
{
    kvassert(!_TrianglesLandscape);
    _TrianglesLandscape = &landscape;
    _TrianglesAt = obstacles.size();
    _ExpectedFaces = 0;
    // The positions of a lighting begun earlier may still be being made, and go with it.
    if (!_Lighting)
    {
        _LumelPositions.clear();
        _LumelPositionsZone = nullptr;
    }
    for (const auto &[zoneId, zone] : landscape.getZones())
        _ExpectedFaces += countTileFaces(*zone) << tileMaxSubdivision;
    _RefinesAside = _Team && _Team->getWorkerCount() > 1;
    if (!_RefinesAside)
        return refineForTriangles(landscape, zoneIds, tileMaxSubdivision);

    excludeZonesFromRefineAll(landscape, zoneIds, false);
    const auto refineBeside = [&](size_t count, const std::function<void(size_t)> &job)
    {
        // The displacement maps are loaded by now, and the faces come from the blocks laid out in the background.
        _Team->finishBackground();
        _Team->startAside([&landscape, zoneIds, tileMaxSubdivision]
                          { refineForTriangles(landscape, zoneIds, tileMaxSubdivision); });
        _Team->run(nullptr, count, job);
    };
    try
    {
        landscape.computePositionsAhead(tileMaxSubdivision, refineBeside);
        beginLighting(landscape);
    }
    catch (...)
    {
        abandonAddingTriangles();
        throw;
    }
}

void CTerrainIlluminator::abandonAddingTriangles()
{
    CLandscape *const landscape = std::exchange(_TrianglesLandscape, nullptr);
    // The refine may still read the positions.
    try
    {
        _Team->finishAside();
    }
    catch (...)
    {
        // What stopped the run first is what it reports.
    }
    landscape->dropPositionsAhead();
}

void CTerrainIlluminator::CTriangle::getBounds(CVector &min, CVector &max) const
{
    min.setComponentMin(Triangle.V0, Triangle.V1);
    min.setComponentMin(min, Triangle.V2);
    max.setComponentMax(Triangle.V0, Triangle.V1);
    max.setComponentMax(max, Triangle.V2);
}

void CTerrainIlluminator::addTriangles(CLandscape &landscape, const std::vector<uint32> &zoneIds,
                                       uint32 tileMaxSubdivision, std::vector<CTriangle> &obstacles)
{
    startAddingTriangles(landscape, zoneIds, tileMaxSubdivision, obstacles);
    finishAddingTriangles(obstacles);
}

void CTerrainIlluminator::finishAddingTriangles(std::vector<CTriangle> &obstacles)
{
    kvassert(_TrianglesLandscape);
    CLandscape &landscape = *_TrianglesLandscape;
    const CSurface landscapeSurface{.Flags = CSurface::Landscape};
    size_t room = 0;
    if (_RefinesAside)
    {
        // The team would wait for the refine, which takes long. It draws the shapes meanwhile, and the room that the
        // faces will take is made beyond the obstacles, as long as they are expected to outnumber those appended. The
        // caller fills that room while the other workers draw the shapes, so it is reserved, and its pages touched on
        // the team, before the shapes are sorted: the obstacles then stay where the sorted shapes point.
        try
        {
            if (_ExpectedFaces >= obstacles.size() - std::min(_TrianglesAt, obstacles.size()))
            {
                room = _ExpectedFaces;
                obstacles.reserve(obstacles.size() + room);
                populateOnTeam(*_Team,
                               {{obstacles.data() + obstacles.size(), obstacles.data() + obstacles.size() + room}});
            }
            const auto makeRoom = [&] { obstacles.resize(obstacles.size() + room, CTriangle(landscapeSurface, {})); };
            if (_Lighting)
                _Lighting->addShapes(obstacles, *_Team, makeRoom);
            else
                makeRoom();
            _Team->finishAside();
        }
        catch (...)
        {
            abandonAddingTriangles();
            throw;
        }
        landscape.dropPositionsAhead();
    }
    _TrianglesLandscape = nullptr;

    std::vector<const CPatch *> patches;
    for (const auto &[zoneId, zone] : landscape.getZones())
        for (const CPatch &patch : zone->Patchs)
            patches.push_back(&patch);

    // Walking the faces takes long, and only reads them.
    std::vector<std::vector<KVMISC::CTriangle>> faces(patches.size());
    const auto collect = [&](size_t patch) { appendPatchTriangles(*patches[patch], faces[patch]); };
    if (_Team)
        _Team->run(nullptr, patches.size(), collect);
    else
        for (size_t patch = 0; patch < patches.size(); ++patch)
            collect(patch);

    // The team of the run merges them back meanwhile; without one, the run does it.
    _RefinedLandscape = &landscape;
    if (_Team)
        _Team->startAside([this] { coarsenRefinedLandscape(); });

    // The faces go where the obstacles ended when the refine started, before those appended since. A vector makes
    // room one obstacle after another. Where that room was made beforehand, the appended obstacles move into it on the
    // team, the faces' number of places up, and the faces take their places. Otherwise only the room that the faces
    // add is made here, with what ends there: the faces beyond as many as were appended, then the appended ones that
    // move out. Where fewer faces come than were appended, the others move up by as many. The first faces then take
    // their places on the team.
    const size_t ended = obstacles.size() - room;
    const size_t at = std::min(_TrianglesAt, ended);
    const size_t since = ended - at;
    std::vector<size_t> firsts;
    firsts.reserve(faces.size());
    size_t added = 0;
    for (const std::vector<KVMISC::CTriangle> &patch : faces)
    {
        firsts.push_back(added);
        added += patch.size();
    }

    size_t placed = std::min(since, added);
    if (room > 0 && added >= since)
    {
        obstacles.resize(ended + added, CTriangle(landscapeSurface, {}));
        constexpr size_t obstaclesPerJob = 4096;
        _Team->run(nullptr, (since + obstaclesPerJob - 1) / obstaclesPerJob,
                   [&](size_t job)
                   {
                       for (size_t moved = job * obstaclesPerJob; moved < std::min(since, (job + 1) * obstaclesPerJob);
                            ++moved)
                           obstacles[at + added + moved] = obstacles[at + moved];
                   });
        placed = added;
    }
    else
    {
        obstacles.resize(ended, CTriangle(landscapeSurface, {}));
        obstacles.reserve(obstacles.size() + added);
        if (_Team && _Team->getWorkerCount() > 1)
            populateOnTeam(*_Team,
                           {{obstacles.data() + obstacles.size(), obstacles.data() + obstacles.size() + added}});

        for (size_t patch = 0; patch < faces.size(); ++patch)
            for (size_t face = placed - std::min(placed, firsts[patch]); face < faces[patch].size(); ++face)
                obstacles.emplace_back(landscapeSurface, faces[patch][face]);
        for (size_t moved = at + since - placed; moved < at + since; ++moved)
            obstacles.push_back(obstacles[moved]);
        const auto start = obstacles.begin() + static_cast<std::ptrdiff_t>(at);
        std::move_backward(start, start + static_cast<std::ptrdiff_t>(since - placed),
                           start + static_cast<std::ptrdiff_t>(since));
    }

    const auto place = [&](size_t patch)
    {
        for (size_t face = 0; face < faces[patch].size() && firsts[patch] + face < placed; ++face)
            obstacles[at + firsts[patch] + face] = CTriangle(landscapeSurface, faces[patch][face]);
    };
    if (_Team)
        _Team->run(nullptr, faces.size(), place);
    else
        for (size_t patch = 0; patch < faces.size(); ++patch)
            place(patch);
    _LitObstacles = &obstacles;
    _LitObstacleCount = obstacles.size();
}

void CTerrainIlluminator::addTriangles(const IShape &shape, const CMatrix &worldMatrix,
                                       std::vector<CTriangle> &obstacles)
{
    const auto addPass = [&](const CShapePass &pass)
    {
        if (pass.Material.getBlend())
            return;
        const CSurface surface = describeSurface(pass.Material);
        const size_t first = obstacles.size();
        for (size_t index = 0; index < pass.getTriangleCount(); ++index)
        {
            KVMISC::CTriangle placed;
            pass.getTriangle(index).applyMatrix(worldMatrix, placed);
            obstacles.emplace_back(surface, placed);
        }
        if (surface.Texture)
            copyTextureCoordinates(pass, obstacles.data() + first);
    };
    forEachShapePass(shape, addPass);
}

CTerrainIlluminator::CSurface CTerrainIlluminator::describeSurface(const CMaterial &material)
{
    CSurface surface;
    surface.Flags = material.getDoubleSided() ? CSurface::DoubleSided : 0;
    surface.Texture = getTexture(material);
    if (!surface.Texture)
        return surface;

    surface.AlphaTestThreshold = floorToByte(material.getAlphaTestThreshold() * 255);
    if (material.getTexture(0)->getWrapS() == ITexture::Clamp)
        surface.Flags |= CSurface::ClampU;
    if (material.getTexture(0)->getWrapT() == ITexture::Clamp)
        surface.Flags |= CSurface::ClampV;
    return surface;
}

const CBitmap *CTerrainIlluminator::getTexture(const CMaterial &material)
{
    ITexture *const texture = material.getAlphaTest() ? material.getTexture(0) : nullptr;
    if (!texture || !texture->supportSharing())
        return nullptr;

    const auto [entry, isNew] = _Bitmaps.try_emplace(texture->getShareName());
    CBitmap &bitmap = entry->second;
    if (isNew)
    {
        texture->generate();
        bitmap = *texture;
        bitmap.convertToType(CBitmap::RGBA);
        texture->release();
    }
    return bitmap.getPixelFormat() == CBitmap::RGBA && bitmap.getSize() > 0 ? &bitmap : nullptr;
}

} // namespace KV3D
