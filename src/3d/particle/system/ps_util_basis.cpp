#include "wyx/3d/particle/system/ps_util.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/vector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KV3D
{

namespace
{

/// `v`, or its direction at a length whose square a float holds. Only the direction of `v` counts, but one too long or
/// too short to be measured in floats would lose it: it is divided by its largest component first. Null, infinite and
/// NaN vectors are kept as they are.
CVector measurable(const CVector &v)
{
    const float squaredLength = v.squaredNorm();
    if (squaredLength >= std::numeric_limits<float>::min() && squaredLength <= std::numeric_limits<float>::max())
        return v;
    const float largest = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    if (!(largest > 0.f) || !std::isfinite(largest))
        return v;
    return v / largest;
}

} // namespace

std::array<float, CPSUtil::TableSize> CPSUtil::_CosTable{};
std::array<float, CPSUtil::TableSize> CPSUtil::_SinTable{};
bool CPSUtil::_CosTableInitialized = false;

void CPSUtil::buildCosSinTables()
{
    constexpr float pi = 3.1415927f;
    for (uint32 index = 0; index < TableSize; ++index)
    {
        // The angle is rounded to single precision before the double-precision functions see it.
        const float angle = static_cast<float>(index) / static_cast<float>(TableSize) * 2.0f * pi;
        _CosTable[index] = static_cast<float>(std::cos(static_cast<double>(angle)));
        _SinTable[index] = static_cast<float>(std::sin(static_cast<double>(angle)));
    }
    _CosTableInitialized = true;
}

float CPSUtil::getCos(sint32 index)
{
    kvassertAs(_CosTableInitialized, "_CosTableInitialized == true");
    if (!_CosTableInitialized)
        return 0;
    return _CosTable[static_cast<uint32>(index) & (TableSize - 1)];
}

float CPSUtil::getSin(sint32 index)
{
    kvassertAs(_CosTableInitialized, "_CosTableInitialized == true");
    if (!_CosTableInitialized)
        return 0;
    return _SinTable[static_cast<uint32>(index) & (TableSize - 1)];
}

void CPSUtil::buildBasisFromVector(const CVector &v, CMatrix &dest)
{
    const CVector k = measurable(v).normalized();
    // The auxiliary axis must not be almost parallel to K, or the cross product below loses its precision.
    CVector auxiliary = CVector::K;
    for (const CVector &candidate : {CVector::I, CVector::J})
    {
        if (1.0f - std::fabs(k.dot(candidate)) > 0.001f)
        {
            auxiliary = candidate;
            break;
        }
    }
    CVector i = k.cross(auxiliary);
    i -= k.dot(i) * k;
    i.normalize();
    const CVector j = k.cross(i);
    dest.setRot(i, j, k, true);
}

} // namespace KV3D
