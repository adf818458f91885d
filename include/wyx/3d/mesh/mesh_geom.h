#pragma once

#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/mesh/mesh_geom_interface.h"
#include "wyx/3d/mesh/shadow_skin.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace KV3D
{

/// Triangles that share one palette of bones. A geometry that is not skinned has one block, without bones.
struct CMatrixBlock
{
    static constexpr uint32 MaxModelMatrix = 16;

    /// Indices into the skin's bone names, until the first binding turns them into bones of the skeleton.
    std::array<uint32, MaxModelMatrix> MatrixId{};
    uint32 NumMatrix = 0;
    /// By increasing material.
    std::vector<CMesh::CRdrPass> RdrPass;
    /// Of a skin: the vertices that this block is the first to use, and so moves. Not stored.
    std::vector<uint32> SkinnedVertices;

    std::span<uint32> getPalette() { return std::span(MatrixId).first(NumMatrix); }
    std::span<const uint32> getPalette() const { return std::span(MatrixId).first(NumMatrix); }
};

/// The geometry of a plain mesh: one vertex buffer, and its triangles by matrix block and by material.
/// Morphing and skinning write into that buffer, so all instances are drawn by one thread.
class CMeshGeom : public IMeshGeom
{
public:
    KVMISC_CLASS_NAME(CMeshGeom)

    /// Corners of one vertex that agree in every value become one vertex, numbered in order of first use.
    /// Writes `m.CornerLinks`, and points the unused entries of its skin weights at their first bone.
    /// Throws Exception, with nothing changed, for a face or a blend shape out of range.
    void build(CMesh::CMeshBuildData &m, uint32 numMaxMaterial);
    /// `remap` gives the new index of each material.
    void applyMaterialRemap(const std::vector<sint32> &remap);
    /// Throws Exception for a shape that does not fit the vertices.
    void setBlendShapes(const std::vector<CMorphTarget> &blendShapes);

    /// Reading checks every index. Writing a skin that was bound to a skeleton throws EStream: its bones no longer
    /// go by their names.
    void serial(IStream &stream) override;

    // Content

    CVertexBuffer &getVertexBuffer() { return _VBuffer; }
    const CVertexBuffer &getVertexBuffer() const { return _VBuffer; }
    const std::vector<CMatrixBlock> &getMatrixBlocks() const { return _MatrixBlocks; }
    uint32 getNbMatrixBlock() const { return static_cast<uint32>(_MatrixBlocks.size()); }
    uint32 getNumRdrPass(uint32 block) const { return static_cast<uint32>(_MatrixBlocks.at(block).RdrPass.size()); }
    const CIndexBuffer &getRdrPassPrimitiveBlock(uint32 block, uint32 pass) const
    {
        return getPass(block, pass).PBlock;
    }
    uint32 getRdrPassMaterial(uint32 block, uint32 pass) const { return getPass(block, pass).MaterialIndex; }

    /// Calls `visit` with each CMesh::CRdrPass of each block, in order.
    template <class TVisitor>
    void forEachPass(TVisitor &&visit) const
    {
        for (const CMatrixBlock &block : _MatrixBlocks)
            for (const CMesh::CRdrPass &pass : block.RdrPass)
                visit(pass);
    }

    /// These three answer false when the data lives only in a driver.
    bool retrieveVertices(std::vector<CVector> &vertices) const;
    bool retrieveTriangles(std::vector<uint32> &indices) const;
    /// Leaves `copy` empty on failure.
    bool retrieveGeometry(CSystemGeometry &copy) const;

    const KVMISC::CAxisBoxExt &getBoundingBox() const override { return _BBox; }
    float getNumTrianglesAt(float distance) const override;
    bool hasMaterialsBelow(uint32 materialCount) const override;
    bool hasMeshVertexProgram() const override { return _MeshVertexProgram != nullptr; }

    // Drawing

    void initInstance(CMeshBaseInstance *instance) override;
    bool clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix) override;
    void render(IDriver *drv, CTransformShape *trans, float polygonCount, uint32 drawFlags, float globalAlpha) override;
    void renderSkin(CTransformShape *trans, float alphaMRM) override;
    /// Blends the shapes into the shared vertices with one instance's factors; nothing for a geometry without any.
    void applyBlendShapes(CMeshMorpher::TFactors factors);
    /// Every pass with one material, in the bind pose; no morphing, skinning or vertex program.
    void renderSimpleWithMaterial(IDriver *drv, const CMatrix &worldMatrix, CMaterial &material);
    void profileSceneRender(CRenderTrav *renderTrav, CTransformShape *trans, float polygonCount,
                            uint32 drawFlags) override;

    bool supportsBlockRendering() const override { return _SupportMBRFlags != 0; }
    bool isBlockSortedPerMaterial() const override { return (_SupportMBRFlags & MBRPerMaterial) != 0; }
    uint32 getBlockPassCount() const override { return getNumRdrPass(0); }
    uint32 getBlockPassCountForInstance(CTransformShape * /*trans*/) const override { return getNumRdrPass(0); }
    void beginMesh(CBlockRenderContext &context) override;
    void activateBlockInstance(CBlockRenderContext &context, CTransformShape *trans, float polygonCount,
                               void *vertexDest) override;
    void renderBlockPass(CBlockRenderContext &context, CTransformShape *trans, float polygonCount,
                         uint32 pass) override;
    void finishMesh(CBlockRenderContext &context) override;
    bool getVertexHeapInfo(uint32 &vertexFormat, uint32 &vertexCount) const override;
    void computeMeshVBHeap(void *dest, uint32 firstIndex) override;

    // Skinning

    bool isSkinned() const { return _Skinned; }
    /// A bone that two blocks use is named twice.
    const std::vector<std::string> &getBonesNames() const { return _BonesNames; }
    const CShadowSkinMesh &getShadowSkin() const { return _ShadowSkin; }

    /// Looks the bones up in the skeleton. The first one fixes them for good.
    void computeBonesId(CSkeletonModel *skeleton);
    /// Counts the skin among the users of its bones and their ancestors, or takes it off.
    void updateSkeletonUsage(CSkeletonModel *skeleton, bool increment) const;
    /// For each skin bone: its id in the skeleton or -1, and the sphere around its vertices in its own frame.
    const std::vector<sint32> &getSkinBoneUsage() const { return _BoneIds; }
    /// The bones in use and all their ancestors, once bound.
    const std::vector<sint32> &getSkinBonesAndAncestors() const { return _BoneIdsExtended; }
    const std::vector<KVMISC::CBoundSphere> &getSkinBoneSphere() const { return _BoneSpheres; }

    /// Writes the posed vertices into the buffer. Normals are not normalised again.
    void applySkin(const CSkeletonModel &skeleton);
    /// See CSystemGeometry for the results.
    bool intersectSkinRay(const CMeshBaseInstance *instance, const CMatrix &toRaySpace, float &dist2D, float &distZ,
                          bool computeDist2D) const;

private:
    static constexpr uint8 MBRSupported = 1;
    static constexpr uint8 MBRPerMaterial = 2;
    static constexpr uint8 MBRCurrentUseVP = 4;

    const CMesh::CRdrPass &getPass(uint32 block, uint32 pass) const { return _MatrixBlocks.at(block).RdrPass.at(pass); }

    template <class TVisitor>
    void forEachMutablePass(TVisitor &&visit)
    {
        for (CMatrixBlock &block : _MatrixBlocks)
            for (CMesh::CRdrPass &pass : block.RdrPass)
                visit(pass);
    }

    bool hasBlendShapes() const { return !_MeshMorpher.BlendShapes.empty(); }
    bool usesTangentSpace() const { return _MeshVertexProgram && _MeshVertexProgram->usesTangentSpace(); }

    void nameBones(const std::vector<std::string> &buildNames);
    void optimizeTriangleOrder();
    void compileRunTime();
    void restoreUnanimatedVertices();

    void serialMatrixBlocks(IStream &stream);
    void checkStoredIndices(const IStream &stream) const;
    void checkStoredSkin(const IStream &stream) const;

    bool beginVertexProgram(IDriver *drv, CMeshBaseInstance &instance);
    void fallBackOnFixedLighting(CMeshBaseInstance &instance) const;
    void renderPasses(IDriver *drv, CMeshBaseInstance &instance, bool useProgram, uint32 drawFlags, float globalAlpha);
    bool isBlockUsingProgram() const { return (_SupportMBRFlags & MBRCurrentUseVP) != 0; }

    void bkupOriginalSkinVertices();
    void restoreOriginalSkinVertices();
    void listSkinnedVertices();
    void buildShadowSkin();
    void rebuildBoneIdsFromMatrixBlocks();
    void remapBones(CSkeletonModel &skeleton);

    CVertexBuffer _VBuffer;
    std::vector<CMatrixBlock> _MatrixBlocks;
    KVMISC::CAxisBoxExt _BBox;
    bool _PreciseClipping = false;
    uint8 _SupportMBRFlags = 0;
    CCountedPtr<IMeshVertexProgram> _MeshVertexProgram;

    CMeshMorpher _MeshMorpher;
    /// The vertices before any blend shape; empty until the first is applied.
    CVertexBuffer _VBufferOriginal;

    bool _Skinned = false;
    /// `_VBuffer` holds the bind pose, which the three arrays keep meanwhile.
    bool _BindPoseRestored = true;
    std::vector<CVector> _OriginalSkinVertices;
    std::vector<CVector> _OriginalSkinNormals;
    std::vector<CVector> _OriginalTGSpace;
    CShadowSkinMesh _ShadowSkin;

    std::vector<std::string> _BonesNames;
    bool _BoneIdComputed = false;
    std::vector<sint32> _BoneIds;
    std::vector<KVMISC::CBoundSphere> _BoneSpheres;
    bool _ExtendedBoneIdComputed = false;
    /// The bones in use and all their ancestors, in increasing order.
    std::vector<sint32> _BoneIdsExtended;
};

} // namespace KV3D
