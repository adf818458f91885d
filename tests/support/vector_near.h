#pragma once

#include "wyx/misc/math/vector.h"

#include <gtest/gtest.h>

namespace KVTEST
{

/// Each coordinate of `actual` within `tolerance` of the same coordinate of `expected`.
inline void expectNear(const KVMISC::CVector &actual, const KVMISC::CVector &expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << actual.toString() << " / " << expected.toString();
    EXPECT_NEAR(actual.y, expected.y, tolerance) << actual.toString() << " / " << expected.toString();
    EXPECT_NEAR(actual.z, expected.z, tolerance) << actual.toString() << " / " << expected.toString();
}

} // namespace KVTEST
