/*
 * Applies a bone's affine transform to points and directions; a vertex moved by several bones
 * starts with a weighted set call, then accumulates the others with add calls.
 */
#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/matrix.h"

#include <array>

namespace KV3D
{

/// How many bones may move one vertex.
inline constexpr uint32 KV3D_MESH_SKINNING_MAX_MATRIX = 4;

/// The first three rows of a matrix: all that software skinning needs. The default is all zeros.
class CBoneMatrix3x4
{
public:
    void set(const CMatrix &matrix)
    {
        // The source is column-major: row 1 gathers elements 1, 5, 9 and 13, the last being its
        // translation.
        const float *columns = matrix.expandAll();
        for (uint32 row = 0; row < 3; ++row)
            _Rows[row] = {columns[row], columns[4 + row], columns[8 + row], columns[12 + row]};
    }

    // Leaves the translation out and keeps any scale, so a unit normal may come back with another
    // length.
    CVector mulVector(const CVector &v) const { return {rotate(0, v), rotate(1, v), rotate(2, v)}; }
    CVector mulPoint(const CVector &v) const { return mulVector(v) + CVector(_Rows[0][3], _Rows[1][3], _Rows[2][3]); }

    void setPoint(const CVector &v, CVector &out) const { out = mulPoint(v); }
    // The weight scales the translation too, so one vertex's weights must sum to 1.
    void setPointWeighted(const CVector &v, float weight, CVector &out) const { out = mulPoint(v) * weight; }
    // Reads `out` first, so it must already hold the earlier bones' sum.
    void addPointWeighted(const CVector &v, float weight, CVector &out) const { out += mulPoint(v) * weight; }
    void setVector(const CVector &v, CVector &out) const { out = mulVector(v); }
    void setVectorWeighted(const CVector &v, float weight, CVector &out) const { out = mulVector(v) * weight; }
    void addVectorWeighted(const CVector &v, float weight, CVector &out) const { out += mulVector(v) * weight; }

private:
    float rotate(uint32 row, const CVector &v) const
    {
        return _Rows[row][0] * v.x + _Rows[row][1] * v.y + _Rows[row][2] * v.z;
    }

    std::array<std::array<float, 4>, 3> _Rows{};
};

} // namespace KV3D
