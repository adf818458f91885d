/*
 * Compares two bases axis by axis through the vector overload, for results that rounding keeps
 * from being equal.
 */
#pragma once

#include "support/vector_near.h"
#include "wyx/3d/particle/makers/plane_basis.h"

#include <gtest/gtest.h>

namespace KVTEST
{

inline void expectNear(const KV3D::CPlaneBasis &actual, const KV3D::CPlaneBasis &expected, float tolerance)
{
    expectNear(actual.X, expected.X, tolerance);
    expectNear(actual.Y, expected.Y, tolerance);
}

} // namespace KVTEST
