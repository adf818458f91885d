#pragma once

#include "wyx/3d/landscape/bezier_control_net.h"

#include <array>

namespace KV3D
{

template <class Real>
std::array<Real, 4> bernsteinWeights(Real x)
{
    const Real rest = 1 - x;
    return {rest * rest * rest, 3 * x * (rest * rest), 3 * (x * x) * rest, x * x * x};
}

/// Built data depends on the order of this sum.
template <class Sum, class Point, class Real>
Sum weightedSum(const CControlPoints<Point> &net, const std::array<Real, 4> &alongS, const std::array<Real, 4> &alongT)
{
    Sum sum{};
#pragma GCC unroll 16
    for (uint32 index = 0; index < 16; ++index)
        sum += Sum(net.gridPoint(index % 4, index / 4)) * (alongS[index % 4] * alongT[index / 4]);
    return sum;
}

template <class Point>
void completeInteriors(CControlPoints<Point> &net)
{
    for (uint32 corner = 0; corner < 4; ++corner)
        net.Interiors[corner] = net.Tangents[(2 * corner + 7) % 8] + net.Tangents[2 * corner] - net.Vertices[corner];
}

/// The corner that a tangent is next to, and the other end of its edge.
constexpr uint32 nearCornerOf(uint32 tangent)
{
    return (tangent + 1) / 2 % 4;
}

constexpr uint32 farCornerOf(uint32 tangent)
{
    return (tangent / 2 + 1 - tangent % 2) % 4;
}

} // namespace KV3D
