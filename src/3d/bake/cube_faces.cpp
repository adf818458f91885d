/*
 * Handles the six faces of a cube around the origin: it gives the basis of a face, finds the face
 * a direction passes through, and projects points and triangles on a face. One table of axes
 * drives it all, and face numbers index that table unchecked, so they must be below FaceCount.
 */
#include "wyx/3d/bake/cube_faces.h"

#include <array>
#include <cmath>
#include <utility>

namespace KV3D::CUBE
{
namespace
{

struct CFace
{
    CVector Normal;
    /// The first two columns of its basis.
    CVector I;
    CVector J;
};

constexpr std::array<CFace, FaceCount> Faces{{
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
}};

/// The sides of the pyramid from the origin through the face, turned inward.
constexpr std::array<CPlane, 4> getPyramid(const CFace &face)
{
    const auto through = [](const CVector &normal) { return CPlane(normal.x, normal.y, normal.z, 0); };
    return {through(face.Normal + face.I), through(face.Normal - face.I), through(face.Normal + face.J),
            through(face.Normal - face.J)};
}

} // namespace

CMatrix getFaceBasis(uint32 face)
{
    CMatrix basis;
    basis.setRot(Faces[face].I, Faces[face].J, Faces[face].I.cross(Faces[face].J), true);
    return basis;
}

// On a shared edge the later face wins: (1, 1, 0) fits faces 3 and 5 and gives 5. A null direction
// fits them all; -1 is left for components that are not numbers.
sint32 findFace(const CVector &direction)
{
    for (sint32 face = FaceCount - 1; face >= 0; --face)
    {
        const auto &[normal, i, j] = Faces[face];
        const float depth = direction.dot(normal);
        if (std::abs(direction.dot(i)) <= depth && std::abs(direction.dot(j)) <= depth)
            return face;
    }
    return -1;
}

// Lands on the plane at distance 0.5 from the origin, so the cube has side 1. On face 0, (1, 2, 4)
// has depth 4 and becomes (0.125, 0.25, 0.5).
CVector projectOnFace(uint32 face, const CVector &point)
{
    const float depth = point.dot(Faces[face].Normal);
    return depth != 0 ? point / (2 * depth) : CVector::Null;
}

bool projectOnFace(uint32 face, const KVMISC::CTriangle &triangle, CVector &min, CVector &max)
{
    // Rounding can leave a clipped polygon not quite convex, and each of the four cuts may then double it.
    using TPolygon = std::array<CVector, 3 << 4>;
    TPolygon first{triangle.V0, triangle.V1, triangle.V2};
    TPolygon second;
    CVector *polygon = first.data();
    CVector *spare = second.data();
    uint32 count = 3;
    for (const CPlane &side : getPyramid(Faces[face]))
    {
        count = side.clipPolygonFront(polygon, spare, count);
        // Nothing of the triangle lies in the pyramid; min and max keep their old values.
        if (count < 3)
            return false;
        std::swap(polygon, spare);
    }

    min = max = projectOnFace(face, polygon[0]);
    for (uint32 corner = 1; corner < count; ++corner)
    {
        const CVector projected = projectOnFace(face, polygon[corner]);
        min.setComponentMin(min, projected);
        max.setComponentMax(max, projected);
    }
    return true;
}

} // namespace KV3D::CUBE
