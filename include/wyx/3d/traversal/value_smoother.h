/*
 * The mean is a kept sum divided by a count, so reading it never walks the stored values.
 */
#pragma once

#include "wyx/misc/types.h"

#include <vector>

namespace KV3D
{

/// The mean of the last values.
class CValueSmoother
{
public:
    explicit CValueSmoother(uint32 count = 16) { init(count); }

    void init(uint32 count);
    void reset();
    void addValue(float value);
    /// 0 without values.
    float getSmoothValue() const { return _NumFrame > 0 ? _ValueSum / static_cast<float>(_NumFrame) : 0; }
    bool empty() const { return _NumFrame == 0; }

private:
    std::vector<float> _Values;
    uint32 _CurFrame = 0;
    // Divides the sum, so getSmoothValue tests it for zero first.
    uint32 _NumFrame = 0;
    float _ValueSum = 0;
};

} // namespace KV3D
