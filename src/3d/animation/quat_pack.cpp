/*
 * Stores a rotation as four signed 16-bit components and normalises it again on unpacking, as
 * rounding changes its length.
 */
#include "wyx/3d/animation/quat_pack.h"

#include "wyx/misc/math/rounding.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

namespace KV3D
{

void CQuatPack::pack(const CQuat &rotation)
{
    KVMISC::CQuatDouble unit(rotation);
    unit.normalize();
    // Rounds to the nearest step: 1 gives 32767, 0.5 gives 16384. The clamp keeps the range
    // symmetric, leaving -32768 unused.
    const auto quantise = [](double component)
    { return sint16(std::clamp(KVMISC::floorToInt(component * 32767 + 0.5), -32767, 32767)); };
    *this = {quantise(unit.x), quantise(unit.y), quantise(unit.z), quantise(unit.w)};
}

CQuat CQuatPack::unpack() const
{
    constexpr double step = 1.0f / 32767;
    KVMISC::CQuatDouble unit(x * step, y * step, z * step, w * step);
    unit.normalize();
    return unit.toQuat();
}

void CQuatPack::serial(IStream &stream)
{
    stream.serial(x, y, z, w);
}

} // namespace KV3D
