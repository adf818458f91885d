#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/triangle.h"

#include <functional>
#include <string>
#include <vector>

namespace KV3D
{

class CMaterial;
class CVertexBuffer;
class IShape;

/// The triangles of one material of a mesh, in its own frame.
struct CShapePass
{
    const CMaterial &Material;
    const CVertexBuffer &VertexBuffer;
    /// Of all the vertices of the buffer.
    const std::vector<CVector> &Positions;
    /// Three for each triangle.
    std::vector<uint32> Indices;

    size_t getTriangleCount() const { return Indices.size() / 3; }
    KVMISC::CTriangle getTriangle(size_t n) const
    {
        return {Positions[Indices[3 * n]], Positions[Indices[3 * n + 1]], Positions[Indices[3 * n + 2]]};
    }
};

/// Visits the passes of a plain mesh, of the first slot of a multi-LOD mesh, or of the coarsest level of a progressive
/// one. Other shapes have none.
void forEachShapePass(const IShape &shape, const std::function<void(const CShapePass &)> &visit);

/// The opaque triangles of a mesh, in its own frame.
struct CShapeTriangles
{
    KVMISC::CAxisBox Box;
    std::vector<KVMISC::CTriangle> Triangles;

    /// Appends those of the passes that forEachShapePass visits.
    void build(const IShape &shape);
    void swap(CShapeTriangles &other);
};

/// In lower case, with ".shape" where it has no extension.
std::string normalizeShapeName(const std::string &name);

} // namespace KV3D
