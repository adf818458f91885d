/*
 * Gives the tests a printer and a matcher for vectors, and random numbers and vectors drawn in a
 * repeatable order.
 */
#pragma once

#include "wyx/misc/math/random.h"
#include "wyx/misc/math/vector.h"

#include <gmock/gmock.h>

#include <ostream>

namespace KVMISC
{

inline void PrintTo(const CVector &v, std::ostream *out)
{
    *out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

} // namespace KVMISC

namespace KVTEST
{

MATCHER_P(IsNear, expected, "is near " + testing::PrintToString(expected))
{
    // A squared distance, so vectors may lie about 0.0003 apart.
    return (arg - expected).squaredNorm() < 1e-7f;
}

inline float draw(KVMISC::CRandom &random, float low, float high)
{
    return low + (high - low) * static_cast<float>(random.next()) / KVMISC::CRandom::Max;
}

inline KVMISC::CVector drawVector(KVMISC::CRandom &random, float low = -1, float high = 1)
{
    // Braces fix the order of the draws: x, y, z.
    return {draw(random, low, high), draw(random, low, high), draw(random, low, high)};
}

} // namespace KVTEST
