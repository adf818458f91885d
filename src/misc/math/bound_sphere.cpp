#include "wyx/misc/math/bound_sphere.h"

#include "wyx/misc/math/matrix.h"

#include <algorithm>
#include <cmath>

namespace KVMISC
{
namespace
{

float getLargestScale(const CMatrix &matrix)
{
    if (!matrix.hasScalePart() || matrix.hasScaleUniform())
        return std::abs(matrix.getScaleUniform());
    return std::sqrt(std::max({matrix.getI().squaredNorm(), matrix.getJ().squaredNorm(), matrix.getK().squaredNorm()}));
}

} // namespace

void CBoundSphere::applyTransform(const CMatrix &matrix, CBoundSphere &result) const
{
    result = {matrix.mulPoint(Center), Radius * getLargestScale(matrix)};
}

void CBoundSphere::setUnion(const CBoundSphere &first, const CBoundSphere &second)
{
    const bool firstIsBig = first.Radius > second.Radius;
    const CBoundSphere big = firstIsBig ? first : second;
    const CBoundSphere small = firstIsBig ? second : first;
    const CVector toSmall = small.Center - big.Center;
    const float distance = toSmall.norm();
    if (distance <= big.Radius - small.Radius)
    {
        *this = big;
        return;
    }
    Radius = (small.Radius + (distance + big.Radius)) / 2;
    Center = big.Center + toSmall.normalized() * (Radius - big.Radius);
}

} // namespace KVMISC
