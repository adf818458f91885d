#pragma once

#include "wyx/3d/character_lod/lod_character_instance.h"
#include "wyx/3d/mrm/level_detail_curve.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/skeleton/bone.h"
#include "wyx/3d/skeleton/skeleton_spawn_script.h"

#include <list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace KV3D
{

/// An animated skeleton in a scene, with the skins that follow its bones and the objects stuck to them.
///
/// Only the bones that something uses are evaluated, and fewer of them with distance. A bound skin leaves the scene's
/// graphs: the skeleton animates, lights and draws it. Far away the whole may give way to a character LOD.
class CSkeletonModel final : public CTransformShape
{
public:
    enum TAnimValues : uint32
    {
        /// Raised by the bones and the spawn script.
        SkeletonOwnerBit = ITransformable::AnimValueCount,
        SpawnScriptValue,
        SkeletonValueCount
    };

    enum TBoneUsage
    {
        /// By a skin: the bone stops at its level of detail.
        UsageNormal,
        /// At any distance.
        UsageForced,
        /// Also while the character LOD is shown.
        UsageCLodForced
    };

    /// In the order of the shape's descriptions.
    std::vector<CBone> Bones;

    CSkeletonModel();
    CSkeletonModel(const CSkeletonModel &) = delete;
    ~CSkeletonModel() override;

    static void registerToScene();

    // Skins and stuck objects. Each first leaves the skeleton that it was on.

    /// False, with nothing changed, for a model that cannot be a skin; false also, with a warning, for one that
    /// cannot follow this skeleton's bones, which is then free of any skeleton; false, with an assertion, for one that
    /// this skeleton hangs below.
    bool bindSkin(CTransform *mi);
    void stickObject(CTransform *mi, uint32 boneId) { stickObjectEx(mi, boneId, false); }
    /// With `forceCLod` the object stays in sight while the character LOD is shown.
    void stickObjectEx(CTransform *mi, uint32 boneId, bool forceCLod);
    /// Puts the model back under the scene's root. Ignores one that is not on this skeleton.
    void detachSkeletonSon(CTransform *tr);
    const std::vector<CTransform *> &getSkins() const { return _BoundSkins; }
    const std::vector<CTransform *> &getStuckObjects() const { return _StuckObjects; }

    /// For a name that the skeleton lacks: a warning, -1 in `boneIds` and 0 in `remap`.
    void remapSkinBones(const std::vector<std::string> &boneNames, std::vector<sint32> &boneIds,
                        std::vector<uint32> &remap) const;

    /// A skin calls it when its visibility, transparency or animation changes.
    void dirtSkinRenderLists() { _RenderListsDirty = true; }
    void updateSkinRenderLists();

    /// Overrides the distances of the skins' levels of detail. Ignored unless 0 <= finest < middle < coarsest, all
    /// finite.
    void changeMRMDistanceSetup(float finest, float middle, float coarsest);
    void resetDefaultMRMDistanceSetup();

    // Bones

    /// -1 for an unknown name, and on a model made without a skeleton shape, which has no bone.
    sint32 getBoneIdByName(const std::string &name) const { return Shape ? getSkeletonShape().findBoneId(name) : -1; }

    void incBoneUsage(uint32 boneId, TBoneUsage usage);
    void decBoneUsage(uint32 boneId, TBoneUsage usage);
    void incForcedBoneAndParents(uint32 boneId, bool forceCLod);
    void decForcedBoneAndParents(uint32 boneId, bool forceCLod);
    /// `boneUsage` has one entry a bone.
    void flagBoneAndParents(uint32 boneId, std::vector<bool> &boneUsage) const;

    /// In the last frame.
    bool isBoneComputed(uint32 boneId) const;
    /// That of the bone, or of its nearest ancestor that is evaluated; the identity for an unknown bone.
    const CMatrix &getActiveSkinMatrix(uint32 boneId) const;

    /// Evaluates one bone now, through every skeleton that this one hangs from. False for an unknown bone.
    bool forceComputeBone(uint32 boneId);
    /// From their present values.
    void computeAllBones(const CMatrix &rootMatrix);

    /// The hook is borrowed. An unknown bone is ignored.
    void setBoneEvalHook(uint32 boneId, IBoneEvalHook *hook);
    IBoneEvalHook *getBoneEvalHook(uint32 boneId) const;

    void enableBoneLod(bool on) { _BoneLodEnabled = on; }
    bool isBoneLodEnabled() const { return _BoneLodEnabled; }
    /// The distance over which a bone that is about to stop fades into its father; 0 for none.
    void setLodTransitionDistance(float distance);
    float getLodTransitionDistance() const { return _LodBlendFactor == 0 ? 0 : 1 / _LodBlendFactor; }

    // Boxes, in the world or in the skeleton's space. False leaves `box` as it was.

    /// Around the bones of the last frame.
    bool computeRenderedBBox(KVMISC::CAxisBox &box, bool inWorld = false) const;
    bool computeRenderedBBoxWithSkinSpheres(KVMISC::CAxisBox &box, bool inWorld = true);
    void getWorldSkinSpheres(std::vector<KVMISC::CBoundSphere> &spheres) const;
    /// Evaluates the animation now, and gives the box of the bones in use, in the skeleton's space.
    bool computeCurrentBBox(KVMISC::CAxisBox &box, bool allBones = false);

    // The frame in which "objw" lines of the spawn script place their objects.

    void setSpawnWorldPos(const CVector &position) { _SpawnWorldPos = position; }
    /// The frame's y axis, which needs no unit length. A null direction stands for +y.
    void setSpawnWorldDir(const CVector &direction) { _SpawnWorldDir = direction; }
    /// A rotation whose y axis is the direction and whose z axis is as near to up as it can be.
    CMatrix getWorldSpawnMatrix() const;

    // Character LOD

    /// A shape id of the scene's CLodCharacterManager, or -1. Ignored while the scene has no manager.
    void setLodCharacterShape(sint32 shapeId);
    sint32 getLodCharacterShape() const { return static_cast<sint32>(_CLodInstance.ShapeId); }
    void setLodCharacterAnimId(uint32 animId) { _CLodInstance.AnimId = animId; }
    void setLodCharacterAnimTime(double time) { _CLodInstance.AnimTime = time; }
    void setLodCharacterWrapMode(bool wrap) { _CLodInstance.WrapMode = wrap; }
    /// 0 for never.
    void setLodCharacterDistance(float distance);
    float getLodCharacterDistance() const { return _CLodDistance; }

    /// The distance to the camera over that one; 0 for a skeleton that is unseen or has no character LOD.
    float computeDisplayLodCharacterPriority() const;
    void setDisplayLodCharacterFlag(bool display);
    bool isDisplayedAsLodCharacter() const { return _DisplayCLod; }

    /// Paints the character LOD from the skins' textures, which must be loading in the background.
    void computeLodTexture();

    // The model

    IAnimatedValue *getValue(uint32 valueId) override;
    const char *getValueName(uint32 valueId) const override;
    ITrack *getDefaultTrack(uint32 valueId) override;
    void registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix) override;

    void initModel() override;
    void traverseAnimDetail() override;
    void traverseRender() override;
    float getNumTriangles(float distance) override;
    void getLightingCenterInWorld(CVector &center, float &radius) const override;
    bool fastIntersect(const CVector &origin, const CVector &direction, float &dist2D, float &distZ,
                       bool computeDist2D) override;

    void generateShadowMap(const CVector &lightDirection) override;
    CShadowMap *getShadowMap() override { return _ShadowMap.get(); }
    bool computeWorldAxisBoxForShadow(KVMISC::CAxisBox &box) override;
    void renderIntoSkeletonShadowMap(CSkeletonModel *rootSkeleton, CMaterial &castMaterial) override;

private:
    friend class CSkeletonShape;

    struct CBoneUsageCount
    {
        /// By TBoneUsage.
        std::array<uint32, 3> Users{};
        bool Computed = false;
        uint32 SkinMatrixBone = 0;

        bool isForced() const { return Users[UsageForced] != 0 || Users[UsageCLodForced] != 0; }
    };

    struct CBoneEvalEntry
    {
        CBone *Bone;
        const CBone *FatherBone;
        /// It stops at the next level of detail.
        bool Interpolate;
    };

    void createBones(std::span<CBoneDesc> descriptions);
    const CSkeletonShape &getSkeletonShape() const { return static_cast<const CSkeletonShape &>(*Shape); }
    const CSkeletonModel &getTopSkeleton() const { return _AncestorSkeletonModel ? *_AncestorSkeletonModel : *this; }
    const CBone *getFatherOf(const CBone &bone) const;
    /// The bone, then its ancestors.
    std::vector<uint32> listBoneAndParents(uint32 boneId) const;
    bool checkBoneId(uint32 i) const;

    void selectBoneLod(float distance);
    const CSkeletonShape::CBoneLod *getLodToFadeInto() const;
    void updateBonesToEvaluate();
    void evaluateBones(float distance);
    void forceComputeFrames(uint32 boneId);
    /// The world matrix of the bone, or the skeleton's for an unknown bone.
    const CMatrix &forceComputeBoneAndParents(uint32 boneId);
    KVMISC::CAxisBox computeSkinSpheresBox(bool inWorld) const;

    void gatherLevelDetail(std::span<CTransform *const> skins);
    void gatherSkinSpheres(std::span<CTransform *const> skins);
    void renderSkins();
    void renderSkinList(std::span<CTransform *const> skins, float alpha);
    void intersectSkins(const CMatrix &toRaySpace, float &dist2D, float &distZ, bool computeDist2D) const;

    bool hasLodCharacter() const { return _CLodDistance > 0 && getLodCharacterShape() >= 0; }
    void computeCLodVertexAlphas(const CLodCharacterManager &manager);
    void renderCLod();

    void createShadowMap() override;
    void deleteShadowMap() override;
    void renderShadowSkins(CMaterial &castMaterial);

    std::list<CSkeletonModel *>::iterator _SceneListPos;

    // In the order of their arrival.
    std::vector<CTransform *> _BoundSkins;
    std::vector<CTransform *> _StuckObjects;

    bool _RenderListsDirty = false;
    std::vector<CTransform *> _OpaqueSkinList;
    std::vector<CTransform *> _TransparentSkinList;
    std::vector<CTransform *> _AnimDetailSkinList;
    bool _UseSkinDistanceSetup = true;
    CLevelDetailCurve _SkinLevelDetail;
    /// The shapes' distances that `_SkinLevelDetail` was gathered from.
    uint32 _GatheredDistancesVersion = 0;

    std::vector<CBoneUsageCount> _BoneUsage;
    /// Fathers first.
    std::vector<CBoneEvalEntry> _BonesToEvaluate;
    bool _BoneEvalDirty = false;
    bool _BoneLodEnabled = true;
    uint32 _CurrentBoneLod = 0;
    float _LodBlendFactor = 2;

    bool _DisplayCLod = false;
    float _CLodDistance = 0;
    float _CLodInvDistance = 0;
    CLodCharacterInstance _CLodInstance;
    bool _CLodAlphaDirty = true;

    std::unique_ptr<CShadowMap> _ShadowMap;

    CAnimatedValueNotBlendable<std::string> _SpawnScriptValue;
    CTrackDefaultString _DefaultSpawnScript;
    sint32 _SpawnScriptChannelId = -1;
    CSkeletonSpawnScript _SpawnScript;
    CVector _SpawnWorldPos;
    CVector _SpawnWorldDir = CVector::J;
};

} // namespace KV3D
