#pragma once

#include "wyx/3d/particle/makers/plane_basis.h"

#include <gtest/gtest.h>

namespace KVTEST
{

inline void expectNear(const KV3D::CVector &actual, const KV3D::CVector &expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << actual.toString() << " / " << expected.toString();
    EXPECT_NEAR(actual.y, expected.y, tolerance) << actual.toString() << " / " << expected.toString();
    EXPECT_NEAR(actual.z, expected.z, tolerance) << actual.toString() << " / " << expected.toString();
}

inline void expectNear(const KV3D::CPlaneBasis &actual, const KV3D::CPlaneBasis &expected, float tolerance)
{
    expectNear(actual.X, expected.X, tolerance);
    expectNear(actual.Y, expected.Y, tolerance);
}

} // namespace KVTEST
