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

    /// The orthonormal basis of the plane across `normal`, with X × Y = normal / |normal|; the length of `normal` does
    /// not matter. The null normal gives null X and Y.
    explicit CPlaneBasis(const CVector &normal);

    /// X × Y, not normalised.
    CVector getNormal() const { return X.cross(Y); }

    /// X then Y, three floats each: 24 bytes in a binary stream, without a version.
    void serial(IStream &stream);

    constexpr bool operator==(const CPlaneBasis &) const = default;
};

static_assert(sizeof(CPlaneBasis) == 24, "bases are stored and drawn six floats apart");

/// By X, then by Y, each by x, then y, then z: the order of the minimum and maximum of the makers.
constexpr bool operator<(const CPlaneBasis &a, const CPlaneBasis &b)
{
    return a.X != b.X ? a.X < b.X : a.Y < b.Y;
}

/// The basis across the blend of the two normals: (1 − alpha) a.getNormal() + alpha b.getNormal(). Only the
/// orientation of the plane is blended; the lengths of the normals weigh them, and alpha may lie outside [0, 1].
/// Normals that cancel give the null basis.
CPlaneBasis blendPlaneBasis(const CPlaneBasis &a, const CPlaneBasis &b, float alpha);

/// The blend of the value functors (see functor_values.h).
inline CPlaneBasis blendValues(const CPlaneBasis &start, const CPlaneBasis &end, float ratio)
{
    return blendPlaneBasis(start, end, ratio);
}

// The combinations of the binary-operator makers.

/// `b` read in the frame (a.X, a.Y, a.X × a.Y): X = b.X.x a.X + b.X.y a.Y + b.X.z (a.X × a.Y), Y alike. Nothing is
/// normalised.
CPlaneBasis PSBinOpModulate(const CPlaneBasis &a, const CPlaneBasis &b);

/// Bases have no sum or difference: these report, and give the null basis.
CPlaneBasis PSBinOpAdd(const CPlaneBasis &a, const CPlaneBasis &b);
CPlaneBasis PSBinOpSubtract(const CPlaneBasis &a, const CPlaneBasis &b);

} // namespace KV3D
