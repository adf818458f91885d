/*
 * Finds the landscape triangle whose height above or below a position is nearest, and answers
 * snapping, light and surface queries from it. These queries all pass through
 * getPatchTriangleUnderUs, which first drops blocks of an outdated landscape, then fetches blocks
 * if the position has left the cached box, and then searches a grid of their quads. The last hit
 * is kept for repeated questions. Blocks are borrowed from the manager and go back to it, so the
 * manager must outlive the entity.
 */
#include "wyx/3d/visual_collision/visual_collision_entity.h"

#include "wyx/3d/driver/dru.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/visual_collision/visual_collision_manager.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <cmath>
#include <utility>

using KVMISC::CAxisBox;

namespace KV3D
{

namespace
{

// A position at most this far from the centre of the last fetch, on each axis, reuses its blocks:
// a fetch at x = 50 serves x from 40 to 60.
constexpr float CacheRadius = 10;
// Twice the cache radius, so a position that has climbed 10 since the fetch still lies within the
// fetched heights, with 10 to spare above it.
constexpr float FetchRadiusZ = 20;
constexpr float VerticalReach = 100;

CAxisBox boxAround(const CVector &center, const CVector &halfSize)
{
    CAxisBox box;
    box.setCenter(center);
    box.setHalfSize(halfSize);
    return box;
}

/// What brings every corner of the blocks, and the position, to positive metres, as the grid asks. The landscape does
/// not bound the size of its tiles, so a block may reach far out of the box it was fetched for.
CVector getGridDelta(const std::vector<CPatchQuadBlock *> &blocks, const CVector &position)
{
    constexpr uint32 Row = CPatchQuadBlock::RowLength;
    float leastX = position.x;
    float leastY = position.y;
    for (const CPatchQuadBlock *block : blocks)
    {
        const uint32 columns = block->PatchBlockId.S1 - block->PatchBlockId.S0;
        const uint32 rows = block->PatchBlockId.T1 - block->PatchBlockId.T0;
        // The bounds are inclusive because 4 columns of quads have 5 vertices to a row. Rows lie
        // Row vertices apart even in a block that is narrower than that.
        for (uint32 t = 0; t <= rows; ++t)
        {
            for (uint32 s = 0; s <= columns; ++s)
            {
                leastX = std::min(leastX, block->QuadVertices[t * Row + s].x);
                leastY = std::min(leastY, block->QuadVertices[t * Row + s].y);
            }
        }
    }
    // The shift is in whole metres and puts the least coordinate above 0 and at most at 1: -12.3
    // gives 13 and lands on 0.7, while 5.5 gives -5 and lands on 0.5.
    return {std::floor(-leastX) + 1, std::floor(-leastY) + 1, 0};
}

/// The patch parameters at a point of the triangle.
CUV computeUV(const CPatchTriangle &triangle, const CVector &point)
{
    CVector gradientU;
    CVector gradientV;
    triangle.computeGradient(triangle.Uv0.u, triangle.Uv1.u, triangle.Uv2.u, gradientU);
    triangle.computeGradient(triangle.Uv0.v, triangle.Uv1.v, triangle.Uv2.v, gradientV);
    // The parameters are linear over the triangle, so the offset from V0 is enough: with u = 0.2
    // at V0 and a gradient of 0.1 along x, a point 3 further in x has u = 0.5.
    const CVector offset = point - triangle.V0;
    return {gradientU.dot(offset) + triangle.Uv0.u, gradientV.dot(offset) + triangle.Uv0.v};
}

} // namespace

CVisualCollisionEntity::CVisualCollisionEntity(CVisualCollisionManager &owner)
    : _Owner(owner), _Grid(owner), _LandscapeBinding(owner.getLandscapeBinding())
{
    _PatchQuadBlocks.reserve(64);
}

CVisualCollisionEntity::~CVisualCollisionEntity()
{
    for (CPatchQuadBlock *block : _PatchQuadBlocks)
        _Owner.deletePatchQuadBlock(block);
}

// The returned pointer leads into _LastHit, so it holds only until a later query or a change of
// the tested faces replaces or resets that hit. Without a hit the result stays untouched.
const CPatchTriangle *CVisualCollisionEntity::getPatchTriangleUnderUs(const CVector &position, CVector &result)
{
    const CLandscape *landscape = _Owner.getLandscape();
    const uint32 zoneChanges = landscape ? landscape->getZoneChanges() : 0;
    // The blocks hold vertices filled in from the landscape, which another landscape or a change
    // of zones outdates. They must go before refreshTiles runs, since it would return early on the
    // old cache box.
    if (_LandscapeBinding != _Owner.getLandscapeBinding() || _ZoneChanges != zoneChanges)
    {
        dropTiles();
        _LandscapeBinding = _Owner.getLandscapeBinding();
        _ZoneChanges = zoneChanges;
    }
    if (!landscape)
    {
        _LastHit.reset();
    }
    else if (!_LastHit || (position != _LastHit->Position && position != _LastHit->Result))
    {
        // Asking again at the same position, or at the point that was its result, skips this
        // search. A miss is not remembered, so the same position is then searched again.
        refreshTiles(*landscape, position);
        _LastHit = findNearestHit(position);
    }

    if (!_LastHit)
        return nullptr;
    result = _LastHit->Result;
    return &_LastHit->Triangle;
}

void CVisualCollisionEntity::refreshTiles(const CLandscape &landscape, const CVector &position)
{
    if (_CacheBox && _CacheBox->include(position))
        return;
    _CacheBox = boxAround(position, {CacheRadius, CacheRadius, CacheRadius});

    landscape.buildPatchBlocksInBBox(boxAround(position, {CacheRadius, CacheRadius, FetchRadiusZ}), _WantedBlocks);
    // mergeBlocks walks the wanted and the former blocks side by side and needs both in ascending
    // order.
    std::ranges::sort(_WantedBlocks);
    mergeBlocks(landscape);

    // Grid nodes name a block by its index in _PatchQuadBlocks, so the grid has to be rebuilt once
    // the merge has reordered that list.
    _Grid.build(_PatchQuadBlocks, getGridDelta(_PatchQuadBlocks, position));
}

void CVisualCollisionEntity::dropTiles()
{
    _Grid.clear();
    for (CPatchQuadBlock *block : _PatchQuadBlocks)
        _Owner.deletePatchQuadBlock(block);
    _PatchQuadBlocks.clear();
    // With a box left in place, the next query inside it would find no blocks and fetch none.
    _CacheBox.reset();
    _LastHit.reset();
}

/// Makes the blocks those that are wanted, and evaluates only the new ones.
void CVisualCollisionEntity::mergeBlocks(const CLandscape &landscape)
{
    // After the swap _PatchQuadBlocks holds the pointers of an earlier merge, each since kept in
    // the other list or given back, so clearing it loses no block.
    _FormerBlocks.swap(_PatchQuadBlocks);
    _PatchQuadBlocks.clear();

    auto former = _FormerBlocks.begin();
    // With former blocks 2, 4, 7 and wanted 4, 5, block 2 is given back, 4 is kept, 5 is new, and
    // 7 goes back in the loop at the end.
    for (const CPatchBlockId &wanted : _WantedBlocks)
    {
        while (former != _FormerBlocks.end() && (*former)->PatchBlockId < wanted)
            _Owner.deletePatchQuadBlock(*former++);

        if (former != _FormerBlocks.end() && (*former)->PatchBlockId == wanted)
        {
            _PatchQuadBlocks.push_back(*former++);
            continue;
        }
        CPatchQuadBlock *block = _PatchQuadBlocks.emplace_back(_Owner.newPatchQuadBlock());
        // The id has to be set first, as it is what tells fillPatchQuadBlock which part of the
        // landscape to evaluate.
        block->PatchBlockId = wanted;
        landscape.fillPatchQuadBlock(*block);
    }
    while (former != _FormerBlocks.end())
        _Owner.deletePatchQuadBlock(*former++);
}

std::optional<CVisualCollisionEntity::CHit> CVisualCollisionEntity::findNearestHit(const CVector &position) const
{
    std::optional<CHit> nearest;
    for (const CVisualTileDescNode *node = _Grid.select(position); node; node = node->Next)
    {
        CPatchTriangle triangles[2];
        _PatchQuadBlocks[node->PatchQuadBlockId]->buildTileTriangles(static_cast<uint8>(node->QuadId), triangles);
        for (const CPatchTriangle &triangle : triangles)
        {
            const std::optional<float> z = intersectVertical(triangle, position);
            // Distance counts in both directions: from z = 10 a hit at 12 beats one at 7. Of two
            // equally near hits the first one found stays.
            if (z && (!nearest || std::abs(*z - position.z) < std::abs(nearest->Result.z - position.z)))
                nearest = CHit{position, {position.x, position.y, *z}, triangle};
        }
    }
    return nearest;
}

/// The height at which the vertical through `position` meets a triangle that faces the wanted way.
std::optional<float> CVisualCollisionEntity::intersectVertical(const CPatchTriangle &triangle,
                                                               const CVector &position) const
{
    // Positive when the position lies to the left of the edge from a to b, seen from above.
    const auto side = [&](const CVector &a, const CVector &b)
    { return (b.x - a.x) * (position.y - a.y) - (b.y - a.y) * (position.x - a.x); };
    const auto [least, most] =
        std::minmax({side(triangle.V0, triangle.V1), side(triangle.V1, triangle.V2), side(triangle.V2, triangle.V0)});
    // All sides at least 0 means inside a triangle that faces up; all at most 0, inside one that
    // faces down. For (0,0), (4,0), (0,4) and the point (1,1) the sides are 4, 8 and 4, so it is
    // ground. Zero counts as inside, which leaves no gap along shared edges.
    if (!(_GroundTest && least >= 0) && !(_CeilingTest && most <= 0))
        return std::nullopt;

    CPlane plane;
    plane.make(triangle.V0, triangle.V1, triangle.V2);
    // A wall, or a triangle without area, has no one height.
    if (plane.c == 0)
        return std::nullopt;

    const CVector low = position - CVector(0, 0, VerticalReach);
    const CVector high = position + CVector(0, 0, VerticalReach);
    const float z = plane.intersect(low, high).z;
    // The plane is tested rather than the segment's ends, so a height out of reach is turned down
    // here: from z = 50 only -50 to 150 count.
    return z >= low.z && z <= high.z ? std::optional(z) : std::nullopt;
}

// The last hit answers a query at its position only while the faces that count are those it was found with.
void CVisualCollisionEntity::setGroundTest(bool on)
{
    if (std::exchange(_GroundTest, on) != on)
        _LastHit.reset();
}

void CVisualCollisionEntity::setCeilingTest(bool on)
{
    if (std::exchange(_CeilingTest, on) != on)
        _LastHit.reset();
}

bool CVisualCollisionEntity::snapToLandscape(CVector &position)
{
    CVector normal;
    return snapToLandscape(position, normal);
}

// On a miss both position and normal keep their values. A ceiling triangle gives a normal that
// points down.
bool CVisualCollisionEntity::snapToLandscape(CVector &position, CVector &normal)
{
    CVector hit;
    const CPatchTriangle *triangle = getPatchTriangleUnderUs(position, hit);
    if (!triangle)
        return false;

    position = hit;
    // Only the height moves to the displayed surface; the normal below remains that of the
    // collision triangle.
    if (_SnapToDisplayedSurface)
        position.z = _Owner.getLandscape()->getTesselatedPos(triangle->Patch, computeUV(*triangle, hit)).z;
    normal = (triangle->V1 - triangle->V0).cross(triangle->V2 - triangle->V0).normalized();
    return true;
}

// The defaults are written before the query, so a miss returns false but still leaves full sun,
// the sun's ambient and an unchanged list of point lights.
bool CVisualCollisionEntity::getStaticLightSetup(CRGBA sunAmbient, const CVector &position,
                                                 std::vector<CPointLightInfluence> &pointLights, uint8 &sunContribution,
                                                 CRGBA &localAmbient)
{
    localAmbient = sunAmbient;
    sunContribution = 255;
    CVector hit;
    const CPatchTriangle *triangle = getPatchTriangleUnderUs(position, hit);
    if (!triangle)
        return false;

    const CLandscape &landscape = *_Owner.getLandscape();
    const CUV uv = computeUV(*triangle, hit);
    sunContribution = _Owner.getSunContribution(landscape.getLumel(triangle->Patch, uv));
    landscape.appendTileLightInfluences(triangle->Patch, uv, pointLights);
    return true;
}

bool CVisualCollisionEntity::getSurfaceInfo(const CVector &position, uint32 &surfaceData)
{
    KV_TIMED_SCOPE("KV3D_CVisualCollisionEntity_getSurfaceInfo");
    CVector hit;
    const CPatchTriangle *triangle = getPatchTriangleUnderUs(position, hit);
    if (!triangle)
        return false;

    const CLandscape &landscape = *_Owner.getLandscape();
    const CTileElement *element = landscape.getTileElement(triangle->Patch, computeUV(*triangle, hit));
    // The first tile layer alone decides the surface. Without a triangle, a tile or a tile set,
    // surfaceData is left as it was.
    if (!element || element->Tile[0] == CTileElement::NoTile)
        return false;
    const CTileSet *tileSet = landscape.TileBank.findTileSetOfTile(element->Tile[0]);
    if (tileSet)
        surfaceData = tileSet->getSurfaceTag();
    return tileSet != nullptr;
}

void CVisualCollisionEntity::drawDebugGrid(IDriver &driver) const
{
    constexpr uint32 Row = CPatchQuadBlock::RowLength;
    std::vector<CLine> lines;
    for (const CPatchQuadBlock *block : _PatchQuadBlocks)
    {
        const CPatchBlockId &id = block->PatchBlockId;
        for (sint32 t = 0; t < id.T1 - id.T0; ++t)
        {
            for (sint32 s = 0; s < id.S1 - id.S0; ++s)
            {
                const CVector *v = &block->QuadVertices[t * Row + s];
                // Four sides and the diagonal from v[0] to v[Row + 1] for each quad.
                lines.insert(
                    lines.end(),
                    {{v[0], v[Row]}, {v[Row], v[Row + 1]}, {v[Row + 1], v[1]}, {v[1], v[0]}, {v[0], v[Row + 1]}});
            }
        }
    }

    CMaterial material;
    material.initUnlit();
    CDRU::drawLinesUnlit(lines, material, driver);
}

} // namespace KV3D
