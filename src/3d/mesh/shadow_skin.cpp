#include "wyx/3d/mesh/shadow_skin.h"

#include "wyx/3d/mesh/system_geometry.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <optional>

using KVMISC::CAxisBox;
using KVMISC::CBoundSphere;

namespace KV3D
{

void CShadowSkinVertex::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Vertex, MatrixId);
}

std::vector<CBoundSphere> CShadowSkinMesh::bindToSkeleton(const CSkeletonModel &skeleton,
                                                          std::span<const sint32> boneIds,
                                                          std::span<const uint32> remap)
{
    std::vector<std::optional<CAxisBox>> boxes(boneIds.size());
    for (CShadowSkinVertex &vertex : Vertices)
    {
        const uint32 srcId = vertex.MatrixId;
        kvassert(srcId < remap.size());
        vertex.MatrixId = srcId < remap.size() ? remap[srcId] : 0;
        if (srcId >= boneIds.size() || boneIds[srcId] < 0)
            continue;

        const CVector point = skeleton.Bones[boneIds[srcId]].getBoneBase().InverseBindMatrix.mulPoint(vertex.Vertex);
        if (boxes[srcId])
            boxes[srcId]->extend(point);
        else
            boxes[srcId].emplace().setCenter(point);
    }

    std::vector<CBoundSphere> spheres;
    for (const std::optional<CAxisBox> &box : boxes)
        spheres.push_back(box ? CBoundSphere(box->getCenter(), box->getRadius()) : CBoundSphere(CVector::Null, -1));
    return spheres;
}

void CShadowSkinMesh::skinVertices(CVector *dest, std::span<const CBoneMatrix3x4> boneMatrices) const
{
    for (const auto &[position, bone] : Vertices)
        *dest++ = bone < boneMatrices.size() ? boneMatrices[bone].mulPoint(position) : position;
}

void CShadowSkinMesh::fillRayBoneMatrices(std::vector<CBoneMatrix3x4> &boneMatrices, const CMatrix &toRaySpace,
                                          std::span<const uint32> boneIds, const CSkeletonModel &skeleton)
{
    for (const uint32 bone : boneIds)
    {
        // Old files name bones by number, and so may name one that this skeleton lacks. Its skin matrix is the
        // identity, as the skeleton gives it; the array, which an earlier skin may have filled, is not grown for it,
        // since a stored number may be any.
        if (bone >= boneMatrices.size())
        {
            if (bone >= skeleton.Bones.size())
                continue;
            boneMatrices.resize(bone + 1);
        }
        CMatrix matrix;
        matrix.setMulMatrixAffine(toRaySpace, skeleton.getActiveSkinMatrix(bone));
        boneMatrices[bone].set(matrix);
    }
}

bool CShadowSkinMesh::intersectRay(const CMatrix &toRaySpace, const CSkeletonModel &skeleton,
                                   std::span<const uint32> boneIds, float &dist2D, float &distZ,
                                   bool computeDist2D) const
{
    thread_local std::vector<CBoneMatrix3x4> boneMatrices;
    thread_local std::vector<CVector> positions;
    fillRayBoneMatrices(boneMatrices, toRaySpace, boneIds, skeleton);
    // A vertex on a bone beyond the matrices names a bone that the skeleton lacks. It takes the identity skin matrix,
    // as such a bone does where the matrices hold it, so that the answer does not depend on the skins tested before.
    CMatrix identityToRaySpace;
    identityToRaySpace.setMulMatrixAffine(toRaySpace, CMatrix::Identity);
    CBoneMatrix3x4 unknownBone;
    unknownBone.set(identityToRaySpace);
    positions.resize(Vertices.size());
    std::ranges::transform(Vertices, positions.begin(),
                           [&](const CShadowSkinVertex &vertex)
                           {
                               const bool known = vertex.MatrixId < boneMatrices.size();
                               return (known ? boneMatrices[vertex.MatrixId] : unknownBone).mulPoint(vertex.Vertex);
                           });
    return CSystemGeometry::intersectInRaySpace(positions, Triangles, dist2D, distZ, computeDist2D);
}

} // namespace KV3D
