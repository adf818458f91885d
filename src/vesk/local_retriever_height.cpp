/*
 * Finds the height of the ground at a position. In an interior it comes from the triangular faces
 * of the surface, looked up through a grid; elsewhere it comes from the surface's quad tree, or
 * from one height for the whole surface when there is no tree. Snapping and the interior height
 * share one search and differ in tolerance and reach. Setting the faces empties the grid, so
 * initFaceGrid has to be called after setInteriorFaces.
 */
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/plane.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/local_retriever.h"

#include <cmath>

namespace KVVESK
{

namespace
{

constexpr uint32 FaceGridWidth = 64;
constexpr float FaceGridCellSize = 4;

/// Compression moves a boundary by up to this much from the faces that it was traced on.
constexpr float SnapTolerance = 1 / CCompressedPoint::UnitsPerMetre;
// Snapping may move a point further than a height query will look. Both limits are exclusive.
constexpr float MaxSnapGap = 400;
constexpr float MaxHeightGap = 200;

using TCorners = std::array<CVector, 3>;

TCorners getCorners(const CInteriorFace &face, const std::vector<CVector> &vertices)
{
    return {vertices[face.Vertices[0]], vertices[face.Vertices[1]], vertices[face.Vertices[2]]};
}

void addCorners(const TCorners &corners, CPointBounds &bounds)
{
    for (const CVector &corner : corners)
        bounds.add(corner);
}

// Seen from above, the point must lie on the inner side of each edge, or at most `tolerance`
// outside it. This depends on the winding: the inside of a face that winds the other way is not
// covered.
bool covers(const TCorners &corners, const CVector &point, float tolerance)
{
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const CVec2 edge(corners[(i + 1) % corners.size()] - corners[i]);
        // The cross product is the distance from the edge times its length, so the tolerance is
        // scaled by the length too. For an edge of length 2 and a point 0.01 outside, it is -0.02,
        // which a tolerance of 0.01 just allows.
        if (edge.cross(CVec2(point - corners[i])) < -tolerance * edge.norm())
            return false;
    }
    return true;
}

} // namespace

void CLocalRetriever::setInteriorFaces(std::vector<CVector> vertices, std::vector<CInteriorFace> faces)
{
    _InteriorVertices = std::move(vertices);
    _InteriorFaces = std::move(faces);
    // The grid holds numbers of faces in the list that was just replaced.
    _FaceGrid.clear();
}

void CLocalRetriever::initFaceGrid()
{
    CFaceGrid::CFaceGridBuild build;
    build.init(FaceGridWidth, FaceGridCellSize);
    for (uint32 i = 0; i < _InteriorFaces.size(); ++i)
    {
        CPointBounds bounds;
        addCorners(getCorners(_InteriorFaces[i], _InteriorVertices), bounds);
        build.insert(bounds.getBox().getMin(), bounds.getBox().getMax(), i);
    }
    _FaceGrid.create(build);
}

// Gives one box for each surface, in the order of the surfaces, so the two can be matched by
// index. A surface without faces still gets its box, made from bounds to which nothing was added.
void CLocalRetriever::buildInteriorSurfaceBBoxes(std::vector<CAxisBox> &boxes) const
{
    std::vector<CPointBounds> bounds(_Surfaces.size());
    for (const CInteriorFace &face : _InteriorFaces)
    {
        const bool hasSurface = face.Surface < _Surfaces.size();
        kvassertAs(hasSurface || face.Surface == CInteriorFace::NoSurfaceId, "intFace.Surface<_Surfaces.size()");
        if (hasSurface)
            addCorners(getCorners(face, _InteriorVertices), bounds[face.Surface]);
    }

    boxes.clear();
    for (const CPointBounds &surface : bounds)
        boxes.push_back(surface.getBox());
}

/// Of the faces of the surface that cover the point, the height of the nearest, if it is within `maxGap`.
std::optional<float> CLocalRetriever::findFaceHeight(const CSurfacePosition &position, float tolerance,
                                                     float maxGap) const
{
    const CVector &point = position.Estimation;
    std::optional<float> nearest;
    // The grid only narrows the choice by position, so the surface and the exact outline are still
    // tested for each candidate.
    for (const uint32 index : _FaceGrid.select(point))
    {
        const CInteriorFace &face = _InteriorFaces[index];
        if (face.Surface != uint32(position.Surface))
            continue;
        const TCorners corners = getCorners(face, _InteriorVertices);
        if (!covers(corners, point, tolerance))
            continue;

        KVMISC::CPlane plane;
        plane.make(corners[0], corners[1], corners[2]);
        const float height = plane.intersect(point, point + CVector::K).z;
        if (const float gap = std::abs(height - point.z); gap < maxGap)
        {
            // Lowering the limit makes each later face beat the best so far. With the point at 11
            // and faces at 10 and 14, the gaps are 1 and 3, and 10 is kept in either order.
            maxGap = gap;
            nearest = height;
        }
    }
    return nearest;
}

void CLocalRetriever::snapToInteriorGround(CSurfacePosition &position, bool &snapped) const
{
    if (!_Loaded)
        return;
    const std::optional<float> height = findFaceHeight(position, SnapTolerance, MaxSnapGap);
    // Without a face in reach the point keeps its height and `snapped` becomes false. When nothing
    // is loaded, both arguments are left as they were.
    snapped = height.has_value();
    position.Estimation.z = height.value_or(position.Estimation.z);
}

float CLocalRetriever::getInteriorHeight(const CSurfacePosition &position, float outsideTolerance) const
{
    if (!_Loaded || _Type != Interior)
        return 0;
    // The position's own height stands in when no face is found, so the caller cannot tell this
    // from ground at that very height.
    return findFaceHeight(position, outsideTolerance, MaxHeightGap).value_or(position.Estimation.z);
}

float CLocalRetriever::getHeight(const CSurfacePosition &position) const
{
    if (!_Loaded)
        return 0;
    if (_Type == Interior)
        return getInteriorHeight(position, 0);
    if (!isIndexOf(position.Surface, _Surfaces))
        return position.Estimation.z;

    const CRetrieverSurface &surface = _Surfaces[position.Surface];
    // A surface without a quad tree is treated as flat: the water level if it is under water,
    // otherwise the height of its band.
    if (!surface.QuadTree.getRoot())
        return surface.isUnderWater() ? surface.WaterHeight : surface.getBandHeight();
    const CQuadLeaf *leaf = surface.QuadTree.getLeaf(position.Estimation);
    return leaf ? leaf->getMidHeight() : position.Estimation.z;
}

} // namespace KVVESK
