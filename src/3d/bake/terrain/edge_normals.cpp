/*
 * Computes normals along the borders of a patch that take in the neighbours across smooth edges,
 * and bends the normals of nearby lumels toward them. The constructor does the sampling: at each
 * lumel corner of an edge a walk sums the normals of the lumels around that point, crossing to
 * other patches where needed. Afterwards `ease` only reads the stored edges and blends by
 * distance.
 */
#include "edge_normals.h"

#include "wyx/3d/landscape/zone.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/math/vec2.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr sint32 LumelsPerTile = KV_LUMEL_BY_TILE;
/// In lumels.
constexpr sint32 EasingWidth = 4;
// Equal to no real edge, so that a walk's first lumel looks in all four directions.
constexpr uint32 NoEdge = 5;
/// The way out of a patch through each edge.
constexpr sint32 EdgeSteps[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};

CVector easeFromEdge(const CVector &atEdge, const CVector &inside, float distance)
{
    // The weight leaves 0 and reaches 1 with no slope, so the blend shows no line at either end.
    // At distance 1 of 4 it is 0.15625.
    const float x = distance / EasingWidth;
    return blendVector(atEdge, inside, 3 * x * x - 2 * x * x * x).normalized();
}

// May name a lumel outside its patch, as `step` does not check; one that `clamped` changes lies
// beyond an edge.
struct CLumelId
{
    const CPatch *Patch;
    sint32 S;
    sint32 T;

    bool operator==(const CLumelId &) const = default;

    sint32 lastS() const { return Patch->OrderS * LumelsPerTile - 1; }
    sint32 lastT() const { return Patch->OrderT * LumelsPerTile - 1; }
    CLumelId step(uint32 edge) const { return {Patch, S + EdgeSteps[edge][0], T + EdgeSteps[edge][1]}; }
    CLumelId clamped() const { return {Patch, std::clamp(S, 0, lastS()), std::clamp(T, 0, lastT())}; }
};

/// Sums the normals of the lumels that touch a point, on whichever patches smooth edges lead to.
class CNormalWalk
{
public:
    /// `offset` leads from the point to the lumel's centre, in the axes of the patch where the walk began. This
    /// lumel's patch is turned against that one by `rotation` quarters.
    void getNormal(const CLumelId &lumel, const CVec2 &offset, uint32 rotation, uint32 arrivalEdge)
    {
        // Lumels round a point can be reached both ways, and without this they would count twice.
        if (std::ranges::find(_Visited, lumel) != _Visited.end())
            return;
        _Visited.push_back(lumel);
        // Round a lumel corner the centres are at (0.5, 0.5) and the like, with a square of 0.5.
        // The next ones out, such as (1.5, 0.5) with 2.5, end the walk.
        if (offset.squaredNorm() >= 1)
            return;
        _NormalSum += evalLumelNormal(*lumel.Patch, lumel.S, lumel.T);

        for (uint32 edge = 0; edge < 4; ++edge)
        {
            if (edge == arrivalEdge)
                continue;
            // Turns this patch's edge back to the axes of the first patch: at rotation 1, edge 2
            // leads the way of edge 1.
            const auto [ds, dt] = EdgeSteps[(edge - rotation) & 3];
            const CVec2 nextOffset = offset + CVec2(float(ds), float(dt));
            if (const CLumelId next = lumel.step(edge); next == next.clamped())
                getNormal(next, nextOffset, rotation, (edge + 2) & 3);
            else
                crossEdge(next, edge, nextOffset, rotation);
        }
    }

    CVector getResult() const { return _NormalSum.normalized(); }

private:
    void crossEdge(const CLumelId &beyond, uint32 edge, const CVec2 &offset, uint32 rotation)
    {
        const CPatchUVLocator *locator = beyond.Patch->getEdgeLocator(edge);
        // A border or an edge that is not smooth ends the walk here, so the crease across it
        // remains.
        if (!locator || !beyond.Patch->getSmoothFlag(edge))
            return;

        // The locator works in tiles, so the lumel's centre is divided by the lumels per tile, and
        // the result is multiplied back.
        const CUV center = CUV(float(beyond.S) + 0.5f, float(beyond.T) + 0.5f) * (1.f / LumelsPerTile);
        CUV located;
        const CPatch &neighbor = locator->locate(center, located);
        const CLumelId lumel{&neighbor, truncateToInt(located.u * LumelsPerTile),
                             truncateToInt(located.v * LumelsPerTile)};

        CPatchBindInfo bind;
        beyond.Patch->getBindNeighbor(edge, bind);
        // One edge can border several patches; the locator tells which of them lies at this point.
        const uint32 neighborEdge = bind.Edge[locator->selectPatch(center)];
        // Opposite edges, 2 meeting 0, leave the rotation as it is. Edge 2 meeting edge 3 adds 3:
        // going on through the neighbour's edge 1 then gives (1 - 3) & 3 = 2, still the same
        // direction.
        getNormal(lumel.clamped(), offset, (rotation + neighborEdge - edge + 2) & 3, neighborEdge);
    }

    std::vector<CLumelId> _Visited;
    CVector _NormalSum;
};

} // namespace

CVector evalLumelNormal(const CPatch &patch, sint32 s, sint32 t)
{
    // The half puts the point at the lumel's centre, scaled to 0..1 over the patch: lumel 0 of 8
    // is at 0.0625.
    return patch.getCachedBezier()->evalNormal((float(s) + 0.5f) / float(patch.OrderS * LumelsPerTile),
                                               (float(t) + 0.5f) / float(patch.OrderT * LumelsPerTile));
}

CEdgeNormals::CEdgeNormals(const CPatch &patch)
    : _Columns(patch.OrderS * LumelsPerTile), _Rows(patch.OrderT * LumelsPerTile)
{
    for (uint32 edge = 0; edge < 4; ++edge)
    {
        sampleEdge(patch, edge);
        easeTowardCorners(edge);
    }
}

void CEdgeNormals::sampleEdge(const CPatch &patch, uint32 edge)
{
    // Edges 1 and 3 run along s, 0 and 2 along t. There is one more corner than lumels, hence the
    // `<=` below.
    const bool alongS = edge & 1;
    for (sint32 along = 0; along <= (alongS ? _Columns : _Rows); ++along)
    {
        const sint32 s = alongS ? along : edge == 0 ? 0 : _Columns;
        const sint32 t = !alongS ? along : edge == 3 ? 0 : _Rows;
        // The far edge is one past the last lumel, so the walk begins at the lumel inside it,
        // whose offset is then -0.5 instead of 0.5.
        const CLumelId lumel = CLumelId{&patch, s, t}.clamped();

        CNormalWalk walk;
        walk.getNormal(lumel, {float(lumel.S - s) + 0.5f, float(lumel.T - t) + 0.5f}, 0, NoEdge);
        _Normals[edge].push_back(walk.getResult());
    }
}

void CEdgeNormals::easeTowardCorners(uint32 edge)
{
    std::vector<CVector> &normals = _Normals[edge];
    // The end normals stay as sampled, and those up to three lumels away are drawn toward them, so
    // that the edges meeting at a corner agree there.
    for (sint32 distance = 1; distance < EasingWidth; ++distance)
    {
        CVector &nearStart = normals[distance];
        CVector &nearEnd = normals[normals.size() - 1 - distance];
        nearStart = easeFromEdge(normals.front(), nearStart, float(distance));
        nearEnd = easeFromEdge(normals.back(), nearEnd, float(distance));
    }
}

// No patch is so narrow that a lumel is near two opposite edges.
CEdgeNormals::CEased CEdgeNormals::easeBetween(const CVector &normal, uint32 lowEdge, uint32 highEdge, sint32 across,
                                               sint32 width, sint32 along) const
{
    const bool nearLow = across < width / 2;
    // Measured from the lumel's centre: across 6 of a width of 8 is 1.5 from the high edge.
    const float distance = float(nearLow ? across : width - 1 - across) + 0.5f;
    if (distance > EasingWidth)
        return {normal, distance};
    const std::vector<CVector> &edge = _Normals[nearLow ? lowEdge : highEdge];
    // The lumel lies between corners `along` and `along + 1`, so it is eased toward their mean.
    return {easeFromEdge((edge[along] + edge[along + 1]) * 0.5f, normal, distance), distance};
}

CVector CEdgeNormals::ease(const CVector &normal, sint32 s, sint32 t) const
{
    const CEased inS = easeBetween(normal, 0, 2, s, _Columns, t);
    const CEased inT = easeBetween(normal, 3, 1, t, _Rows, s);
    if (inS.Distance > EasingWidth)
        return inT.Normal.normalized();
    if (inT.Distance > EasingWidth)
        return inS.Normal.normalized();
    // Each result is weighted by the distance to the other edge, so the nearer edge counts more:
    // with 0.5 in s and 3.5 in t, the s result weighs 3.5.
    return (inT.Normal * inS.Distance + inS.Normal * inT.Distance).normalized();
}

} // namespace KV3D
