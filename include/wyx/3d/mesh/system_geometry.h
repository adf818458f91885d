#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

#include <span>
#include <vector>

namespace KV3D
{

/// Triangles kept in system memory, for ray tests.
///
/// A test answers whether it was made, not whether it hit. A hit has a `dist2D` of 0, and `distZ` is then the distance
/// along the ray, 0 for a triangle behind its origin. After a miss `distZ` is 0 and `dist2D` is how far the ray passed
/// from the nearest triangle, or the largest float without `computeDist2D`.
class CSystemGeometry
{
public:
    std::vector<CVector> Vertices;
    /// Three indices a triangle.
    std::vector<uint32> Triangles;

    bool isEmpty() const { return Vertices.empty() || Triangles.size() < 3; }
    void clear() { *this = {}; }

    /// The ray is in world space; a null direction stands for +z. For the thread that owns the scene.
    bool fastIntersect(const CMatrix &worldMatrix, const CVector &origin, const CVector &direction, float &dist2D,
                       float &distZ, bool computeDist2D) const;

    /// From world space to the space in which the ray leaves the origin along +z.
    static CMatrix getRaySpaceMatrix(const CVector &origin, const CVector &direction);

    /// False, with nothing written, when there is no triangle.
    static bool intersectInRaySpace(std::span<const CVector> vertices, std::span<const uint32> triangles, float &dist2D,
                                    float &distZ, bool computeDist2D);
    static bool intersectInRaySpace(std::span<const CVector> vertices, std::span<const uint16> triangles, float &dist2D,
                                    float &distZ, bool computeDist2D);
};

} // namespace KV3D
