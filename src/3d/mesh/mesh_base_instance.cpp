/*
 * Runs the part of a mesh that belongs to one instance: its own materials, the material and morph
 * animators, the light map factors and the bone counts on a skeleton. traverseHrc may advance an
 * automatic animation, and traverseAnimDetail pushes touched material animators and the light
 * factors into the materials. Shared data is read through Shape, so several methods test for it
 * first. bindAnimatedLights must run before the detail traversal of a mesh with light maps,
 * because the factors are looked up with the indices it stores.
 */
#include "wyx/3d/mesh/mesh_base_instance.h"

#include "wyx/3d/animation/animation.h"
#include "wyx/3d/animation/channel_mixer.h"
#include "wyx/3d/mesh/mesh_base.h"
#include "wyx/3d/mesh/skin_bone_usage.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/3d/texture/texture_file.h"

#include <cmath>

namespace KV3D
{

CMeshBaseInstance::CMeshBaseInstance()
{
    // Makes room for the touch bits up to and including MaterialsTouchBit.
    resize(MaterialsTouchBit + 1);
    setStateFlag(IsMeshBaseInstance, true);
}

CMeshBaseInstance::~CMeshBaseInstance()
{
    enableAsyncTextureMode(false);
}

void CMeshBaseInstance::registerToScene()
{
    CScene::registerModel<CMeshBaseInstance>(MeshBaseInstanceId, TransformShapeId);
}

void CMeshBaseInstance::leaveSkeleton()
{
    if (_FatherSkeletonModel)
        _FatherSkeletonModel->detachSkeletonSon(this);
    // detachSkeletonSon is expected to clear the father pointer.
    kvassertAs(!_FatherSkeletonModel, "_FatherSkeletonModel==NULL");
}

// Takes the earlier list back first, so repeated calls do not add up. The span must not view
// _CountedSkinBones, which is cleared before the span is read. Without a skeleton nothing is
// counted and the list stays empty.
void CMeshBaseInstance::countSkinBones(std::span<const sint32> bones)
{
    uncountSkinBones();
    if (CSkeletonModel *skeleton = getFatherSkeletonModel())
    {
        _CountedSkinBones.assign(bones.begin(), bones.end());
        changeBoneUsage(*skeleton, _CountedSkinBones, true);
    }
}

// Has to run while the instance is still on the skeleton where it counted. After that the list is
// cleared without lowering the counts there.
void CMeshBaseInstance::uncountSkinBones()
{
    if (CSkeletonModel *skeleton = getFatherSkeletonModel())
        changeBoneUsage(*skeleton, _CountedSkinBones, false);
    _CountedSkinBones.clear();
}

CMeshBase *CMeshBaseInstance::getMeshBase() const
{
    return static_cast<CMeshBase *>(Shape.get());
}

// The tracks belong to the shape, so its instances share them and a change through the pointer
// reaches them all. Without a shape the base class answers.
ITrack *CMeshBaseInstance::getDefaultTrack(uint32 valueId)
{
    CMeshBase *mesh = getMeshBase();
    if (!mesh)
        return CTransformShape::getDefaultTrack(valueId);
    switch (valueId)
    {
    case PosValue:
        return &mesh->getDefaultPos();
    case RotEulerValue:
        return &mesh->getDefaultRotEuler();
    case RotQuatValue:
        return &mesh->getDefaultRotQuat();
    case ScaleValue:
        return &mesh->getDefaultScale();
    case PivotValue:
        return &mesh->getDefaultPivot();
    default:
        kvstop();
        return nullptr;
    }
}

void CMeshBaseInstance::registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix)
{
    CTransformShape::registerToChannelMixer(chanMixer, prefix);
    if (!chanMixer)
        return;
    // With the prefix "a." a material "skin" registers under "a.skin.", while a morph "smile" gets
    // "a.smile" without a closing dot.
    for (CAnimatedMaterial &animator : _MaterialAnimators)
        animator.registerToChannelMixer(chanMixer, prefix + animator.getMaterialName() + ".");
    for (CAnimatedMorph &animator : _MorphAnimators)
        animator.registerToChannelMixer(chanMixer, prefix + animator.getName());
}

void CMeshBaseInstance::traverseHrc()
{
    if (Shape && getMeshBase()->isAutoAnimated())
        playAutomaticAnimation();
    CTransformShape::traverseHrc();
}

void CMeshBaseInstance::playAutomaticAnimation()
{
    // Unfreezes this model and its ancestors up to the root, even if no animation turns up below.
    for (CTransform *model = this; model; model = model->hrcGetParent())
        model->unfreezeHRC();

    CChannelMixer *mixer = getChannelMixer();
    const CAnimation *animation = mixer ? mixer->getSlotAnimation(0) : nullptr;
    if (!animation)
        return;

    float time = animation->getBeginTime();
    if (const float length = animation->getEndTime() - time; length > 0)
    {
        const auto now = static_cast<float>(getOwnerScene()->getCurrentTime());
        // Wraps the scene time into the length of the animation: begin 2, end 5 and now 10 give 2
        // + 10 - 3 * 3 = 3. The length test keeps the division away from zero, and an animation
        // without length stays at its begin time.
        time = time + now - std::trunc(now / length) * length;
    }
    mixer->setSlotTime(0, time);
    mixer->eval(false);
}

void CMeshBaseInstance::traverseAnimDetail()
{
    CTransformShape::traverseAnimDetail();
    // The material animators are attached to the instance with this bit, so they are skipped while
    // nothing touched them. The light factors are refreshed regardless.
    if (isTouched(MaterialsTouchBit))
    {
        for (CAnimatedMaterial &animator : _MaterialAnimators)
            animator.update();
        clearTouch(MaterialsTouchBit);
    }
    updateLightMapFactors();
}

void CMeshBaseInstance::updateLightMapFactors()
{
    const size_t count0 = _LightGroupIndices.size();
    const size_t count1 = getLightMapCount();
    kvassert(count0 == count1);
    // Equal counts also cover a missing shape: both are then 0, the loop does not run and
    // getMeshBase() is not used.
    if (count0 != count1)
        return;

    for (size_t index = 0; index < count0; ++index)
    {
        const CLightMapInfo &info = getMeshBase()->getLightMapInfos()[index];
        const CRGBA factor = getOwnerScene()->getAnimatedLightFactor(_LightGroupIndices[index], info.GroupId);
        for (const CLightMapStage &stage : info.Stages)
            Materials.at(stage.MaterialIndex).setLightMapFactor(stage.StageIndex, factor);
    }
}

bool CMeshBaseInstance::fastIntersect(const CVector &origin, const CVector &direction, float &dist2D, float &distZ,
                                      bool computeDist2D)
{
    // Without a shape or a geometry copy the result is false and the distances stay as they were.
    return Shape && canFastIntersect() &&
           getMeshBase()->getSystemGeometry().fastIntersect(getWorldMatrix(), origin, direction, dist2D, distZ,
                                                            computeDist2D);
}

void CMeshBaseInstance::selectTextureSet(uint32 id)
{
    kvassert(Shape);
    if (!Shape)
        return;
    const size_t numMat = getMeshBase()->getNbMaterial();
    kvassert(numMat == Materials.size());
    if (numMat != Materials.size())
        return;

    for (uint32 material = 0; material < numMat; ++material)
    {
        for (uint32 stage = 0; stage < countOwnTextureStages(Materials[material]); ++stage)
        {
            // Read from the shape and not from the instance, whose texture has been replaced by a
            // version that can no longer be switched. That way another set can be chosen later.
            ITexture *texture = getMeshBase()->getMaterial(material).getTexture(stage);
            if (texture && texture->isSelectable())
                showTexture(material, stage, texture->buildNonSelectableVersion(id));
        }
    }
    // showTexture may have stored new file names instead of setting textures, so the slots are
    // marked as changed.
    _AsyncTexturesDirty = _AsyncTexturesDirty || _AsyncTexturesOn;
}

// In asynchronous mode, a file texture going to a stage marked as one leaves the material as it
// is, and just its name is noted in the slot. Other textures are set at once.
void CMeshBaseInstance::showTexture(uint32 material, uint32 stage, const CCountedPtr<ITexture> &texture)
{
    const auto *file = dynamic_cast<const CTextureFile *>(texture.get());
    if (_AsyncTexturesOn && file && _AsyncTextureSlots[material].IsFileTexture[stage])
        _AsyncTextureSlots[material].FileNames[stage] = file->getFileName();
    else
        Materials[material].setTexture(stage, texture);
}

// With these two shaders, stage 0 is the one stage handled here.
uint32 CMeshBaseInstance::countOwnTextureStages(const CMaterial &material)
{
    const bool hasOne = material.getShader() == CMaterial::Shader2 || material.getShader() == CMaterial::LightMap;
    return hasOne ? 1 : IDRV_MAT_MAXTEXTURES;
}

uint32 CMeshBaseInstance::getLightMapCount() const
{
    return Shape ? static_cast<uint32>(getMeshBase()->getLightMapInfos().size()) : 0;
}

// An index past the last light map leaves name unchanged.
void CMeshBaseInstance::getLightMapLightName(uint32 index, std::string &name) const
{
    if (index < getLightMapCount())
        name = getMeshBase()->getLightMapInfos()[index].AnimatedLightName;
}

// Call it again when the light maps of the shape change in number, or updateLightMapFactors gives
// up at its comparison of counts.
void CMeshBaseInstance::bindAnimatedLights(const CScene &scene)
{
    _LightGroupIndices.resize(getLightMapCount());
    for (size_t index = 0; index < _LightGroupIndices.size(); ++index)
        _LightGroupIndices[index] =
            scene.getAnimatedLightIndex(getMeshBase()->getLightMapInfos()[index].AnimatedLightName);
    // The factors are applied in the detail traversal, so an instance with light maps has to force
    // it.
    setIsForceAnimDetail(!_LightGroupIndices.empty());
}

void CMeshBaseInstance::getBlendShapeNameAt(uint32 index, std::string &name) const
{
    if (index < _MorphAnimators.size())
        name = _MorphAnimators[index].getName();
}

void CMeshBaseInstance::setBlendShapeWeight(const std::string &name, float factor)
{
    // Goes through the whole list, so morphs that share a name are all set. An unknown name
    // changes nothing.
    for (CAnimatedMorph &animator : _MorphAnimators)
    {
        if (animator.getName() == name)
            animator.setFactor(factor);
    }
}

} // namespace KV3D
