// The life of a compiled patch, its surface and its root faces.

#include "wyx/3d/landscape/patch.h"

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/patch_dlm_context.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

using namespace KVMISC;

namespace KV3D
{
namespace
{

// Lower than every edge number, so `std::max` over the two sides gives the edge a point is on.
constexpr sint32 NoSide = -1;

// Edge 0 is s = 0 and edge 2 is s = 1. The comparison is exact: a value that merely comes close
// counts as inside.
sint32 edgeAtS(float s)
{
    return s == 0 ? 0 : s == 1 ? 2 : NoSide;
}

sint32 edgeAtT(float t)
{
    return t == 0 ? 3 : t == 1 ? 1 : NoSide;
}

/// The corner at VBase of a root face; its VLeft and VRight are the next corner and the one before.
uint32 baseCornerOfRoot(const CPatch &patch, uint32 root)
{
    // The roots share the diagonal opposite their bases. With OrderS below OrderT the bases are
    // corners 0 and 2 and the diagonal joins 1 and 3; otherwise it is the other way round.
    return 2 * root + (patch.OrderS < patch.OrderT ? 0 : 1);
}

} // namespace

CPatch::CPatch() = default;

// Only the `CPatchRecord` part is copied. The members `CPatch` declares itself start from their
// defaults, and the move below does the same.
CPatch::CPatch(const CPatch &other) : CPatchRecord(other) {}

CPatch::CPatch(CPatch &&other) noexcept : CPatchRecord(std::move(other)) {}

CPatch::~CPatch()
{
    release();
}

// The orders must already be in the record; the arguments are checked against them. A null zone
// leaves the patch uncompiled.
void CPatch::compile(CZone *zone, uint32 patchId, uint8 orderS, uint8 orderT, CTessVertex *const baseVertices[4],
                     float errorSize)
{
    kvassertAs(zone, "z");
    kvassertAs(patchId < 0x10000, "patchId<0x10000");
    kvassertAs(isValidOrder(orderS), "orderS==2 || orderS==4 || orderS==8 || orderS==16");
    kvassertAs(isValidOrder(orderT), "orderT==2 || orderT==4 || orderT==8 || orderT==16");
    kvassertAs(OrderS == orderS, "OrderS==orderS");
    kvassertAs(OrderT == orderT, "OrderT==orderT");
    if (!zone)
        return;

    Zone = zone;
    _Landscape = zone->Landscape;
    PatchId = static_cast<uint16>(patchId);
    _Bezier = unpackNet(zone->PatchBias, zone->PatchScale);

    // A size that is no positive number would leave the patch unrefined, or refined to the end wherever the eye is.
    const CVector *corners = _Bezier.Vertices;
    // NaN fails the first comparison and infinity the second. The fallback is twice the area of
    // the triangle of the first three corners, 200 for a rectangle of 10 by 20.
    const bool hasSize = errorSize > 0 && errorSize < std::numeric_limits<float>::infinity();
    ErrorSize = hasSize ? errorSize : (corners[1] - corners[0]).cross(corners[2] - corners[0]).norm();

    const sint32 levelsS = getPowerOf2(orderS);
    const sint32 levelsT = getPowerOf2(orderT);
    // Each level halves the faces. A patch of 16 by 8 has levels 4 and 3, so its tile limit is 7:
    // two roots split seven times make 256 faces, two for each of 128 tiles. The tess block limit
    // is then 5, and the rect limit 1.
    TileLimitLevel = levelsS + levelsT;
    TessBlockLimitLevel = TileLimitLevel - 2;
    RectLimitLevel = std::abs(levelsS - levelsT);

    std::copy_n(baseVertices, 4, BaseVertices);
    // The roots need the zone, the unpacked surface and the base vertices set above.
    makeRoots();
    if (_Landscape->hasRenderData())
        createRenderData();
}

void CPatch::makeRoots()
{
    kvassertAs(isRenderClipped(), "isRenderClipped()==true");
    kvassertAs(!Son0, "Son0==NULL");
    kvassertAs(!Son1, "Son1==NULL");

    placeBaseVertices();
    for (CTessVertex *vertex : BaseVertices)
        vertex->LargestFaceSize = vertex->MaxNearLimit = 1;

    // Both faces must exist before the loop, since each becomes the `FBase` of the other across
    // the diagonal.
    Son0 = _Landscape->newTessFace();
    Son1 = _Landscape->newTessFace();
    for (uint32 root = 0; root < 2; ++root)
    {
        const uint32 base = baseCornerOfRoot(*this, root);
        const uint32 left = (base + 1) & 3;
        const uint32 right = (base + 3) & 3;

        CTessFace &face = root == 0 ? *Son0 : *Son1;
        face.Patch = this;
        face.FBase = root == 0 ? Son1 : Son0;
        face.VBase = BaseVertices[base];
        face.VLeft = BaseVertices[left];
        face.VRight = BaseVertices[right];
        face.CoordBase = CPatchCoord::ofCorner(base);
        face.CoordLeft = CPatchCoord::ofCorner(left);
        face.CoordRight = CPatchCoord::ofCorner(right);
        // The two roots share the size of the patch equally.
        face.FaceSize = ErrorSize / 2;
        face.computeSplitCenter();
    }
}

// Gives the corners the same order as `makeRoots`, so that `FVBase` belongs to `VBase` and so on.
void CPatch::linkRootFarVertices()
{
    for (uint32 root = 0; root < 2; ++root)
    {
        const uint32 base = baseCornerOfRoot(*this, root);
        CTessFaceRender &render = *(root == 0 ? Son0 : Son1)->Render;
        render.FVBase = &BaseFarVertices[base];
        render.FVLeft = &BaseFarVertices[(base + 1) & 3];
        render.FVRight = &BaseFarVertices[(base + 3) & 3];
    }
}

void CPatch::placeBaseVertices()
{
    for (uint32 corner = 0; corner < 4; ++corner)
    {
        const CPatchCoord coord = CPatchCoord::ofCorner(corner);
        BaseVertices[corner]->place(computePosition(coord.getS(), coord.getT()));
    }
}

// A patch without a zone just has its fields reset, so a second call is harmless. Otherwise it
// must be unbound already. Render data goes before the faces, because taking the roots off the
// render lists still reads them.
void CPatch::release()
{
    if (Zone)
    {
        checkUnbound();
        releaseRenderData();
        Zone->markPatchClipped(PatchId);
        _Landscape->deleteTessFace(Son0);
        _Landscape->deleteTessFace(Son1);
    }
    abandon();
}

// Forgets the faces without deleting them. The orders become 0, so the record has to be filled
// again before the next `compile`.
void CPatch::abandon()
{
    dropPositionsAhead();
    OrderS = OrderT = 0;
    Son0 = Son1 = nullptr;
    Zone = nullptr;
    _Landscape = nullptr;
}

bool CPatch::isRenderClipped() const
{
    return !Zone || Zone->isPatchClipped(PatchId);
}

// Fraction 0 is corner `edge` and 1 is the next corner. Edge 3 runs from s = 1 back to s = 0, so
// with OrderS 16 a fraction of 0.25 gives 12 in tile space.
CUV CPatch::getEdgePoint(uint32 edge, float fraction) const
{
    const CUV start = CPatchCoord::ofCorner(edge).toUV();
    const CUV end = CPatchCoord::ofCorner((edge + 1) & 3).toUV();
    return toTileSpace(blendUV(start, end, fraction));
}

CVector CPatch::computePosition(float s, float t) const
{
    const CVector position = _Bezier.eval(s, t);
    return _Landscape->isPatchNoiseEnabled() ? position + computeNoise(s, t) : position;
}

CVector CPatch::computePosition(CPatchCoord coord) const
{
    // The acquire pairs with the release in `usePositionsAhead`: whoever sees a column count also
    // sees the steps and positions stored before it. The test for 0 also comes before the
    // remainders, as no steps may be set yet.
    const uint32 columns = _AheadColumns.load(std::memory_order_acquire);
    if (columns != 0 && coord.S % _AheadStepS == 0 && coord.T % _AheadStepT == 0)
        return _PositionsAhead[coord.S / _AheadStepS + coord.T / _AheadStepT * columns];
    return computePosition(coord.getS(), coord.getT());
}

void CPatch::computePositionsAhead(uint32 subdivision)
{
    dropPositionsAhead();
    usePositionsAhead(makePositionsAhead(subdivision));
}

// Two levels below halve the side of the squares, and the level between puts a vertex in their centres.
CPositionsAhead CPatch::makePositionsAhead(uint32 subdivision) const
{
    // Subdivision 2 gives 2 points per tile and subdivision 3 gives 4. With OrderS 4 and
    // subdivision 2 there are 8 columns of squares, hence 9 points in a row.
    const uint32 pointsPerTile = 1u << ((subdivision + 1) / 2);
    const uint32 columns = OrderS * pointsPerTile;
    const uint32 rows = OrderT * pointsPerTile;
    // Where the lattice is not whole in patch coordinates the refine computes as it goes.
    if (columns == 0 || rows == 0 || CPatchCoord::One % columns != 0 || CPatchCoord::One % rows != 0)
        return {};
    CPositionsAhead table;
    table.StepS = static_cast<uint16>(CPatchCoord::One / columns);
    table.StepT = static_cast<uint16>(CPatchCoord::One / rows);
    table.Positions.reserve(size_t{columns + 1} * (rows + 1));
    for (uint32 row = 0; row <= rows; ++row)
        for (uint32 column = 0; column <= columns; ++column)
        {
            const CPatchCoord coord{static_cast<uint16>(column * table.StepS), static_cast<uint16>(row * table.StepT)};
            // The overload with floats evaluates the surface itself, so an older table is never
            // read here.
            table.Positions.push_back(computePosition(coord.getS(), coord.getT()));
        }
    table.Columns = columns + 1;
    return table;
}

void CPatch::usePositionsAhead(CPositionsAhead positions)
{
    dropPositionsAhead();
    if (positions.Columns == 0)
        return;
    _PositionsAhead = std::move(positions.Positions);
    _AheadStepS = positions.StepS;
    _AheadStepT = positions.StepT;
    // Stored last, as it is what makes the table visible to `computePosition`.
    _AheadColumns.store(positions.Columns, std::memory_order_release);
}

// Frees the positions without waiting for readers, so no other thread may be in `computePosition`
// during the call.
void CPatch::dropPositionsAhead()
{
    _AheadColumns.store(0, std::memory_order_relaxed);
    _PositionsAhead = {};
}

CVector CPatch::computeVertexButCorner(float s, float t, bool &onCorner) const
{
    kvassert(Zone);
    onCorner = edgeAtS(s) != NoSide && edgeAtT(t) != NoSide;
    if (!onCorner)
        return computePosition(s, t);
    const uint32 corner = s == 0 ? (t == 0 ? 0 : 1) : (t == 0 ? 3 : 2);
    // Corners come from the base vertex instead of the surface, so every patch that uses this
    // vertex gets the same position.
    return BaseVertices[corner]->EndPos;
}

CVector CPatch::computeContinousVertex(float s, float t) const
{
    bool onCorner = false;
    const CVector own = computeVertexButCorner(s, t, onCorner);
    const sint32 edge = std::max(edgeAtS(s), edgeAtT(t));
    // A corner of this patch is final, and a point inside or on an edge without a neighbour has
    // nothing to be matched with.
    const CPatchUVLocator *locator = onCorner || edge == NoSide ? nullptr : getEdgeLocator(edge);
    if (!locator)
        return own;

    CUV point;
    const CPatch &neighbor = locator->locate(toTileSpace({s, t}), point);
    const CUV uv = neighbor.fromTileSpace(point);
    const CVector other = neighbor.computeVertexButCorner(uv.u, uv.v, onCorner);
    // Averaging both surfaces closes the gap along the edge. Where the point is a corner of the
    // neighbour, as when smaller patches meet along this edge, that corner's position is taken as
    // it is.
    return onCorner ? other : (own + other) * 0.5f;
}

void CPatch::refineAll()
{
    kvassert(Son0 && Son1);
    Son0->refineAll();
    Son1->refineAll();
}

void CPatch::averageTesselationVertices(std::vector<const CTessFace *> *leaves, uint64 walk)
{
    kvassert(Son0 && Son1);
    // The corners are put back on the surface before the faces below them are averaged.
    placeBaseVertices();
    Son0->averageTesselationVertices(leaves, walk);
    Son1->averageTesselationVertices(leaves, walk);
    _AveragingWalk = walk;
}

void CPatch::refreshTesselationGeometry()
{
    kvassert(Son0 && Son1);
    // The faces keep where they split: those that were not asked yet are measured before their corners move.
    Son0->measureSplitsBelow();
    Son1->measureSplitsBelow();
    placeBaseVertices();
    Son0->refreshTesselationGeometry();
    Son1->refreshTesselationGeometry();
}

void CPatch::forceMergeAtTileLevel()
{
    kvassert(Son0 && Son1);
    Son0->forceMergeAtTileLevel();
    Son1->forceMergeAtTileLevel();
}

CVector CPatch::getTesselatedPos(CUV uv) const
{
    // Points beyond the border are moved onto it, so 1.2 is treated as 1.
    uv = {std::clamp(uv.u, 0.0f, 1.0f), std::clamp(uv.v, 0.0f, 1.0f)};
    CVector position;
    Son0->getTesselatedPos(uv, true, position);
    Son1->getTesselatedPos(uv, true, position);
    return position;
}

// Adds to what `leaves` already holds, those of `Son0` first.
void CPatch::appendTessellationLeaves(std::vector<const CTessFace *> &leaves) const
{
    kvassert(Son0 && Son1);
    Son0->appendTessellationLeaves(leaves);
    Son1->appendTessellationLeaves(leaves);
}

} // namespace KV3D
