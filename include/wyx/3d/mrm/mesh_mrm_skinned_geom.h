#pragma once

#include "wyx/3d/mrm/packed_vertex_buffer.h"
#include "wyx/3d/mrm/progressive_geom.h"

#include <vector>

namespace KV3D
{

/// The compact geometry of a character's part: always skinned, with packed vertices of position, normal and one pair of
/// texture coordinates. On a skeleton it is only ever drawn in a group.
class CMeshMRMSkinnedGeom : public CProgressiveGeom
{
public:
    KVMISC_CLASS_NAME(CMeshMRMSkinnedGeom)

    /// A description without faces gives a geometry without LODs. Throws as CMRMBuilder and CPackedVertexBuffer do,
    /// with nothing changed.
    void build(const CMesh::CMeshBuildData &m, uint32 numMaxMaterial, const CMRMSettings &settings);

    /// Reading checks every index. Writing a skin that was bound to a skeleton throws EStream.
    void serial(IStream &stream) override;

    const CPackedVertexBuffer &getPackedVertexBuffer() const { return _VBufferFinal; }
    /// These three give unpacked copies.
    void getVertexBuffer(CVertexBuffer &vertices) const;
    void getSkinWeights(std::vector<CMesh::CSkinWeight> &skinWeights) const;
    static void getLodTriangles(const CLod &lod, uint32 pass, CIndexBuffer &triangles);

    bool isSkinned() const override { return true; }
    uint32 getNumVertices() const override { return _VBufferFinal.getNumVertices(); }
    CVector getBindPosition(uint32 vertex) const override { return _VBufferFinal.unpackVertex(vertex).Pos; }
    CMesh::CSkinWeight getSkinWeight(uint32 vertex) const override { return _VBufferFinal.unpackSkinWeight(vertex); }
    bool supportsSkinGrouping() const override { return true; }

    void initInstance(CMeshBaseInstance * /*instance*/) override {}
    /// Shows the bind pose, which it unpacks at every call.
    void render(IDriver *drv, CTransformShape *trans, float polygonCount, uint32 drawFlags, float globalAlpha) override;
    void renderSkin(CTransformShape * /*trans*/, float /*level*/) override {}
    void profileSceneRender(CRenderTrav *renderTrav, CTransformShape *trans, float polygonCount,
                            uint32 drawFlags) override;

private:
    void setMatrixId(uint32 vertex, uint32 slot, uint32 matrixId) override;
    uint32 getMaxMatrixId() const override { return CPackedVertexBuffer::MaxMatrixId; }
    std::vector<CRawSkinVertex> getRawSkinVertices() const override;
    CShadowDrawing &getShadowDrawing() const override;

    void compileRunTime();

    CPackedVertexBuffer _VBufferFinal;
};

} // namespace KV3D
