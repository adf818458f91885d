#include "wyx/3d/particle/makers/plane_basis.h"

#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KV3D
{

namespace
{

/// `normal`, or its direction at a length whose square a float holds. The length of a normal does not matter, but one
/// too long or too short to be measured in floats would lose its direction: it is divided by its largest component
/// first. Null, infinite and NaN normals are kept as they are.
CVector measurable(const CVector &normal)
{
    const float squaredLength = normal.squaredNorm();
    if (squaredLength >= std::numeric_limits<float>::min() && squaredLength <= std::numeric_limits<float>::max())
        return normal;
    const float largest = std::max({std::fabs(normal.x), std::fabs(normal.y), std::fabs(normal.z)});
    if (!(largest > 0.f) || !std::isfinite(largest))
        return normal;
    return normal / largest;
}

} // namespace

CPlaneBasis::CPlaneBasis(const CVector &normal)
{
    CMatrix frame;
    CPSUtil::buildBasisFromVector(measurable(normal), frame);
    X = frame.getI();
    Y = frame.getJ();
}

void CPlaneBasis::serial(IStream &stream)
{
    stream.serial(X, Y);
}

CPlaneBasis blendPlaneBasis(const CPlaneBasis &a, const CPlaneBasis &b, float alpha)
{
    return CPlaneBasis(KVMISC::blendVector(a.getNormal(), b.getNormal(), alpha));
}

CPlaneBasis PSBinOpModulate(const CPlaneBasis &a, const CPlaneBasis &b)
{
    const CVector z = a.getNormal();
    return {a.X * b.X.x + a.Y * b.X.y + z * b.X.z, a.X * b.Y.x + a.Y * b.Y.y + z * b.Y.z};
}

CPlaneBasis PSBinOpAdd(const CPlaneBasis &a, const CPlaneBasis &b)
{
    (void)a;
    (void)b;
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
