#pragma once

#include "wyx/3d/mesh/bone_matrix.h"
#include "wyx/misc/math/bound_sphere.h"

#include <span>
#include <vector>

namespace KV3D
{

class CSkeletonModel;

struct CShadowSkinVertex
{
    /// In the bind pose.
    CVector Vertex;
    /// An index into the skin's bone names, until the first binding turns it into a bone of the skeleton.
    uint32 MatrixId = 0;

    bool operator==(const CShadowSkinVertex &) const = default;
    void serial(IStream &stream);
};

/// A skin reduced to positions that follow one bone each, for shadows and ray tests.
class CShadowSkinMesh
{
public:
    std::vector<CShadowSkinVertex> Vertices;
    /// Three indices a triangle.
    std::vector<uint32> Triangles;

    /// Turns the vertices' skin bones into bones of the skeleton, given the two results of its `remapSkinBones`.
    /// Returns, for each skin bone, the sphere around its vertices in the bone's frame; radius -1 where it has none.
    std::vector<KVMISC::CBoundSphere> bindToSkeleton(const CSkeletonModel &skeleton, std::span<const sint32> boneIds,
                                                     std::span<const uint32> remap);

    /// Writes one position a vertex. `boneMatrices` is indexed by `MatrixId`; a vertex beyond it stays where it is.
    void skinVertices(CVector *dest, std::span<const CBoneMatrix3x4> boneMatrices) const;

    /// Sets the entries of `boneMatrices` that `boneIds` names, growing it as needed for the bones of the skeleton.
    static void fillRayBoneMatrices(std::vector<CBoneMatrix3x4> &boneMatrices, const CMatrix &toRaySpace,
                                    std::span<const uint32> boneIds, const CSkeletonModel &skeleton);

    /// CSystemGeometry::intersectInRaySpace on the posed skin. `boneIds` are the bones that its vertices follow.
    bool intersectRay(const CMatrix &toRaySpace, const CSkeletonModel &skeleton, std::span<const uint32> boneIds,
                      float &dist2D, float &distZ, bool computeDist2D) const;
};

} // namespace KV3D
