/*
 * Builds, stores and combines the axes X and Y that span a plane; the record holds these two
 * alone.
 */
#include "wyx/3d/particle/makers/plane_basis.h"

#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{

CPlaneBasis::CPlaneBasis(const CVector &normal)
{
    CMatrix frame;
    CPSUtil::buildBasisFromVector(normal, frame);
    X = frame.getI();
    Y = frame.getJ();
}

void CPlaneBasis::serial(IStream &stream)
{
    stream.serial(X, Y);
}

CPlaneBasis blendPlaneBasis(const CPlaneBasis &a, const CPlaneBasis &b, float alpha)
{
    // Blends the normals and rebuilds the axes, so a turn of a or b within its own plane is not
    // carried over.
    return CPlaneBasis(KVMISC::blendVector(a.getNormal(), b.getNormal(), alpha));
}

CPlaneBasis PSBinOpModulate(const CPlaneBasis &a, const CPlaneBasis &b)
{
    // Takes b's axes out of a's frame, formed by a.X, a.Y and this normal: a b.X of (0, 1, 0)
    // gives a.Y.
    const CVector z = a.getNormal();
    return {a.X * b.X.x + a.Y * b.X.y + z * b.X.z, a.X * b.Y.x + a.Y * b.Y.y + z * b.Y.z};
}

CPlaneBasis PSBinOpAdd(const CPlaneBasis &a, const CPlaneBasis &b)
{
    (void)a;
    (void)b;
    // Not supported for bases: the call is reported and a default basis comes back.
    kvassert(0);
    return {};
}

CPlaneBasis PSBinOpSubtract(const CPlaneBasis &a, const CPlaneBasis &b)
{
    (void)a;
    (void)b;
    kvassert(0);
    return {};
}

} // namespace KV3D
