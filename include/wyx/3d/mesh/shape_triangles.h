#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/triangle.h"

#include <string>
#include <vector>

namespace KV3D
{

class IShape;

/// The opaque triangles of a mesh, in its own frame.
struct CShapeTriangles
{
    KVMISC::CAxisBox Box;
    std::vector<KVMISC::CTriangle> Triangles;

    /// Appends those of a plain mesh, of the first slot of a multi-LOD mesh, or of the coarsest level of a
    /// progressive one. Other shapes have none.
    void build(const IShape &shape);
    void swap(CShapeTriangles &other);
};

/// In lower case, with ".shape" where it has no extension.
std::string normalizeShapeName(const std::string &name);

} // namespace KV3D
