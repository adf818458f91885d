#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/rgba.h"

#include <algorithm>
#include <string_view>

namespace KV3D
{

struct CPlaneBasis;

/// What the attribute makers need to know of each value type they produce. A type without a specialisation reports
/// "UNKNOWN", as the signed integer does in stored data and tools.
template <class T>
struct CPSValueTraits
{
    static constexpr std::string_view TypeName = "UNKNOWN";
    /// Numbers have an order and bounds; the makers of other types report T's default as their bounds.
    static constexpr bool IsNumber = false;
};

template <>
struct CPSValueTraits<float>
{
    static constexpr std::string_view TypeName = "float";
    static constexpr bool IsNumber = true;
    static constexpr bool IsSigned = true;
};

template <>
struct CPSValueTraits<sint32>
{
    static constexpr std::string_view TypeName = "UNKNOWN";
    static constexpr bool IsNumber = true;
    static constexpr bool IsSigned = true;
};

template <>
struct CPSValueTraits<uint32>
{
    /// Unsigned makers were stored under the 32-bit integer's name.
    static constexpr std::string_view TypeName = "int32";
    static constexpr bool IsNumber = true;
    static constexpr bool IsSigned = false;
};

template <>
struct CPSValueTraits<CRGBA>
{
    static constexpr std::string_view TypeName = "CRGBA";
    static constexpr bool IsNumber = false;
};

template <>
struct CPSValueTraits<CPlaneBasis>
{
    static constexpr std::string_view TypeName = "CPlaneBasis";
    static constexpr bool IsNumber = false;
};

// The arithmetic of the binary-operator makers: first value a, second b. Another value type adds its overloads
// beside its own declaration.

constexpr float PSBinOpModulate(float a, float b)
{
    return a * b;
}
constexpr float PSBinOpAdd(float a, float b)
{
    return a + b;
}
constexpr float PSBinOpSubtract(float a, float b)
{
    return a - b;
}

/// Integers wrap on 32 bits.
constexpr sint32 PSBinOpModulate(sint32 a, sint32 b)
{
    return sint32(uint32(a) * uint32(b));
}
constexpr sint32 PSBinOpAdd(sint32 a, sint32 b)
{
    return sint32(uint32(a) + uint32(b));
}
constexpr sint32 PSBinOpSubtract(sint32 a, sint32 b)
{
    return sint32(uint32(a) - uint32(b));
}

constexpr uint32 PSBinOpModulate(uint32 a, uint32 b)
{
    return a * b;
}
constexpr uint32 PSBinOpAdd(uint32 a, uint32 b)
{
    return a + b;
}
/// Stops at 0.
constexpr uint32 PSBinOpSubtract(uint32 a, uint32 b)
{
    return a < b ? 0 : a - b;
}

/// Per channel, all four: (a × b) >> 8, so white by white gives 254.
constexpr CRGBA PSBinOpModulate(CRGBA a, CRGBA b)
{
    CRGBA result;
    result.modulate(a, b);
    return result;
}
/// Per channel, all four: min(a + b, 255).
constexpr CRGBA PSBinOpAdd(CRGBA a, CRGBA b)
{
    CRGBA result;
    result.addClamped(a, b);
    return result;
}
/// Per channel, all four: max(a − b, 0).
constexpr CRGBA PSBinOpSubtract(CRGBA a, CRGBA b)
{
    CRGBA result;
    result.subtractClamped(a, b);
    return result;
}

} // namespace KV3D
