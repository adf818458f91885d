#pragma once

#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/mesh/bone_matrix.h"
#include "wyx/3d/types.h"

#include <array>
#include <vector>

namespace KV3D
{

constexpr CIndexBuffer::TFormat KV_MESH_MRM_INDEX_FORMAT = CIndexBuffer::Indices16;

/// A vertex that slides from its place in one LOD (`From`) to its place in the next coarser one (`To`).
struct CMRMGeomorph
{
    uint32 From = 0;
    uint32 To = 0;

    bool operator==(const CMRMGeomorph &) const = default;
    void serial(IStream &stream);
};

/// The triangles of one material in one LOD.
struct CMRMRdrPass
{
    uint32 MaterialIndex = 0;
    CIndexBuffer PBlock{"CMeshMRM::CRdrPass::PBlock"};
    /// The same, shifted to the geometry's place in a shared vertex heap.
    CIndexBuffer VBHeapPBlock{"CMeshMRM::CRdrPass::VBHeapPBlock"};

    CMRMRdrPass() { PBlock.setFormat(KV_MESH_MRM_INDEX_FORMAT); }
    CMRMRdrPass(const CMRMRdrPass &other) { *this = other; }
    CMRMRdrPass &operator=(const CMRMRdrPass &) = default;

    void serial(IStream &stream);
};

struct CMRMVertexRun
{
    uint32 First = 0;
    uint32 Count = 0;

    bool operator==(const CMRMVertexRun &) const = default;
    void serial(IStream &stream);
};

/// One level of detail of a progressive geometry. All levels share one array of vertices, called wedges.
struct CMRMLod
{
    /// A LOD without its geomorphs.
    struct CPlainTriangles
    {
        /// The wedges in use, in increasing order.
        std::vector<uint32> Wedges;
        /// Three indices into `Wedges` for each triangle, pass after pass.
        std::vector<uint32> Triangles;
    };

    /// The LOD uses only the wedges below this.
    uint32 NumWedges = 0;
    /// Entry g gives wedge g its value while this LOD is drawn.
    std::vector<CMRMGeomorph> Geomorphs;
    /// By increasing material.
    std::vector<CMRMRdrPass> RdrPasses;

    /// List n: the wedges that n + 1 bones move, in increasing order. It has both ends of a geomorph, not its target.
    std::array<std::vector<uint32>, KV3D_MESH_SKINNING_MAX_MATRIX> InfluencedVertices;
    /// The bones that move them.
    std::vector<uint32> MatrixInfluences;
    /// All of `InfluencedVertices` again. Only files need it.
    std::vector<CMRMVertexRun> SkinVertexRuns;
    /// The vertex buffer holds the bind pose of this LOD's wedges.
    bool OriginalSkinRestored = false;

    uint32 getNumTriangles() const;
    size_t getNumInfluencedVertices() const;

    /// Every geomorph is taken at one of its ends. At `To`, triangles that the next coarser LOD lacks are there, but
    /// flat; at `From`, the LOD has the shape that it shows closest up.
    CPlainTriangles getPlainTriangles(uint32 CMRMGeomorph::*end = &CMRMGeomorph::To) const;

    void buildSkinVertexRuns();
    void optimizeTriangleOrder();

    /// The record of CMeshMRMGeom.
    void serial(IStream &stream);
    /// The record of CMeshMRMSkinnedGeom.
    void serialPacked(IStream &stream);
    /// Throws EInvalidDataStream when the LOD names a wedge that does not exist.
    void checkWedges(const IStream &stream, uint32 wedgeCount) const;
};

} // namespace KV3D
