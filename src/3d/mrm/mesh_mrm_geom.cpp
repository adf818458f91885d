/*
 * Compiles build data into LODs that draw from one shared vertex buffer, and can hand a LOD back
 * as plain triangles. The build first settles the final vertices, the weights and the bind pose,
 * then takes the LODs, and ends by working out which ways of drawing the result supports. Those
 * answers rest on the skin, the layout and the vertex program, so they must be worked out again
 * when any of these changes.
 */
#include "wyx/3d/mrm/mesh_mrm_geom.h"

#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mrm/mrm_builder.h"

#include <algorithm>

namespace KV3D
{

void CMeshMRMGeom::build(const CMesh::CMeshBuildData &m, std::span<const CMesh::CMeshBuildData *const> blendShapes,
                         uint32 numMaxMaterial, const CMRMSettings &settings)
{
    CMRMBuildData built;
    const bool empty = m.Vertices.empty() || m.Faces.empty();
    if (!empty)
    {
        kvassertAs(numMaxMaterial > 0, "numMaxMaterial>0");
        CMRMBuilder::compileMRM(m, blendShapes, settings, built, numMaxMaterial);
    }

    _MeshVertexProgram = empty ? nullptr : m.MeshVertexProgram;
    _MeshMorpher.BlendShapes = std::move(built.BlendShapes);
    _VBufferFinal = built.VBuffer;
    _Skinned = built.Skinned;
    _SkinWeights = std::move(built.SkinWeights);
    // Needs the new _VBufferFinal and _Skinned, since it sizes the bind pose that the backup below
    // then fills.
    clearAnimatedVertices();
    if (_Skinned)
        bkupOriginalSkinVerticesSubset(0, getNumVertices());

    if (empty)
        clearLods();
    else
        takeLods(m, built);

    _LodInfos.clear();
    for (CLod &lod : _Lods)
    {
        lod.buildSkinVertexRuns();
        // A LOD's new wedges start where those of the LOD before it end: NumWedges of 10, 25 and
        // 60 give the ranges 0 to 10, 10 to 25 and 25 to 60.
        _LodInfos.push_back({_LodInfos.empty() ? 0 : _LodInfos.back().EndWedge, lod.NumWedges});
    }
    compileRunTime();
}

bool CMeshMRMGeom::hasRawSkinLayout() const
{
    constexpr uint16 format = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
    return _VBufferFinal.getVertexFormat() == format &&
           _VBufferFinal.getValueType(CVertexBuffer::TexCoord0) == CVertexBuffer::Float2 &&
           _VBufferFinal.getVertexSize() == KV3D_RAWSKIN_VERTEX_SIZE;
}

void CMeshMRMGeom::compileRunTime()
{
    CProgressiveGeom::compileRunTime();
    _SkinGroupingSupported = _Skinned && !_Lods.empty() && hasRawSkinLayout() &&
                             getNumVertices() < KV3D_MESH_SKIN_MANAGER_MAXVERTICES && !_MeshVertexProgram;
    _MeshBlockRenderingSupported = !_Skinned && !hasBlendShapes() && !_MeshVertexProgram;
}

bool CMeshMRMGeom::buildGeometryForLod(uint32 lod, std::vector<CVector> &vertices, std::vector<uint32> &triangles) const
{
    // Vertices or indices that live only in the driver cannot be read back, so such a LOD yields
    // false and leaves both outputs untouched.
    if (lod >= _Lods.size() || livesOnlyInDriver(_VBufferFinal) ||
        std::ranges::any_of(_Lods[lod].RdrPasses, livesOnlyInDriver, &CRdrPass::PBlock))
        return false;

    CLod::CPlainTriangles plain = _Lods[lod].getPlainTriangles();
    const CVertexBufferRead source(_VBufferFinal);
    vertices.clear();
    for (const uint32 wedge : plain.Wedges)
        vertices.push_back(*source.getVertexCoordPointer(wedge));
    triangles = std::move(plain.Triangles);
    return !triangles.empty();
}

bool CMeshMRMGeom::retrieveGeometry(CSystemGeometry &copy) const
{
    // Takes the last LOD that is loaded, not the last that exists.
    if (_LoadedLodCount > 0 && buildGeometryForLod(_LoadedLodCount - 1, copy.Vertices, copy.Triangles))
        return true;
    copy.clear();
    return false;
}

} // namespace KV3D
