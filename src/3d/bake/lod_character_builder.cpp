/*
 * Bakes skeleton animations into vertex positions for a character LOD. setShape must come first:
 * it links the bones of the LOD to those of the skeleton and builds the mesh. addAnim then plays
 * the animation on a temporary skeleton in the builder's own scene and stores the skinned vertices
 * of each key.
 */
#include "wyx/3d/bake/lod_character_builder.h"

#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/animation/channel_mixer.h"
#include "wyx/3d/character_lod/lod_character_shape_build.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>

namespace KV3D
{
namespace
{

/// For one animation. More can only come from a damaged file or a mistaken rate.
constexpr uint64 MaxPositions = 100'000'000;

} // namespace

CLodCharacterBuilder::CLodCharacterBuilder() : _Scene(std::make_unique<CScene>())
{
    CScene::registerDefaultModels();
    _Scene->createDefaultRoots();
}

CLodCharacterBuilder::~CLodCharacterBuilder() = default;

void CLodCharacterBuilder::setShape(const std::string &name, CSkeletonShape &skeletonShape,
                                    const CLodCharacterShapeBuild &lodBuild)
{
    std::vector<uint32> boneMap;
    for (const std::string &boneName : lodBuild.BoneNames)
    {
        const sint32 boneId = skeletonShape.findBoneId(boneName);
        if (boneId < 0)
            kvwarning("Not found a bone in the skeleton Shape: %s", boneName.c_str());
        // A missing bone falls back to bone 0 but keeps its place, because vertices refer to bones
        // by index in this list. If the second of three names is missing, the map may read 3, 0,
        // 7.
        boneMap.push_back(std::max(boneId, 0));
    }
    // Built aside, so that a bad build leaves the builder as it was rather than a shape that does not fit it.
    CLodCharacterShape lodShape;
    lodShape.buildMesh(name, lodBuild);

    // Only the addresses of the skeleton and the build are kept, so both must outlive the calls to
    // addAnim.
    _SkeletonShape = &skeletonShape;
    _LodBuild = &lodBuild;
    _BoneMap = std::move(boneMap);
    _LodShape = std::move(lodShape);
}

void CLodCharacterBuilder::addAnim(const std::string &name, std::unique_ptr<CAnimation> animation, float frameRate)
{
    kvassertAs(frameRate > 0, "frameRate>0");
    if (!_SkeletonShape)
        throw KVMISC::Exception("The animation " + name + " has no character LOD to be baked into");
    // Read now, because the animation is moved into the set below.
    const float length = animation->getEndTime();
    CLodCharacterShape::CAnimBuild build{name, countKeys(name, length, frameRate), length};

    CAnimationSet set;
    const uint32 animationId = set.addAnimation(name, std::move(animation));
    set.build();
    CChannelMixer mixer;
    mixer.setAnimationSet(&set);
    auto &skeleton = static_cast<CSkeletonModel &>(*_SkeletonShape->createInstance(*_Scene));
    skeleton.registerToChannelMixer(&mixer, "");
    mixer.setSlotAnimation(0, animationId);

    for (uint32 key = 0; key < build.NumKeys; ++key)
    {
        // Each time from its own key: a sum of steps drifts by seconds over an hour.
        const float time = static_cast<float>(key / double{frameRate});
        // The clamp keeps rounding from taking a key past the end. At rate 10, a length of 2 gives
        // 20 keys from 0 to 1.9.
        mixer.setSlotTime(0, std::min(time, length));
        mixer.eval(false);
        mixer.eval(true, key);
        // applySkin reads the bone matrices, so the pose must be complete first.
        skeleton.computeAllBones(CMatrix::Identity);
        applySkin(skeleton, build.Keys);
    }
    _Scene->deleteModel(&skeleton);
    _LodShape.addAnim(build);
}

uint32 CLodCharacterBuilder::countKeys(const std::string &name, float length, float frameRate) const
{
    // Rounded up, so a last partial step gets its key: 30 * 1.01 gives 31. An animation of zero
    // length still has one.
    const uint32 count = std::max(KVMISC::ceilToInt(frameRate * length), 1);
    // Multiplied in 64 bits, since the product could wrap in 32.
    if (uint64{count} * _LodShape.getNumVertices() > MaxPositions)
        throw KVMISC::Exception("The animation " + name + " is too long to be baked at this frame rate");
    return count;
}

// Appends one position per vertex, in vertex order, so vertex v of key k ends up at k * vertex
// count + v.
void CLodCharacterBuilder::applySkin(const CSkeletonModel &skeleton, std::vector<CVector> &positions) const
{
    for (size_t index = 0; index < _LodBuild->Vertices.size(); ++index)
    {
        const CVector &vertex = _LodBuild->Vertices[index];
        const auto &[boneNames, weights] = _LodBuild->SkinWeights[index];

        // A first weight of zero marks a vertex without bones, which stays where it was modelled.
        CVector skinned = weights[0] == 0 ? vertex : CVector::Null;
        // The first zero weight ends the list, so the weights in use must come first. They are not
        // normalised here: a sum below 1 would pull the vertex towards the origin.
        for (size_t slot = 0; slot < weights.size() && weights[slot] != 0; ++slot)
        {
            if (boneNames[slot] >= _BoneMap.size() || skeleton.Bones.empty())
                throw KVMISC::Exception("A vertex of the character LOD " + _LodShape.getName() + " follows no bone");
            skinned += skeleton.Bones[_BoneMap[boneNames[slot]]].getSkinMatrix().mulPoint(vertex) * weights[slot];
        }
        positions.push_back(skinned);
    }
}

} // namespace KV3D
