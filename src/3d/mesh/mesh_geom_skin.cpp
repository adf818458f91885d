#include "wyx/3d/mesh/mesh_geom.h"

#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mesh/skin_bone_usage.h"
#include "wyx/3d/skeleton/skeleton_model.h"

#include <algorithm>
#include <utility>

namespace KV3D
{

namespace
{

using TPalette = std::array<CBoneMatrix3x4, CMatrixBlock::MaxModelMatrix>;

/// `palette` holds the matrices of `previous`, which may be null.
void loadPalette(TPalette &palette, const CMatrixBlock &block, const CMatrixBlock *previous,
                 const CSkeletonModel &skeleton)
{
    for (uint32 place = 0; place < block.NumMatrix; ++place)
    {
        if (!previous || place >= previous->NumMatrix || previous->MatrixId[place] != block.MatrixId[place])
            palette[place].set(skeleton.getActiveSkinMatrix(block.MatrixId[place]));
    }
}

/// The four weighted matrices of one vertex.
class CVertexBlend
{
public:
    CVertexBlend(const TPalette &palette, const CVertexBufferReadWrite &vertices, uint32 vertex)
        : _Palette(palette), _Places(vertices.getPaletteSkinPointer(vertex)->MatrixId),
          _Weights(vertices.getWeightPointer(vertex))
    {
    }

    CVector mulPoint(const CVector &point) const { return blend<&CBoneMatrix3x4::mulPoint>(point); }
    CVector mulVector(const CVector &vector) const { return blend<&CBoneMatrix3x4::mulVector>(vector); }

private:
    template <auto Transform>
    CVector blend(const CVector &value) const
    {
        CVector sum;
        for (uint32 entry = 0; entry < KV3D_MESH_SKINNING_MAX_MATRIX; ++entry)
            sum += _Weights[entry] * (_Palette[_Places[entry]].*Transform)(value);
        return sum;
    }

    const TPalette &_Palette;
    std::array<uint8, KV3D_MESH_SKINNING_MAX_MATRIX> _Places;
    const float *_Weights;
};

} // namespace

void CMeshGeom::computeBonesId(CSkeletonModel *skeleton)
{
    if (_BoneIdComputed && _ExtendedBoneIdComputed)
        return;
    kvassert(skeleton);
    if (!skeleton)
        return;

    if (!_BoneIdComputed)
        remapBones(*skeleton);
    _BoneIdsExtended = listBonesAndAncestors(*skeleton, _BoneIds);
    _BoneIdComputed = true;
    _ExtendedBoneIdComputed = true;
}

void CMeshGeom::remapBones(CSkeletonModel &skeleton)
{
    std::vector<uint32> remap;
    skeleton.remapSkinBones(_BonesNames, _BoneIds, remap);
    for (CMatrixBlock &block : _MatrixBlocks)
    {
        for (uint32 &bone : block.getPalette())
        {
            kvassertAs(bone < remap.size(), "mb.MatrixId[matrix]<remap.size()");
            bone = bone < remap.size() ? remap[bone] : 0;
        }
    }
    _BoneSpheres = _ShadowSkin.bindToSkeleton(skeleton, _BoneIds, remap);
}

void CMeshGeom::updateSkeletonUsage(CSkeletonModel *skeleton, bool increment) const
{
    if (skeleton)
        changeBoneUsage(*skeleton, _BoneIdsExtended, increment);
}

void CMeshGeom::applySkin(const CSkeletonModel &skeleton)
{
    if (_OriginalSkinVertices.empty())
        return;

    const CVertexBufferReadWrite vertices(_VBuffer);
    const bool hasNormals = !_OriginalSkinNormals.empty();
    const auto tangent = hasNormals && !_OriginalTGSpace.empty() ? findTangentValue(_VBuffer) : std::nullopt;
    TPalette palette;
    const auto skinVertex = [&](uint32 vertex)
    {
        const CVertexBlend blend(palette, vertices, vertex);
        *vertices.getVertexCoordPointer(vertex) = blend.mulPoint(_OriginalSkinVertices[vertex]);
        if (hasNormals)
            *vertices.getNormalCoordPointer(vertex) = blend.mulVector(_OriginalSkinNormals[vertex]);
        if (tangent)
            *vertices.getValuePointer<CVector>(*tangent, vertex) = blend.mulVector(_OriginalTGSpace[vertex]);
    };

    const CMatrixBlock *previous = nullptr;
    for (const CMatrixBlock &block : _MatrixBlocks)
    {
        loadPalette(palette, block, std::exchange(previous, &block), skeleton);
        std::ranges::for_each(block.SkinnedVertices, skinVertex);
    }
    _BindPoseRestored = false;
}

bool CMeshGeom::intersectSkinRay(const CMeshBaseInstance *instance, const CMatrix &toRaySpace, float &dist2D,
                                 float &distZ, bool computeDist2D) const
{
    const CSkeletonModel *skeleton = instance ? instance->getFatherSkeletonModel() : nullptr;
    if (!skeleton || _OriginalSkinVertices.empty())
        return false;

    thread_local std::vector<uint32> boneIds;
    boneIds.clear();
    for (const sint32 bone : _BoneIds)
        boneIds.push_back(static_cast<uint32>(std::max(bone, 0)));
    return _ShadowSkin.intersectRay(toRaySpace, *skeleton, boneIds, dist2D, distZ, computeDist2D);
}

} // namespace KV3D
