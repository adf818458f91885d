#pragma once

#include "wyx/3d/animation/animated_material.h"
#include "wyx/3d/animation/animated_morph.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/scene/transform_shape.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace KV3D
{

class CMeshBase;

/// The files to load in the background for one material, by stage.
struct CAsyncTextureSlot
{
    static constexpr uint32 NoTexture = ~uint32{0};

    std::array<std::string, IDRV_MAT_MAXTEXTURES> FileNames;
    /// Those of the texture manager.
    std::array<uint32, IDRV_MAT_MAXTEXTURES> TextureIds{NoTexture, NoTexture, NoTexture, NoTexture};
    std::array<bool, IDRV_MAT_MAXTEXTURES> IsFileTexture{};
};

/// What one placed mesh has for itself, whatever its kind: materials, their animation, and blend-shape factors.
class CMeshBaseInstance : public CTransformShape
{
public:
    /// Raised by the animated materials.
    static constexpr uint32 MaterialsTouchBit = ITransformable::AnimValueCount;

    /// Copies of the shape's, in its order. Animators point into the list, so it must keep its size.
    std::vector<CMaterial> Materials;

    CMeshBaseInstance();
    CMeshBaseInstance(const CMeshBaseInstance &) = delete;
    CMeshBaseInstance &operator=(const CMeshBaseInstance &) = delete;
    ~CMeshBaseInstance() override;

    static void registerToScene();

    /// Null without a shape.
    CMeshBase *getMeshBase() const;

    ITrack *getDefaultTrack(uint32 valueId) override;
    void registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix) override;
    void traverseHrc() override;
    void traverseAnimDetail() override;
    /// Only where the shape kept a copy of its geometry; see CSystemGeometry for the results.
    bool fastIntersect(const CVector &origin, const CVector &direction, float &dist2D, float &distZ,
                       bool computeDist2D) override;
    uint32 getNumMaterials() const override { return static_cast<uint32>(Materials.size()); }
    const CMaterial *getMaterial(uint32 index) const override { return &Materials.at(index); }
    CMaterial *getMaterial(uint32 index) override { return &Materials.at(index); }

    /// For progressive meshes. It changes the shape, and so all its instances.
    virtual void setMRMDistances(float /*finest*/, float /*middle*/, float /*coarsest*/) {}

    /// Shows that picture of each texture that has several.
    void selectTextureSet(uint32 id);

    // Light maps and blend shapes. An index out of range leaves `name` as it is.

    uint32 getLightMapCount() const;
    void getLightMapLightName(uint32 index, std::string &name) const;
    /// Finds the scene's animated light for each light map. The scene calls it on a new instance.
    void bindAnimatedLights(const CScene &scene);

    uint32 getBlendShapeCount() const { return static_cast<uint32>(_MorphAnimators.size()); }
    void getBlendShapeNameAt(uint32 index, std::string &name) const;
    /// In percent, for every blend shape of that name.
    void setBlendShapeWeight(const std::string &name, float factor);
    std::span<const CAnimatedMorph> getBlendShapeFactors() const { return _MorphAnimators; }

    // Loading textures in the background. Until they are ready, the materials show a placeholder.

    void enableAsyncTextureMode(bool enable);
    bool getAsyncTextureMode() const { return _AsyncTexturesOn; }
    /// Requests the files of the current texture set; those nearest to `position` load first.
    void startAsyncTextureLoad(const CVector &position);
    /// The first call to answer true puts the loaded textures on the materials.
    bool areAsyncTexturesReady();
    /// Set when another texture set is selected, for the user to start a load and clear it.
    bool areAsyncTexturesDirty() const { return _AsyncTexturesDirty; }
    void setAsyncTexturesDirty(bool dirty) { _AsyncTexturesDirty = dirty; }
    /// The texture manager chooses levels of detail from it.
    void setAsyncTexturesDistance(float distance) { _AsyncTexturesDistance = distance; }
    float getAsyncTexturesDistance() const { return _AsyncTexturesDistance; }
    /// The manager's identifier of a requested texture, or -1.
    sint32 getAsyncTextureSlotId(uint32 material, uint32 stage) const;

protected:
    /// A derived destructor calls it, while the skeleton can still reach the overrides that release its bones.
    void leaveSkeleton();
    /// Counts the skin among the users of these bones of its skeleton, and later takes back just what it counted:
    /// the shape may have been given other bones since.
    void countSkinBones(std::span<const sint32> bones);
    void uncountSkinBones();

private:
    friend class CAsyncTextureManager;
    friend class CMeshBase;
    friend class CMeshGeom;
    friend class CMeshVPWindTree;

    /// Some shaders fill the stages after the first themselves.
    static uint32 countOwnTextureStages(const CMaterial &material);

    void showTexture(uint32 material, uint32 stage, const CCountedPtr<ITexture> &texture);
    void playAutomaticAnimation();
    void updateLightMapFactors();
    void showPlaceholderTextures();
    void showOwnTextures();
    void releaseLoadingTextures();

    /// In the skeleton that the skin follows.
    std::vector<sint32> _CountedSkinBones;
    std::vector<CAnimatedMaterial> _MaterialAnimators;
    std::vector<CAnimatedMorph> _MorphAnimators;
    /// For each light map of the shape, the scene's animated light or -1.
    std::vector<sint32> _LightGroupIndices;

    std::vector<CAsyncTextureSlot> _AsyncTextureSlots;
    /// The slots as they were at the last request.
    std::vector<CAsyncTextureSlot> _LoadingTextureSlots;
    /// Kept by the texture manager.
    sint32 _AsyncTextureToLoadRefCount = 0;
    bool _AsyncTexturesDirty = false;
    bool _AsyncTexturesOn = false;
    bool _AsyncTexturesReady = true;
    float _AsyncTexturesDistance = 0;

    /// From 0 to 1, so that the trees of one shape do not sway in step.
    float _WindTreePhase = 0;
    bool _WindTreeFallbackDone = false;
};

} // namespace KV3D
