#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

namespace KV3D
{

/// The plane in which a particle's face, quad or shock wave is drawn, spanned by `X` and `Y`. A plain value of six
/// floats: nothing keeps it orthonormal once it is built.
struct CPlaneBasis
{
    CVector X;
    CVector Y;

    /// Both vectors null.
    constexpr CPlaneBasis() = default;
    constexpr CPlaneBasis(const CVector &x, const CVector &y) : X(x), Y(y) {}

    /// X then Y, three floats each: 24 bytes in a binary stream, without a version.
    void serial(IStream &stream);

    constexpr bool operator==(const CPlaneBasis &) const = default;
};

static_assert(sizeof(CPlaneBasis) == 24, "bases are stored and drawn six floats apart");

} // namespace KV3D
