#pragma once

#include "wyx/3d/character_lod/lod_character_shape_build.h"
#include "wyx/3d/skeleton/skeleton_shape.h"

#include <memory>
#include <string>
#include <vector>

namespace KVTEST
{

/// The bones of `describeLimb`, each the son of the one before, after `spare` nameless ones at the origin.
inline std::vector<KV3D::CBoneDesc> describeLimbBones(uint32 boneCount = 3, uint32 spare = 0)
{
    std::vector<KV3D::CBoneDesc> bones(spare + boneCount);
    for (uint32 bone = 0; bone < boneCount; ++bone)
    {
        KV3D::CBoneDesc &desc = bones[spare + bone];
        desc.Name = "bone" + std::to_string(bone);
        desc.FatherId = sint32(spare + bone) - 1;
        desc.DefaultPosTrack.setDefault({0, 0, bone > 0 ? 1.f : 0.f});
        desc.InverseBindMatrix.setPos({0, 0, -float(bone)});
    }
    return bones;
}

inline std::unique_ptr<KV3D::CSkeletonShape> makeSkeletonShape(
    const std::vector<KV3D::CBoneDesc> &bones = describeLimbBones())
{
    auto shape = std::make_unique<KV3D::CSkeletonShape>();
    shape->buildFromDescs(bones);
    return shape;
}

/// A character LOD that is one square under the whole texture, from the origin to (side, 0, side), facing -y.
/// Its vertices 0 and 1, at the bottom, follow "bone0", and the other two "bone1".
inline KV3D::CLodCharacterShapeBuild describeLodSquare(float side = 2)
{
    KV3D::CLodCharacterShapeBuild build;
    build.Vertices = {{0, 0, 0}, {side, 0, 0}, {side, 0, side}, {0, 0, side}};
    build.UVs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    build.Normals.assign(4, -KV3D::CVector::J);
    build.SkinWeights = {{{0}, {1}}, {{0}, {1}}, {{1}, {1}}, {{1}, {1}}};
    build.BoneNames = {"bone0", "bone1"};
    build.TriangleIndices = {0, 1, 2, 0, 2, 3};
    return build;
}

} // namespace KVTEST
