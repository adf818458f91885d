/*
 * Computes the ease and tangent weights of keys with tension, continuity and bias. prepareEase
 * must run on a key, with the key that follows it, before easeTime bends a position between the
 * two.
 */
#include "wyx/3d/animation/key.h"

#include <cmath>

namespace KV3D
{

void CTCBParameters::serialParameters(IStream &stream)
{
    stream.serial(Tension, Continuity, Bias, EaseIn, EaseOut);
}

void CTCBParameters::prepareEase(const CTCBParameters &following)
{
    EaseStart = EaseOut;
    EaseEnd = following.EaseIn;
    // Overlapping eases are scaled to add up to 1, so 0.9 and 0.6 become 0.6 and 0.4, which keeps
    // the divisor of the slope at 1 or more.
    if (const float sum = EaseStart + EaseEnd; sum > 1)
    {
        EaseStart /= sum;
        EaseEnd /= sum;
    }

    EaseSlope = 1 / (2 - EaseStart - EaseEnd);
    if (EaseStart != 0)
        EaseSlopeOverStart = EaseSlope / EaseStart;
    if (EaseEnd != 0)
        EaseSlopeOverEnd = EaseSlope / EaseEnd;
}

float CTCBParameters::easeTime(float u) const
{
    // A slope of 0.5 means that both eases are 0.
    if (u == 0 || u == 1 || EaseSlope == 0.5f)
        return u;
    if (u < EaseStart)
        return EaseSlopeOverStart * u * u;
    if (u < 1 - EaseEnd)
        return EaseSlope * (2 * u - EaseStart);
    const float rest = 1 - u;
    return 1 - EaseSlopeOverEnd * rest * rest;
}

CTCBWeights CTCBParameters::tcbWeights(float before, float after) const
{
    // With all three parameters at 0, each weight is half of before or after.
    const float a = 1 - Continuity;
    const float b = 1 - Bias;
    const float h = (1 - Tension) * 0.5f;
    return {.InM = h * a * (2 - b) * before,
            .InP = h * (2 - a) * b * before,
            .OutM = h * (2 - a) * (2 - b) * after,
            .OutP = h * a * b * after};
}

void CKeyTCB<KVMISC::CAngleAxis>::serial(IStream &stream)
{
    CKey::serial(stream);
    serialParameters(stream);
}

} // namespace KV3D
