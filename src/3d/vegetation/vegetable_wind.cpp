#include "wyx/3d/vegetation/vegetable_wind.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace KV3D
{

void CVegetableWind::set(const CVector &direction, float frequency, float power, float bendMin)
{
    _WindDirection = CVector(direction.x, direction.y, 0).normalized();
    _WindFrequency = frequency;
    _WindPower = power;
    // Written so that NaN gives 0 too: a NaN share would make every bent vertex NaN.
    _WindBendMin = bendMin > 0 ? std::min(bendMin, 1.f) : 0;
}

void CVegetableWind::advanceTo(double time)
{
    const double cycles = _WindAnimTime + (time - _WindPrecRenderTime) * _WindFrequency;
    _WindPrecRenderTime = time;
    // A frequency or a time that is no number or infinite would leave the clock NaN for good: the clock waits.
    if (!std::isfinite(cycles))
        return;
    // Too many cycles for a float are wrapped first.
    const double narrowable =
        std::abs(cycles) < std::numeric_limits<float>::max() ? cycles : std::fmod(cycles, double(Period));
    _WindAnimTime = std::fmod(static_cast<float>(narrowable), Period);
}

CVector CVegetableWind::getParameters() const
{
    return {_WindAnimTime, _WindPower, _WindPower * (1 - _WindBendMin) / 2};
}

CVegetableWind::TTable CVegetableWind::computeTable() const
{
    const auto pushAt = [this](uint32 step)
    {
        const auto swell = static_cast<float>(1 - std::cos(2 * std::numbers::pi * step / TableSize));
        return _WindDirection * ((2 * _WindBendMin + (1 - _WindBendMin) * swell) * _WindPower);
    };

    TTable table;
    CVector push = pushAt(0);
    for (uint32 step = 0; step < TableSize; ++step)
    {
        const CVector next = pushAt(step + 1);
        table[step] = {push.x, push.y, next.x - push.x, next.y - push.y};
        push = next;
    }
    return table;
}

} // namespace KV3D
