#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/quat.h"

namespace KV3D
{

/// A rotation in eight bytes: the components of its unit quaternion times 32767.
struct CQuatPack
{
    sint16 x = 0;
    sint16 y = 0;
    sint16 z = 0;
    sint16 w = 0;

    void pack(const CQuat &rotation);
    CQuat unpack() const;

    bool operator==(const CQuatPack &) const = default;
    void serial(IStream &stream);
};

} // namespace KV3D
