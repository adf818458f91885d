/*
 * Orders fractions by cross-multiplying them in 128 bits, so that neither division nor overflow
 * can disturb the result.
 */
#pragma once

#include "wyx/misc/types.h"

namespace KVVESK
{

/// A fraction that compares without rounding. Its denominator is positive.
struct CExactRatio
{
    sint64 Num = 0;
    sint64 Den = 1;

    constexpr bool operator<(const CExactRatio &other) const
    {
        // 1/2 < 2/3 becomes 1 * 3 < 2 * 2; a negative denominator would turn the order round.
        return product(Num, other.Den) < product(other.Num, Den);
    }
    constexpr bool operator==(const CExactRatio &other) const
    {
        return product(Num, other.Den) == product(other.Num, Den);
    }

    constexpr double toDouble() const { return double(Num) / double(Den); }

private:
    __extension__ using TWide = __int128;

    static constexpr TWide product(sint64 a, sint64 b) { return TWide(a) * b; }
};

} // namespace KVVESK
