#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

#include <array>

namespace KV3D
{

/// A wind that swells and eases once a cycle, as the vegetation's vertex programs take it.
class CVegetableWind
{
public:
    static constexpr uint32 TableSize = 64;
    /// For each step of a cycle: the push in x and y, then its change up to the next step.
    using TTable = std::array<std::array<float, 4>, TableSize>;

    /// A plant's own frequency is a multiple of 1 / Period, so the clock can wrap after Period cycles unseen.
    static constexpr float Period = 16;

    /// Only the horizontal part of `direction` counts. `bendMin`, from 0 to 1, is the share of the bend that never
    /// eases.
    void set(const CVector &direction, float frequency, float power, float bendMin);

    /// In seconds. Summing the steps lets the frequency change without a jump.
    void advanceTo(double time);

    /// The axis that plants turn about.
    CVector getAngleAxis() const { return {-_WindDirection.y, _WindDirection.x, 0}; }
    /// The clock in cycles, the greatest bend, and half its swing.
    CVector getParameters() const;
    TTable computeTable() const;

private:
    CVector _WindDirection{1, 0, 0};
    float _WindFrequency = 1;
    float _WindPower = 1;
    float _WindBendMin = 0;
    double _WindPrecRenderTime = 0;
    float _WindAnimTime = 0;
};

} // namespace KV3D
