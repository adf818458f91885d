#pragma once

#include "wyx/3d/mrm/progressive_geom.h"

#include <span>
#include <vector>

namespace KV3D
{

/// The geometry of a progressive mesh with vertices of any format: rigid or skinned, with or without blend shapes.
/// Its record can be read one LOD at a time.
class CMeshMRMGeom : public CProgressiveGeom
{
public:
    KVMISC_CLASS_NAME(CMeshMRMGeom)

    /// A description without faces gives a geometry without LODs. Throws as CMRMBuilder does, with nothing changed.
    void build(const CMesh::CMeshBuildData &m, std::span<const CMesh::CMeshBuildData *const> blendShapes,
               uint32 numMaxMaterial, const CMRMSettings &settings);

    // Content

    /// Shared by all LODs. The first vertices are geomorph targets, which hold nothing of use until they are drawn.
    CVertexBuffer &getVertexBuffer() { return _VBufferFinal; }
    const CVertexBuffer &getVertexBuffer() const { return _VBufferFinal; }
    const std::vector<CMesh::CSkinWeight> &getSkinWeights() const { return _SkinWeights; }
    const std::vector<CMorphTarget> &getBlendShapes() const { return _MeshMorpher.BlendShapes; }

    /// One LOD as plain triangles, with every geomorph at its coarser end. False, and the outputs of no use, for a LOD
    /// that is missing or empty, or whose data lives only in a driver.
    bool buildGeometryForLod(uint32 lod, std::vector<CVector> &vertices, std::vector<uint32> &triangles) const;
    /// The same for the finest LOD that is loaded. Leaves `copy` empty on failure.
    bool retrieveGeometry(CSystemGeometry &copy) const;

    bool isSkinned() const override { return _Skinned; }
    uint32 getNumVertices() const override { return _VBufferFinal.getNumVertices(); }
    CVector getBindPosition(uint32 vertex) const override;
    CMesh::CSkinWeight getSkinWeight(uint32 vertex) const override { return _SkinWeights[vertex]; }
    bool supportsSkinGrouping() const override { return _SkinGroupingSupported; }
    bool hasMeshVertexProgram() const override { return _MeshVertexProgram != nullptr; }

    // Files. The stream must be able to seek. Reading checks every index.

    void serial(IStream &stream) override;
    /// Throws EStream for a geometry that is partly loaded, or whose skin was bound to a skeleton.
    void save(IStream &stream);
    void load(IStream &stream);

    /// Reads the header and the coarsest LOD; of records before version 4, all LODs.
    void loadFirstLod(IStream &stream);
    /// From the stream that `loadFirstLod` was given. Does nothing once all are loaded.
    void loadNextLod(IStream &stream);
    /// Keeps the coarsest.
    void unloadNextLod();

    // Drawing

    void initInstance(CMeshBaseInstance *instance) override;
    void render(IDriver *drv, CTransformShape *trans, float polygonCount, uint32 drawFlags, float globalAlpha) override;
    void renderSkin(CTransformShape *trans, float level) override;
    void profileSceneRender(CRenderTrav *renderTrav, CTransformShape *trans, float polygonCount,
                            uint32 drawFlags) override;

    /// Fills the geomorph targets: as `From` at `alphaLod` 1 and as `To` at 0.
    void applyGeomorph(std::span<const CMRMGeomorph> geomorphs, float alphaLod);
    /// The same into other vertices of the buffer's layout, or with null into the buffer.
    void applyGeomorphWithVBHardPtr(std::span<const CMRMGeomorph> geomorphs, float alphaLod, uint8 *dest);
    /// Writes the posed vertices of a LOD into the buffer, with their normals and tangents where they have them.
    void applySkin(const CLod &lod, const CSkeletonModel &skeleton);

    uint32 getBlockPassCountForInstance(CTransformShape *trans) const override;
    void beginMesh(CBlockRenderContext &context) override;
    void activateBlockInstance(CBlockRenderContext &context, CTransformShape *trans, float polygonCount,
                               void *vertexDest) override;
    void renderBlockPass(CBlockRenderContext &context, CTransformShape *trans, float polygonCount,
                         uint32 pass) override;
    void finishMesh(CBlockRenderContext &context) override;
    bool getVertexHeapInfo(uint32 &vertexFormat, uint32 &vertexCount) const override;
    void computeMeshVBHeap(void *dest, uint32 firstIndex) override;
    bool needsInstanceVertexFill() const override { return true; }

private:
    /// Where a LOD lies in the file, and the vertices that are stored with it.
    struct CLodInfo
    {
        uint32 FirstWedge = 0;
        uint32 EndWedge = 0;
        sint64 LodOffset = 0;

        void serial(IStream &stream);
    };

    void setMatrixId(uint32 vertex, uint32 slot, uint32 matrixId) override;
    uint32 getMaxMatrixId() const override;
    std::vector<CRawSkinVertex> getRawSkinVertices() const override;
    void morphRawSkin(CRawSkinCache &cache, CProgressiveMeshInstance &instance) const override;
    CShadowDrawing &getShadowDrawing() const override;

    bool hasBlendShapes() const { return !_MeshMorpher.BlendShapes.empty(); }
    /// The vertices as built or loaded, without any instance's blend shapes or pose.
    const CVertexBuffer &getUnanimatedVertices() const;
    bool usesTangentSpace() const { return _MeshVertexProgram && _MeshVertexProgram->usesTangentSpace(); }
    bool hasRawSkinLayout() const;
    void compileRunTime();

    /// Returns the record's version.
    uint32 loadHeader(IStream &stream);
    void serialHeader(IStream &stream, uint32 version);
    void checkHeader(const IStream &stream) const;
    void loadLods(IStream &stream, uint32 version, uint32 count);
    void loadLod(IStream &stream);
    void serialLodVertexData(IStream &stream, uint32 first, uint32 end);

    void applyBlendShapes(CMeshMorpher::TFactors factors);
    void renderLod(IDriver *drv, CMeshBaseInstance &instance, CLod &lod, const CMatrix &modelMatrix, uint32 drawFlags,
                   float globalAlpha);

    void clearAnimatedVertices();
    void bkupOriginalSkinVerticesSubset(uint32 first, uint32 end);
    void restoreOriginalSkinVertices();
    void restoreOriginalSkinPart(CLod &lod);
    void restoreUnanimatedVertices();

    CVertexBuffer _VBufferFinal;
    std::vector<CLodInfo> _LodInfos;
    CCountedPtr<IMeshVertexProgram> _MeshVertexProgram;

    CMeshMorpher _MeshMorpher;
    /// The vertices before any blend shape; empty until the first is applied.
    CVertexBuffer _VBufferOriginal;

    bool _Skinned = false;
    bool _SkinGroupingSupported = false;
    std::vector<CMesh::CSkinWeight> _SkinWeights;
    /// The bind pose. The last two are empty for vertices that lack the value.
    std::vector<CVector> _OriginalSkinVertices;
    std::vector<CVector> _OriginalSkinNormals;
    std::vector<CVector> _OriginalTGSpace;

    bool _MeshBlockRenderingSupported = false;
    bool _BlockSavedRenderFlag = false;
    uint32 _BlockRenderLod = 0;
};

} // namespace KV3D
