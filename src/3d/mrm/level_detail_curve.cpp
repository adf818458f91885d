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
    // In double: with a middle distance close to the finest one against the range, the share in float is 1, and the
    // exponent would be infinite.
    const double middle = (double(DistanceCoarsest) - DistanceMiddle) / (double(DistanceCoarsest) - DistanceFinest);
    DistanceExponent = float(std::log(0.5) / std::log(middle));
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
    // A curve is read as stored, and its derived fields may take the level out of range.
    return std::clamp(std::pow((DistanceCoarsest - distance) * InvDistanceRange, DistanceExponent), 0.f, 1.f);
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
    // A level that is no number would stop the balancing of the mesh's whole group.
    if (!(level > 0))
        return float(MinFaceCount);
    return float(MinFaceCount) + (float(MaxFaceCount) - float(MinFaceCount)) * (level + LevelBias);
}

void CLevelDetailCurve::serial(IStream &stream)
{
    stream.serial(MaxFaceCount, MinFaceCount);
    stream.serial(DistanceFinest, DistanceMiddle, DistanceCoarsest, InvDistanceRange, DistanceExponent);
    // Past the finest distance the mesh would ask for fewer than no triangles.
    if (stream.isReading())
        stream.checkData(MinFaceCount <= MaxFaceCount, "the coarsest LOD has more triangles than the finest");
}

} // namespace KV3D
