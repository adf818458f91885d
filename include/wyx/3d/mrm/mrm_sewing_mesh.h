#pragma once

#include "wyx/3d/mesh/mesh.h"

#include <vector>

namespace KV3D
{

/// An edge between two vertices. A collapse keeps `V0` and removes `V1`.
struct CMRMEdgeKey
{
    sint32 V0 = 0;
    sint32 V1 = 0;
};

/// The order in which a border shared by several progressive meshes is reduced. It depends on the border alone, so all
/// of them reduce it alike and stay sewn together.
class CMRMSewingMesh
{
public:
    void build(const CMesh::CSewingInterface &border, uint32 numLods, uint32 divisor);

    /// The rank of the edge, in either direction, among the collapses that lead from `lod` to the LOD below. Gives -1
    /// and leaves `vertexToRemove` alone when it is not one of them.
    sint32 mustCollapseEdge(uint32 lod, const CMRMEdgeKey &edge, sint32 &vertexToRemove) const;

    sint32 getNumCollapseEdge(uint32 lod) const;

private:
    struct CCollapse
    {
        sint32 Removed;
        sint32 Kept;
    };
    using CollapseOrder = std::vector<CCollapse>;

    std::vector<CollapseOrder> _Lods;
};

} // namespace KV3D
