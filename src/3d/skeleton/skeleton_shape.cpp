/*
 * Holds the bones that skeleton instances are created from, with a name lookup and levels of
 * detail that switch bones off with distance. The data comes either from descriptions or from a
 * stream, and in both cases fathers must precede their children, which lets one forward pass carry
 * values down the hierarchy. Each level has one mask entry per bone, and the first level covers
 * everything nearer than the second.
 */
#include "wyx/3d/skeleton/skeleton_shape.h"

#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <set>

namespace KV3D
{
namespace
{

bool fathersComeFirst(const std::vector<CBoneDesc> &bones)
{
    for (size_t bone = 0; bone < bones.size(); ++bone)
        if (bones[bone].FatherId >= static_cast<sint64>(bone))
            return false;
    return true;
}

} // namespace

void CBoneDesc::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(2);
    stream.serial(Name, InverseBindMatrix, FatherId, CompensateFatherScale);
    if (version >= 1)
        stream.serial(DisableDistance);
    else
        DisableDistance = 0;
    stream.serial(DefaultPosTrack, DefaultRotEulerTrack, DefaultRotQuatTrack, DefaultScaleTrack, DefaultPivotTrack);
    if (version >= 2)
        stream.serial(SkinMatrixScale);
}

void CSkeletonShape::CBoneLod::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Distance, ActiveMask);
}

void CSkeletonShape::buildFromDescs(const std::vector<CBoneDesc> &descriptions)
{
    // Checked before any member changes, so a refused description leaves the shape as it was.
    if (!fathersComeFirst(descriptions))
        throw KVMISC::Exception("A bone of the skeleton comes before its father");

    _BoneDescs = descriptions;
    inheritDisableDistances();

    // The set sorts the distances and drops duplicates, and its 0 makes sure that there is a first
    // level with all bones active.
    std::set<float> distances{0};
    _BoneIdByName.clear();
    for (uint32 bone = 0; bone < _BoneDescs.size(); ++bone)
    {
        // If two bones share a name, the later one is found.
        _BoneIdByName[_BoneDescs[bone].Name] = bone;
        distances.insert(_BoneDescs[bone].DisableDistance);
    }

    _BoneLods.clear();
    for (const float distance : distances)
        addBoneLod(distance);
}

/// A bone cannot move on where its father has stopped.
void CSkeletonShape::inheritDisableDistances()
{
    for (CBoneDesc &bone : _BoneDescs)
    {
        float &distance = bone.DisableDistance;
        distance = std::max(0.0f, distance);
        const float inherited = bone.FatherId >= 0 ? _BoneDescs[bone.FatherId].DisableDistance : 0;
        // The father's value is already final here. With a father at 20, a child at 50 or at 0
        // becomes 20 and a child at 10 stays; with a father at 0, the child keeps its own.
        if (inherited != 0)
            distance = distance != 0 ? std::min(distance, inherited) : inherited;
    }
}

void CSkeletonShape::addBoneLod(float distance)
{
    CBoneLod &lod = _BoneLods.emplace_back(CBoneLod{distance});
    // The bone is off from its distance onwards, that distance included: at level 20 a bone with
    // 20 gets 0 and one with 50 gets 0xFF.
    for (const CBoneDesc &bone : _BoneDescs)
        lod.ActiveMask.push_back(bone.DisableDistance > 0 && bone.DisableDistance <= distance ? 0 : 0xFF);
}

sint32 CSkeletonShape::findBoneId(const std::string &name) const
{
    const auto found = _BoneIdByName.find(name);
    return found == _BoneIdByName.end() ? -1 : static_cast<sint32>(found->second);
}

uint32 CSkeletonShape::findBoneLod(float distance) const
{
    // Skipping the first level makes the offset the level itself. For levels at 0, 20 and 50, a
    // distance of 19 gives 0, 20 gives 1 and 60 gives 2. There must be at least one level.
    const auto firstCoarser = _BoneLods.begin() + 1;
    return std::ranges::upper_bound(firstCoarser, _BoneLods.end(), distance, {}, &CBoneLod::Distance) - firstCoarser;
}

void CSkeletonShape::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    stream.serial(_BoneDescs, _BoneIdByName);
    if (version >= 1)
        stream.serial(_BoneLods);
    else
    {
        _BoneLods.clear();
        // Version 0 stored no levels. At distance 0 no bone can be switched off, so this one keeps
        // them all active.
        addBoneLod(0);
    }
    // Later code indexes by these values without a test of its own, for instance findBoneLod,
    // which steps past the first level.
    checkStoredIndices(stream);
}

void CSkeletonShape::checkStoredIndices(const IStream &stream) const
{
    stream.checkData(fathersComeFirst(_BoneDescs), "a bone comes before its father");
    for (const auto &[name, bone] : _BoneIdByName)
        stream.checkData(bone < _BoneDescs.size(), "a bone name leads to no bone");
    stream.checkData(!_BoneLods.empty(), "a skeleton has no level of detail");
    for (const CBoneLod &lod : _BoneLods)
        stream.checkData(lod.ActiveMask.size() == _BoneDescs.size(), "a level of detail disagrees with the bones");
}

CTransformShape *CSkeletonShape::createInstance(CScene &scene)
{
    auto *model = scene.createModel<CSkeletonModel>(SkeletonModelId);
    if (!model)
        return nullptr;
    model->Shape = this;
    model->createBones(_BoneDescs);
    model->setLoadBalancingGroup("Skin");
    return model;
}

bool CSkeletonShape::clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix)
{
    KVMISC::CAxisBox box;
    getAxisBox(box);
    KVMISC::CBoundSphere sphere(box.getCenter(), box.getRadius());
    sphere.applyTransform(worldMatrix, sphere);
    // A sphere entirely behind one plane is enough to reject the skeleton, and an empty pyramid
    // rejects nothing.
    return std::ranges::all_of(pyramid, [&](const CPlane &plane) { return sphere.clipBack(plane); });
}

void CSkeletonShape::getAxisBox(KVMISC::CAxisBox &box) const
{
    // A fixed box, whatever the bones are: 3 units on each side, standing on z = 0 and centred on
    // the origin in x and y.
    box.setCenter({0, 0, 1.5f});
    box.setHalfSize({1.5f, 1.5f, 1.5f});
}

} // namespace KV3D
