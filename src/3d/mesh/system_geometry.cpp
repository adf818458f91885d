/*
 * Tests a ray against lists of triangles on the CPU. The points are first brought into ray space,
 * where the ray starts at the origin and runs along z, so that x and y decide whether a triangle
 * is crossed and z gives the distance. fastIntersect does this transform itself, while
 * intersectInRaySpace takes points that already went through it. A result of true means only that
 * there was a triangle to test; dist2D and distZ tell what was found.
 */
#include "wyx/3d/mesh/system_geometry.h"

#include "wyx/3d/mesh/bone_matrix.h"
#include "wyx/misc/math/plane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace KV3D
{

namespace
{

constexpr float Infinite = std::numeric_limits<float>::max();

/// In ray space: x and y are across the ray.
class CRayTriangle
{
public:
    CRayTriangle(const CVector &a, const CVector &b, const CVector &c) : _Corners{a, b, c}, _Edges{b - a, c - b, a - c}
    {
    }

    // Two corners with the same x and y, or equal corners: seen along the ray, such a triangle is
    // a line at most. findSmallest leaves it out.
    bool hasEdgeAlongRay() const
    {
        return std::ranges::any_of(_Edges, [](const CVector &edge) { return edge.x == 0 && edge.y == 0; });
    }

    // Equal signs count in either winding, and 0, a ray on the edge's line, fits both. For corners
    // (-1,-1), (2,-1) and (-1,2) the three values are all -3, so the ray passes inside.
    bool surroundsRay() const
    {
        const float s0 = side(0);
        const float s1 = side(1);
        const float s2 = side(2);
        return (s0 <= 0 && s1 <= 0 && s2 <= 0) || (s0 >= 0 && s1 >= 0 && s2 >= 0);
    }

    float getDistanceAlongRay() const
    {
        const auto &[a, b, c] = _Corners;
        CPlane plane;
        plane.make(a, b, c);
        // A triangle seen edge-on has no one crossing, so its nearest corner bounds the answer.
        return std::max({plane.intersect(CVector::Null, CVector::K).z, std::min({a.z, b.z, c.z}), 0.f});
    }

    // Stays squared so that the root is taken once, for the smallest value of the whole mesh.
    float getSquaredDistanceAcrossRay() const
    {
        float nearest = Infinite;
        for (uint32 corner = 0; corner < 3; ++corner)
        {
            const CVector &start = _Corners[corner];
            const CVector &edge = _Edges[corner];
            nearest = std::min(nearest, dotAcross(start, start));

            // Where the ray falls on the edge, scaled by the edge's squared length. From (-1,2)
            // along (4,0) it is 4 of 16, so the foot is (0,2) and the squared distance 4. Outside
            // the range a corner is nearest, and an edge of no length fails the test before the
            // division.
            const float along = -dotAcross(start, edge);
            if (const float squaredLength = dotAcross(edge, edge); along > 0 && along < squaredLength)
            {
                const CVector foot = start + edge * (along / squaredLength);
                nearest = std::min(nearest, dotAcross(foot, foot));
            }
        }
        return nearest;
    }

private:
    static float dotAcross(const CVector &a, const CVector &b) { return a.x * b.x + a.y * b.y; }
    // From the two corners alone, so that the triangles on either side of an edge find exactly opposite values, and a
    // ray through that edge goes through one of them.
    float side(uint32 edge) const
    {
        const CVector &start = _Corners[edge];
        const CVector &end = _Corners[(edge + 1) % 3];
        return start.y * end.x - start.x * end.y;
    }

    std::array<CVector, 3> _Corners;
    std::array<CVector, 3> _Edges;
};

template <class TIndex, class TMeasure>
float findSmallest(std::span<const CVector> vertices, std::span<const TIndex> indices, TMeasure measure)
{
    // Stays Infinite when no triangle qualifies, and the callers compare with exactly this value.
    float smallest = Infinite;
    // An incomplete triple at the end is ignored.
    for (size_t first = 0; first + 2 < indices.size(); first += 3)
    {
        const CRayTriangle triangle(vertices[indices[first]], vertices[indices[first + 1]],
                                    vertices[indices[first + 2]]);
        if (!triangle.hasEdgeAlongRay())
            smallest = std::min(smallest, measure(triangle));
    }
    return smallest;
}

template <class TIndex>
bool intersect(std::span<const CVector> vertices, std::span<const TIndex> indices, float &dist2D, float &distZ,
               bool computeDist2D)
{
    if (indices.size() < 3)
        return false;

    const float hit = findSmallest(vertices, indices,
                                   [](const CRayTriangle &triangle)
                                   { return triangle.surroundsRay() ? triangle.getDistanceAlongRay() : Infinite; });
    // A miss sets distZ to 0, so dist2D has to be checked first: it is 0 for a hit, and Infinite
    // for a miss whose distance was not asked for.
    distZ = hit != Infinite ? hit : 0;
    dist2D = hit != Infinite ? 0 : Infinite;
    if (hit == Infinite && computeDist2D)
    {
        // A second pass over the mesh, paid for only after a miss.
        const float squared = findSmallest(
            vertices, indices, [](const CRayTriangle &triangle) { return triangle.getSquaredDistanceAcrossRay(); });
        if (squared != Infinite)
            dist2D = std::sqrt(squared);
    }
    return true;
}

} // namespace

bool CSystemGeometry::intersectInRaySpace(std::span<const CVector> vertices, std::span<const uint32> triangles,
                                          float &dist2D, float &distZ, bool computeDist2D)
{
    return intersect(vertices, triangles, dist2D, distZ, computeDist2D);
}

bool CSystemGeometry::intersectInRaySpace(std::span<const CVector> vertices, std::span<const uint16> triangles,
                                          float &dist2D, float &distZ, bool computeDist2D)
{
    return intersect(vertices, triangles, dist2D, distZ, computeDist2D);
}

CMatrix CSystemGeometry::getRaySpaceMatrix(const CVector &origin, const CVector &direction)
{
    CMatrix ray;
    // A null direction cannot be normalised, so z stands in for it.
    ray.setRotFromAxis(direction == CVector::Null ? CVector::K : direction.normalized());
    ray.setPos(origin);
    // The matrix built above leads from ray space to the world, and its inverse leads back.
    return ray.inverted();
}

bool CSystemGeometry::fastIntersect(const CMatrix &worldMatrix, const CVector &origin, const CVector &direction,
                                    float &dist2D, float &distZ, bool computeDist2D) const
{
    if (isEmpty())
        return false;

    CBoneMatrix3x4 toRaySpace;
    // World and ray transforms are joined first, so that each vertex is multiplied only once.
    toRaySpace.set(getRaySpaceMatrix(origin, direction) * worldMatrix);
    // Kept for each thread, so later tests reuse the memory. The transform overwrites every
    // element after the resize.
    thread_local std::vector<CVector> positions;
    positions.resize(Vertices.size());
    std::ranges::transform(Vertices, positions.begin(),
                           [&](const CVector &vertex) { return toRaySpace.mulPoint(vertex); });
    return intersectInRaySpace(positions, Triangles, dist2D, distZ, computeDist2D);
}

} // namespace KV3D
