#pragma once

#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/mesh/mesh_geom_interface.h"
#include "wyx/3d/mesh/raw_skin_vertex.h"
#include "wyx/3d/mesh/shadow_skin.h"
#include "wyx/3d/mrm/bone_palette.h"
#include "wyx/3d/mrm/level_detail_curve.h"
#include "wyx/3d/mrm/mrm_lod.h"
#include "wyx/3d/mrm/mrm_settings.h"

#include <span>
#include <string>
#include <vector>

namespace KVMISC
{
class CHTimer;
}

namespace KV3D
{

class CProgressiveMeshInstance;
class CRawSkinCache;
struct CMRMBuildData;
struct CSkinSpecularPass;

/// All of a progressive geometry that does not depend on how its vertices are stored: the chain of LODs, the choice
/// among them, the bones and the shadow skin. See CMeshMRMGeom and CMeshMRMSkinnedGeom.
///
/// Drawing writes into the shared vertices, so all instances are drawn by one thread.
class CProgressiveGeom : public IMeshGeom
{
public:
    using CLod = CMRMLod;
    using CRdrPass = CMRMRdrPass;
    using CVertexRun = CMRMVertexRun;

    /// A skin is drawn in a group only with fewer vertices than this.
    static constexpr uint32 KV3D_MESH_SKIN_MANAGER_MAXVERTICES = 5000;
    static constexpr uint32 MaxGroupedShadowVertices = 3000;

    // Content

    /// Coarsest first. Those from `getLoadedLodCount` on are empty.
    const std::vector<CLod> &getLods() const { return _Lods; }
    uint32 getNumLods() const { return static_cast<uint32>(_Lods.size()); }
    uint32 getLoadedLodCount() const { return _LoadedLodCount; }
    const std::vector<CMRMGeomorph> &getGeomorphs(uint32 lod) const { return _Lods.at(lod).Geomorphs; }
    uint32 getRdrPassCount(uint32 lod) const { return static_cast<uint32>(_Lods.at(lod).RdrPasses.size()); }
    uint32 getRdrPassMaterial(uint32 lod, uint32 pass) const { return _Lods.at(lod).RdrPasses.at(pass).MaterialIndex; }
    const CIndexBuffer &getRdrPassPrimitiveBlock(uint32 lod, uint32 pass) const
    {
        return _Lods.at(lod).RdrPasses.at(pass).PBlock;
    }
    /// `remap` gives the new index of each material.
    void applyMaterialRemap(const std::vector<sint32> &remap);

    const KVMISC::CAxisBoxExt &getBoundingBox() const override { return _BBox; }
    bool hasMaterialsBelow(uint32 materialCount) const override;
    bool clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix) override;

    // Level of detail

    const CLevelDetailCurve &getLevelDetail() const { return _LevelDetail; }
    float getNumTrianglesAt(float distance) const override { return _LevelDetail.trianglesAtDistance(distance); }
    /// Ignored unless 0 <= finest < middle < coarsest, all finite.
    void changeDistances(float finest, float middle, float coarsest);
    /// The LOD for a level from 0 to 1. `alphaLod` runs from 0, where the LOD looks like the one below, to 1.
    /// At least one LOD must be loaded.
    uint32 selectLod(float level, float &alphaLod) const;

    // The skin. Matrix ids index the bone names, until the first binding turns them into bones of the skeleton.

    virtual bool isSkinned() const = 0;
    virtual uint32 getNumVertices() const = 0;
    /// These two are for a skinned geometry.
    virtual CVector getBindPosition(uint32 vertex) const = 0;
    virtual CMesh::CSkinWeight getSkinWeight(uint32 vertex) const = 0;
    const std::vector<std::string> &getBonesNames() const { return _BonesNames; }

    /// Looks the bones up in the skeleton. The first one fixes them for good.
    /// Throws Exception, with nothing changed, for a bone id that the vertices cannot hold.
    void computeBonesId(CSkeletonModel *skeleton);
    /// Counts the skin among the users of its bones and their ancestors, or takes it off.
    void updateSkeletonUsage(CSkeletonModel *skeleton, bool increment) const;
    /// For each skin bone: its id in the skeleton or -1, and the sphere around its vertices in its own frame.
    const std::vector<sint32> &getSkinBoneUsage() const { return _BoneIds; }
    /// The bones in use and all their ancestors, once bound.
    const std::vector<sint32> &getSkinBonesAndAncestors() const { return _BoneIdsExtended; }
    const std::vector<KVMISC::CBoundSphere> &getSkinBoneSphere() const { return _BoneSpheres; }
    /// The box around the vertices that a bone of the skeleton moves, in its frame. False when there is none.
    bool getSkinBoneBBox(const CSkeletonModel *skeleton, KVMISC::CAxisBox &box, uint32 boneId) const;

    // Drawing in a group with the skeleton's other skins: the vertices of all first, then the triangles of each, then
    // the specular passes that those left out.

    virtual bool supportsSkinGrouping() const = 0;
    /// Returns the number of vertices written, or -1 with none written when they would not fit.
    sint32 renderSkinGroupGeom(CProgressiveMeshInstance *mi, float level, uint32 remainingVertices,
                               CRawSkinVertex *dest);
    void renderSkinGroupPrimitives(CProgressiveMeshInstance *mi, uint32 baseVertex,
                                   std::vector<CSkinSpecularPass> &specularPasses, uint32 skinIndex);
    void renderSkinGroupSpecularRdrPass(CProgressiveMeshInstance *mi, uint32 pass);

    // The shadow skin

    const CShadowSkinMesh &getShadowSkin() const { return _ShadowSkin; }
    void setShadowSkin(const std::vector<CShadowSkinVertex> &vertices, const std::vector<uint32> &triangles);
    uint32 getNumShadowSkinVertices() const { return static_cast<uint32>(_ShadowSkin.Vertices.size()); }
    bool supportsShadowSkinGrouping() const { return _ShadowSkinGroupingSupported; }

    /// Returns the number of positions written, or -1 with none written when they would not fit.
    sint32 renderShadowSkinGeom(CProgressiveMeshInstance *mi, uint32 remainingVertices, CVector *dest);
    void renderShadowSkinPrimitives(CMaterial &castMaterial, IDriver *drv, uint32 baseVertex);
    /// Tests the shadow skin. See CSystemGeometry for the results.
    bool intersectSkinRay(const CProgressiveMeshInstance *mi, const CMatrix &toRaySpace, float &dist2D, float &distZ,
                          bool computeDist2D) const;

protected:
    /// What all the geometries of one class draw their shadows with.
    struct CShadowDrawing
    {
        KVMISC::CHTimer &Timer;
        CIndexBuffer ShiftedTriangles;
    };

    CProgressiveGeom() = default;

    // What depends on how the vertices are stored.

    virtual void setMatrixId(uint32 vertex, uint32 slot, uint32 matrixId) = 0;
    virtual uint32 getMaxMatrixId() const = 0;
    /// All vertices, in the bind pose. For a geometry that supports skin grouping.
    virtual std::vector<CRawSkinVertex> getRawSkinVertices() const = 0;
    virtual void morphRawSkin(CRawSkinCache & /*cache*/, CProgressiveMeshInstance & /*instance*/) const {}
    virtual CShadowDrawing &getShadowDrawing() const = 0;

    // Building and reading

    /// Takes the LODs out of `built`, once the vertices are stored. Forgets the bones and the shadow skin.
    void takeLods(const CMesh::CMeshBuildData &mesh, CMRMBuildData &built);
    void clearLods();
    /// For a class that has just read its bone names. `bound` says that its matrix ids are bones of a skeleton.
    void resetBoneIds(bool bound);
    void rebuildBoneIdsFromWeights();
    /// Brings a LOD that was read after the binding into line with the vertices.
    void remapLodBones(CLod &lod) const;
    /// Derives what is not stored, and makes instances drop what they have cached.
    void compileRunTime();

    /// Throws EStream when matrix ids no longer go by the bone names.
    void checkUnbound(const IStream &stream) const;
    /// These throw EInvalidDataStream.
    void checkLod(const IStream &stream, const CLod &lod) const;
    void checkSkinWeights(const IStream &stream, uint32 first, uint32 end) const;
    void checkShadowSkin(const IStream &stream) const;

    // Drawing

    /// Null when that LOD has nothing to draw.
    CLod *selectDrawnLod(float level, float &alphaLod);
    /// The passes that the flags select. `program` is one that has begun, or null.
    static void renderPasses(IDriver &driver, CMeshBaseInstance &instance, CLod &lod, uint32 drawFlags,
                             float globalAlpha, IMeshVertexProgram *program, CVertexBuffer &vertices);
    void profilePasses(CTransformShape *trans, float polygonCount, uint32 drawFlags, uint32 vertexFormat, bool inRam);

    std::vector<CLod> _Lods;
    uint32 _LoadedLodCount = 0;
    KVMISC::CAxisBoxExt _BBox;
    CLevelDetailCurve _LevelDetail;
    std::vector<std::string> _BonesNames;
    CShadowSkinMesh _ShadowSkin;
    CBonePalette _Palette;

private:
    void nameBones(const std::vector<std::string> &buildNames);
    /// The vertices before this one are geomorph targets, whose skin means nothing.
    uint32 getFirstSkinVertex() const;
    void remapBones(CSkeletonModel &skeleton);
    void computeBoneSpheres(const CSkeletonModel &skeleton);
    bool namesItsBones() const { return isSkinned() && (!_BoneIdComputed || !_BoneRemap.empty()); }

    CRawSkinCache &updateRawSkinNormal(CProgressiveMeshInstance &instance, uint32 lod) const;
    static void updateShiftedTriangleCache(CProgressiveMeshInstance &instance, uint32 baseVertex);
    void updateShadowSkinGrouping();

    bool _PreciseClipping = false;
    bool _ShadowSkinGroupingSupported = false;
    /// What instances check their caches against. No two builds or loads in the process share one.
    uint32 _MeshDataVersion = 0;

    bool _BoneIdComputed = false;
    std::vector<sint32> _BoneIds;
    /// The same with 0 for a missing bone. Empty in files that never named their bones.
    std::vector<uint32> _BoneRemap;
    std::vector<KVMISC::CBoundSphere> _BoneSpheres;
    bool _ExtendedBoneIdComputed = false;
    /// The bones in use and all their ancestors, in increasing order.
    std::vector<sint32> _BoneIdsExtended;
};

} // namespace KV3D
