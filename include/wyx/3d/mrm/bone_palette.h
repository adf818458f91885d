#pragma once

#include "wyx/3d/mesh/bone_matrix.h"
#include "wyx/3d/mesh/mesh.h"

#include <array>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace KV3D
{

/// The skin matrices of a posed skeleton, by bone id.
class CBonePalette
{
public:
    /// Refreshes those bones only.
    void load(const CSkeletonModel &skeleton, std::span<const uint32> boneIds);

    /// All zeros for a bone that was never loaded.
    const CBoneMatrix3x4 &operator[](uint32 boneId) const
    {
        return boneId < _Matrices.size() ? _Matrices[boneId] : Missing;
    }
    std::span<const CBoneMatrix3x4> getMatrices() const { return _Matrices; }

private:
    static constexpr CBoneMatrix3x4 Missing{};

    std::vector<CBoneMatrix3x4> _Matrices;
};

/// Poses a vertex with the first `NumBones` slots of its skin. A single bone counts in full, whatever its weight.
template <uint32 NumBones>
class CBoneBlend
{
public:
    CBoneBlend(const CBonePalette &palette, const CMesh::CSkinWeight &skin) : _Weights(skin.Weights)
    {
        // The id in a slot without weight was never bound to the skeleton.
        for (uint32 slot = 0; slot < NumBones; ++slot)
            _Matrices[slot] = &palette[skin.MatrixId[skin.Weights[slot] > 0 ? slot : 0]];
    }

    CVector mulPoint(const CVector &point) const { return blend<&CBoneMatrix3x4::mulPoint>(point); }
    /// The result is not normalised.
    CVector mulVector(const CVector &vector) const { return blend<&CBoneMatrix3x4::mulVector>(vector); }

private:
    template <auto Transform>
    CVector blend(const CVector &value) const
    {
        if constexpr (NumBones == 1)
            return (_Matrices[0]->*Transform)(value);
        CVector sum = (_Matrices[0]->*Transform)(value)*_Weights[0];
        for (uint32 slot = 1; slot < NumBones; ++slot)
            sum += (_Matrices[slot]->*Transform)(value)*_Weights[slot];
        return sum;
    }

    std::array<const CBoneMatrix3x4 *, NumBones> _Matrices;
    std::array<float, KV3D_MESH_SKINNING_MAX_MATRIX> _Weights;
};

/// Calls `visit` with 1, 2, 3 and 4 as compile-time constants.
template <class TVisitor>
void forEachBoneCount(TVisitor &&visit)
{
    [&]<uint32... Index>(std::integer_sequence<uint32, Index...>) {
        (visit(std::integral_constant<uint32, Index + 1>{}), ...);
    }(std::make_integer_sequence<uint32, KV3D_MESH_SKINNING_MAX_MATRIX>{});
}

} // namespace KV3D
