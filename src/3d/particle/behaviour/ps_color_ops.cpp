/*
 * Fills gradient tables by blending between neighbouring key colours, and combines two colour
 * arrays into a third through the array functions of CRGBA. The two short forms of the binary
 * operation differ only in the replication count that they pass on.
 */
#include "wyx/3d/particle/behaviour/ps_color_ops.h"

#include "wyx/misc/log/debug.h"

namespace KV3D
{

CRGBA blendColorGradient(CRGBA c0, CRGBA c1, float alpha)
{
    CRGBA result;
    result.blendByFactor(c0, c1, colorBlendFactor(alpha));
    return result;
}

// Three keys with 4 stages give 2 × 4 + 1 = 9 entries: keys 0 and 1 open 4 stages each, and the
// last key closes the table exactly, without blending. With no keys or no stages the outputs stay
// as they were.
void computeGradient(const CRGBA *valueTab, uint32 numValues, uint32 nbStages, std::vector<CRGBA> &table,
                     CRGBA &minValue, CRGBA &maxValue)
{
    kvassert(numValues > 1);
    kvassert(nbStages > 0);
    if (numValues == 0 || nbStages == 0)
        return;

    minValue = maxValue = valueTab[0];
    table.resize(size_t(numValues - 1) * nbStages + 1);
    const float step = 1.0f / static_cast<float>(nbStages);
    // Summed in float over many stages, alpha can pass 1 before the last entry: colorBlendFactor stops it at 255.
    CRGBA *entry = table.data();
    for (uint32 key = 0; key + 1 < numValues; ++key)
    {
        float alpha = 0;
        for (uint32 stage = 0; stage < nbStages; ++stage, alpha += step)
            *entry++ = blendColorGradient(valueTab[key], valueTab[key + 1], alpha);
    }
    *entry = valueTab[numValues - 1];
}

void applyColorBinOpN(CRGBA *dest, const CRGBA *src1, const CRGBA *src2, uint32 destStride, uint32 count, uint32 op,
                      uint32 numReplication)
{
    // Both sources are tightly packed; only the destination can have other data between its
    // colours. An unknown operation leaves the destination untouched.
    constexpr uint32 sourceStride = sizeof(CRGBA);
    switch (op)
    {
    case PSColorModulate:
        CRGBA::modulateColors(dest, src1, src2, count, sourceStride, destStride, numReplication);
        break;
    case PSColorAdd:
        CRGBA::addColors(dest, src1, src2, count, sourceStride, destStride, numReplication);
        break;
    case PSColorSubtract:
        CRGBA::subtractColors(dest, src1, src2, count, sourceStride, destStride, numReplication);
        break;
    default:
        break;
    }
}

void applyColorBinOp(CRGBA *dest, const CRGBA *src1, const CRGBA *src2, uint32 destStride, uint32 count, uint32 op)
{
    applyColorBinOpN(dest, src1, src2, destStride, count, op, 1);
}

void applyColorBinOp4(CRGBA *dest, const CRGBA *src1, const CRGBA *src2, uint32 destStride, uint32 count, uint32 op)
{
    applyColorBinOpN(dest, src1, src2, destStride, count, op, 4);
}

} // namespace KV3D
