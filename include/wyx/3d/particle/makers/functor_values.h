#pragma once

// What the value functors of the attribute makers share: the blend of two values of each type, the lookup of a
// sample table, and the colour byte orders.
//
// A value type joins the blend and gradient functors with an overload of `blendValues` found beside the type, and,
// when its gradient bounds are not taken over every key, a specialisation of `GradientBoundKeys`.

#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/behaviour/ps_color_ops.h"
#include "wyx/3d/types.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace KV3D
{

struct CPlaneBasis;

/// The largest last index of a sample table: a float ratio addresses each entry up to there, and no further.
inline constexpr uint32 MaxTableIndex = 1u << 24;

/// The most memory that one sample table takes: far beyond what an effect asks for (a few keys of at most a few
/// hundred stages, a curve of a thousand samples), and a sixteenth of what every stream grants the memory that its
/// records unfold to (IStream::UnstoredBytesGranted), so that a system holds many such tables beside the largest
/// located and still reads back from a record of a few bytes. A system whose tables pass that together is refused
/// when it is written (CParticleSystem::serial).
inline constexpr uint64 MaxTableBytes = 1 << 20;
static_assert(16 * MaxTableBytes <= KVMISC::IStream::UnstoredBytesGranted);

/// The largest last index of a sample table of T that a setter takes and a record may ask for.
template <class T>
inline constexpr uint32 MaxTableIndexOf = uint32(std::min<uint64>(MaxTableIndex, MaxTableBytes / sizeof(T) - 1));

/// Charges a table of `lastIndex` + 1 values of T that a record's counts unfold to, and that the record does not hold,
/// to what the stream lets its records unfold to, before the table is built: throws EStreamOverflow beyond it.
template <class T>
void claimTable(KVMISC::IStream &stream, uint32 lastIndex)
{
    stream.claimUnstoredBytes((uint64(lastIndex) + 1) * sizeof(T));
}

// The blend of two values at a ratio: `start` at 0, `end` at 1. Numbers are blended in double precision as
// start × (1 − ratio) + end × ratio and converted once; ratios outside [0, 1] extrapolate.

/// Rounded to the nearest float. Ratios 0 and 1 give the ends themselves, where an infinite other end times 0 would
/// give NaN.
inline float blendValues(float start, float end, float ratio)
{
    if (ratio == 0)
        return start;
    if (ratio == 1)
        return end;
    const double r = ratio;
    return static_cast<float>(start * (1 - r) + end * r);
}

/// Truncated toward zero; a sum outside the range of sint32, or NaN, gives −2147483648.
sint32 blendValues(sint32 start, sint32 end, float ratio);

/// Truncated toward zero through a 64-bit integer whose low 32 bits are kept; a sum of magnitude 2^63 or more,
/// or NaN, gives 0.
uint32 blendValues(uint32 start, uint32 end, float ratio);

/// Per channel, by CRGBA::blendByFactor at colorBlendFactor(ratio); the bytes are taken in the order they are held.
inline CRGBA blendValues(CRGBA start, CRGBA end, float ratio)
{
    CRGBA result;
    result.blendByFactor(start, end, colorBlendFactor(ratio));
    return result;
}

/// Which keys of a gradient its minimum and maximum are taken from.
enum class TGradientBounds
{
    AllKeys,
    AllButLastKey,
    /// For types without an order: both bounds are the first key.
    FirstKey
};

template <class T>
inline constexpr TGradientBounds GradientBoundKeys = TGradientBounds::AllKeys;

template <>
inline constexpr TGradientBounds GradientBoundKeys<CRGBA> = TGradientBounds::FirstKey;

/// A plane-basis gradient is bounded by every key but its last.
template <>
inline constexpr TGradientBounds GradientBoundKeys<CPlaneBasis> = TGradientBounds::AllButLastKey;

/// Entry floor(lastIndex × ratio) of `table`, the product rounded to a float first, so that ratio 1 gives entry
/// `lastIndex`. The index is clamped into the table: negative ratios and NaN give the first entry, an empty table
/// T's zero.
template <class T>
T lookupSample(std::span<const T> table, uint32 lastIndex, float ratio)
{
    if (table.empty()) [[unlikely]]
        return T{};
    float position = static_cast<float>(static_cast<double>(lastIndex) * ratio);
    position = position > 0 ? position : 0;
    const size_t last = table.size() - 1;
    const size_t index = position < static_cast<float>(last) ? static_cast<size_t>(position) : last;
    return table[std::min(index, last)];
}

/// The colour byte order of a colour functor: the driver's vertex colour order.
using TPSColorFormat = CVertexBuffer::TVertexColorFormat;

/// Swaps red and blue in each colour.
inline void swapRedAndBlue(std::span<CRGBA> colors)
{
    for (CRGBA &color : colors)
        color.swapRedAndBlue();
}

/// `color`, given in RGBA order, in the byte order `format`; the same swap also converts back.
constexpr CRGBA inColorFormat(CRGBA color, TPSColorFormat format)
{
    if (format == CVertexBuffer::BGRA)
        color.swapRedAndBlue();
    return color;
}

} // namespace KV3D
