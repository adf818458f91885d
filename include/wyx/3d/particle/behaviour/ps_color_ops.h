#pragma once

// The colour arithmetic of the attribute makers: the sampling of a colour gradient into a table, and the kernels
// that combine two colour arrays for the binary-operator maker.

#include "wyx/3d/types.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <vector>

namespace KV3D
{

/// The blend factor of a colour ratio: ratio × 255 in double precision, truncated, so 1 gives 255 and the end
/// colour is approached within a step. Ratios outside [0, 1] and NaN take the nearer end.
constexpr uint32 colorBlendFactor(float ratio)
{
    return static_cast<uint32>(std::clamp(KVMISC::truncateToInt(ratio * 255.0), 0, 255));
}

/// The colour between `c0` (at 0) and `c1` (at 1): alpha is taken in 1/255 steps, truncated (colorBlendFactor).
CRGBA blendColorGradient(CRGBA c0, CRGBA c1, float alpha);

/// Samples `numValues` keys into `table`: `nbStages` entries from each key towards the next, then the last key, so
/// (numValues - 1) × nbStages + 1 entries. Both bounds become the first key: colours have no order. A single key
/// fails an assertion and gives a table of that key alone; no key or no stage fails an assertion and leaves
/// everything as it was.
void computeGradient(const CRGBA *valueTab, uint32 numValues, uint32 nbStages, std::vector<CRGBA> &table,
                     CRGBA &minValue, CRGBA &maxValue);

/// The operator codes of the colour binary-operator maker. The two selections are the maker's own business: the
/// kernels write nothing for them.
enum TPSColorBinOpCode : uint32
{
    PSColorSelectArg1 = 0,
    PSColorSelectArg2 = 1,
    PSColorModulate = 2,
    PSColorAdd = 3,
    PSColorSubtract = 4
};

/// Combines `count` pairs of colours, read 4 bytes apart, and writes each result once at `destStride` bytes apart.
void applyColorBinOp(CRGBA *dest, const CRGBA *src1, const CRGBA *src2, uint32 destStride, uint32 count, uint32 op);
/// The same, each result written 4 times in a row (the corners of a quad).
void applyColorBinOp4(CRGBA *dest, const CRGBA *src1, const CRGBA *src2, uint32 destStride, uint32 count, uint32 op);
/// The same, each result written `numReplication` times in a row.
void applyColorBinOpN(CRGBA *dest, const CRGBA *src1, const CRGBA *src2, uint32 destStride, uint32 count, uint32 op,
                      uint32 numReplication);

} // namespace KV3D
