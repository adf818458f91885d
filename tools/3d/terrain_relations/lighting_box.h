/*
 * Keeps a casting and a receiving box that grow by merging and may be void; CLightingBox passes
 * each operation on to both.
 */
#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/axis_box.h"

namespace KV3D
{

struct CVoidableBox
{
    KVMISC::CAxisBox Box;
    bool IsVoid = true;

    void merge(const CVoidableBox &other)
    {
        // A void box adds nothing and is replaced by the first real one, so its default Box never
        // widens a union.
        if (!other.IsVoid)
            *this = {IsVoid ? other.Box : KVMISC::CAxisBox::computeAxisBoxUnion(Box, other.Box), false};
    }
    void transform(const CMatrix &matrix)
    {
        if (!IsVoid)
            Box = KVMISC::CAxisBox::transformAxisBox(matrix, Box);
    }
    // Only a box without extent on all three axes becomes void; a flat one stays.
    void voidIfNull() { IsVoid = IsVoid || Box.getHalfSize() == CVector::Null; }
};

/// Around what throws shadows, and around what takes them.
struct CLightingBox
{
    CVoidableBox CastingBox;
    CVoidableBox ReceivingBox;

    void merge(const CLightingBox &other)
    {
        CastingBox.merge(other.CastingBox);
        ReceivingBox.merge(other.ReceivingBox);
    }
    void transform(const CMatrix &matrix)
    {
        CastingBox.transform(matrix);
        ReceivingBox.transform(matrix);
    }
    void voidIfNull()
    {
        CastingBox.voidIfNull();
        ReceivingBox.voidIfNull();
    }
};

} // namespace KV3D
