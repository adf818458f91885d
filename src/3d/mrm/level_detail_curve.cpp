#include "wyx/3d/mrm/level_detail_curve.h"

#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{

namespace
{

/// Budgets just above the minimum still give the coarsest level, which needs no geomorph.
constexpr float LevelBias = 0.05f;

} // namespace

void CLevelDetailCurve::compileDistances()
{
    InvDistanceRange = 1 / (DistanceCoarsest - DistanceFinest);
    const float middle = (DistanceCoarsest - DistanceMiddle) * InvDistanceRange;
    DistanceExponent = float(std::log(0.5) / std::log(double(middle)));
}

bool CLevelDetailCurve::changeDistances(float finest, float middle, float coarsest)
{
    // Past an infinite distance, no level is a number.
    if (!(finest >= 0 && middle > finest && coarsest > middle && std::isfinite(coarsest)))
        return false;
    DistanceFinest = finest;
    DistanceMiddle = middle;
    DistanceCoarsest = coarsest;
    compileDistances();
    return true;
}

float CLevelDetailCurve::levelFromDistance(float distance) const
{
    if (distance <= DistanceFinest)
        return 1;
    if (distance >= DistanceCoarsest)
        return 0;
    return std::pow((DistanceCoarsest - distance) * InvDistanceRange, DistanceExponent);
}

float CLevelDetailCurve::levelFromPolygonCount(float polygonCount) const
{
    if (MaxFaceCount <= MinFaceCount)
        return 1;
    const float share = (polygonCount - float(MinFaceCount)) / float(MaxFaceCount - MinFaceCount);
    return std::clamp(share - LevelBias, 0.f, 1.f);
}

float CLevelDetailCurve::trianglesAtDistance(float distance) const
{
    const float level = levelFromDistance(distance);
    if (level <= 0)
        return float(MinFaceCount);
    return float(MinFaceCount) + (float(MaxFaceCount) - float(MinFaceCount)) * (level + LevelBias);
}

void CLevelDetailCurve::serial(IStream &stream)
{
    stream.serial(MaxFaceCount, MinFaceCount);
    stream.serial(DistanceFinest, DistanceMiddle, DistanceCoarsest, InvDistanceRange, DistanceExponent);
}

} // namespace KV3D
