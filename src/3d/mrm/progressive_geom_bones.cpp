/*
 * Binds a skin to a skeleton by replacing bone ids that index _BonesNames with the ids of the
 * skeleton's own bones. computeBonesId does this once, then lists the bones with their ancestors,
 * and updateSkeletonUsage counts on that list. The bone spheres are measured before the vertices
 * change, because they need the old ids. Vertices that are geomorph targets are passed over when
 * binding and measuring, as their contents come from blending.
 */
#include "wyx/3d/mesh/skin_bone_usage.h"
#include "wyx/3d/mrm/mrm_skin_weights.h"
#include "wyx/3d/mrm/progressive_geom.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

using KVMISC::CAxisBox;

namespace KV3D
{

namespace
{

// The inverse bind matrix takes the point into the space of the bone, so the box stays valid while
// the bone moves.
void extendInBoneFrame(std::optional<CAxisBox> &box, const CBone &bone, const CVector &bindPosition)
{
    const CVector point = bone.getBoneBase().InverseBindMatrix.mulPoint(bindPosition);
    // The first point sets the box instead of extending a default one, so nothing but the given
    // points is enclosed.
    if (box)
        box->extend(point);
    else
        box.emplace().setCenter(point);
}

} // namespace

// `bound` tells whether the vertices already hold skeleton ids. The list with ancestors is dropped
// in either case, so the next computeBonesId makes it again.
void CProgressiveGeom::resetBoneIds(bool bound)
{
    _BoneIdComputed = bound;
    _ExtendedBoneIdComputed = false;
    _BoneIds.clear();
    _BoneRemap.clear();
    _BoneSpheres.clear();
    _BoneIdsExtended.clear();
}

void CProgressiveGeom::rebuildBoneIdsFromWeights()
{
    if (!isSkinned())
        return;
    // The set gives each bone once, in ascending order.
    std::set<sint32> used;
    for (uint32 vertex = 0; vertex < getNumVertices(); ++vertex)
    {
        const CMesh::CSkinWeight skin = getSkinWeight(vertex);
        // The id is capped so that a huge one cannot turn negative in the cast.
        for (uint32 slot = 0; slot < KV3D_MESH_SKINNING_MAX_MATRIX; ++slot)
            if (slot == 0 || skin.Weights[slot] > 0)
                used.insert(sint32(std::min<uint32>(skin.MatrixId[slot], std::numeric_limits<sint32>::max())));
    }
    _BoneIds.assign(used.begin(), used.end());
    _BoneSpheres.assign(_BoneIds.size(), {});
}

// Each LOD writes its geomorphs from vertex 0 on, so the longest list tells where the vertices
// with lasting contents begin.
uint32 CProgressiveGeom::getFirstSkinVertex() const
{
    size_t first = 0;
    for (const CLod &lod : _Lods)
        first = std::max(first, lod.Geomorphs.size());
    return uint32(first);
}

void CProgressiveGeom::computeBonesId(CSkeletonModel *skeleton)
{
    if (_BoneIdComputed && _ExtendedBoneIdComputed)
        return;
    kvassert(skeleton);
    if (!skeleton || !isSkinned())
        return;

    // Skipped for a skin that already holds skeleton ids, since mapping them a second time would
    // give wrong bones. The list below is still made for it.
    if (!_BoneIdComputed)
        remapBones(*skeleton);
    _BoneIdsExtended = listBonesAndAncestors(*skeleton, _BoneIds);
    _BoneIdComputed = _ExtendedBoneIdComputed = true;
}

void CProgressiveGeom::remapBones(CSkeletonModel &skeleton)
{
    std::vector<sint32> boneIds;
    std::vector<uint32> remap;
    skeleton.remapSkinBones(_BonesNames, boneIds, remap);
    // Checked before any member changes, so a throw leaves the skin unbound and whole.
    for (size_t bone = 0; bone < remap.size(); ++bone)
        if (remap[bone] > getMaxMatrixId())
            throw KVMISC::Exception("Bone %s has the id %u, and the skin can hold ids up to %u",
                                    _BonesNames[bone].c_str(), remap[bone], getMaxMatrixId());
    _BoneIds = std::move(boneIds);
    _BoneRemap = std::move(remap);

    // Must come before the loop below, which overwrites the ids that index the boxes.
    computeBoneSpheres(skeleton);
    for (uint32 vertex = getFirstSkinVertex(); vertex < getNumVertices(); ++vertex)
    {
        const CMesh::CSkinWeight skin = getSkinWeight(vertex);
        // Stops at the slots in use, as the others may hold ids beyond the end of the remap.
        for (uint32 slot = 0; slot < countSkinSlots(skin); ++slot)
            setMatrixId(vertex, slot, _BoneRemap[skin.MatrixId[slot]]);
    }
    for (CLod &lod : _Lods)
        remapLodBones(lod);
    for (CShadowSkinVertex &vertex : _ShadowSkin.Vertices)
    {
        kvassertAs(vertex.MatrixId < _BoneRemap.size(), "v.MatrixId < remap.size()");
        vertex.MatrixId = vertex.MatrixId < _BoneRemap.size() ? _BoneRemap[vertex.MatrixId] : 0;
    }
}

void CProgressiveGeom::remapLodBones(CLod &lod) const
{
    // An empty remap means that no ids were translated here, so those of the LOD stay as they are.
    if (!_BoneRemap.empty())
        for (uint32 &id : lod.MatrixInfluences)
            id = _BoneRemap[id];
}

/// While the vertices still hold skin bones.
void CProgressiveGeom::computeBoneSpheres(const CSkeletonModel &skeleton)
{
    std::vector<std::optional<CAxisBox>> boxes(_BoneIds.size());
    for (uint32 vertex = getFirstSkinVertex(); vertex < getNumVertices(); ++vertex)
    {
        const CMesh::CSkinWeight skin = getSkinWeight(vertex);
        for (const uint32 bone : std::span(skin.MatrixId).first(countSkinSlots(skin)))
            if (_BoneIds[bone] >= 0)
                extendInBoneFrame(boxes[bone], skeleton.Bones[_BoneIds[bone]], getBindPosition(vertex));
    }

    _BoneSpheres.clear();
    // A radius of -1 marks a bone without vertices, and keeps the spheres parallel to _BoneIds.
    for (const std::optional<CAxisBox> &box : boxes)
        _BoneSpheres.emplace_back(box ? box->getCenter() : CVector::Null, box ? box->getRadius() : -1);
}

// The list is empty until computeBonesId has run. It must be the same when the usage is given back
// as when it was added.
void CProgressiveGeom::updateSkeletonUsage(CSkeletonModel *skeleton, bool increment) const
{
    if (skeleton)
        changeBoneUsage(*skeleton, _BoneIdsExtended, increment);
}

// `boneId` is a skeleton id, so the skin must be bound for the comparison to hold. The box is in
// the space of the bone. It is a default one and the result false when no vertex uses the bone.
bool CProgressiveGeom::getSkinBoneBBox(const CSkeletonModel *skeleton, CAxisBox &box, uint32 boneId) const
{
    box = {};
    if (!skeleton || !isSkinned())
        return false;
    kvassertAs(boneId < skeleton->Bones.size(), "boneId<skeleton->Bones.size()");
    if (boneId >= skeleton->Bones.size())
        return false;

    std::optional<CAxisBox> found;
    for (uint32 vertex = getFirstSkinVertex(); vertex < getNumVertices(); ++vertex)
    {
        const CMesh::CSkinWeight skin = getSkinWeight(vertex);
        for (const uint32 bone : std::span(skin.MatrixId).first(countSkinSlots(skin)))
            if (bone == boneId)
                extendInBoneFrame(found, skeleton->Bones[boneId], getBindPosition(vertex));
    }
    box = found.value_or(CAxisBox());
    return found.has_value();
}

} // namespace KV3D
