/*
 * Converts between points in view space, where y is the depth, and screen fractions that run from
 * 0 to 1 across the near plane. The init methods reduce their arguments to six stored planes and a
 * perspective flag, which the conversions then read. Both projections share toScreen, while
 * unProject first turns a normalized depth into a distance and passes it to unProjectZ.
 */
#include "wyx/3d/driver/frustum.h"

#include "wyx/misc/log/debug.h"

#include <cmath>

using KVMISC::CVector;

namespace KV3D
{

void CFrustum::init(float left, float right, float bottom, float top, float znear, float zfar, bool perspective)
{
    *this = {left, right, bottom, top, znear, zfar, perspective};
}

void CFrustum::initCentered(float width, float height, float znear, float zfar, bool perspective)
{
    init(-width / 2, width / 2, -height / 2, height / 2, znear, zfar, perspective);
}

void CFrustum::initPerspective(float fov, float aspectRatio, float znear, float zfar)
{
    // The angle is horizontal and in radians. With pi/2 and a near plane at 1, the width is
    // tan(pi/4) * 2 = 2, so the sides lie at -1 and 1.
    const float width = static_cast<float>(std::tan(double{fov / 2})) * (2 * znear);
    initCentered(width, aspectRatio != 0 ? width / aspectRatio : 0, znear, zfar, true);
}

void CFrustum::getValues(float &left, float &right, float &bottom, float &top, float &znear, float &zfar) const
{
    left = Left;
    right = Right;
    bottom = Bottom;
    top = Top;
    znear = Near;
    zfar = Far;
}

float CFrustum::getAspectRatio() const
{
    return Top != Bottom ? (Right - Left) / (Top - Bottom) : 1;
}

CVector CFrustum::toScreen(const CVector &point, float inverseWidth, float inverseHeight) const
{
    const auto toFraction = [&](float lateral, float sides, float inverseExtent)
    {
        // Near 1, sides -1 and 1, lateral 1 at depth 2: doubled is 1, and (1 * 0.5 + 1) * 0.5
        // gives 0.75.
        const float doubled = Perspective ? 2 * Near * lateral / point.y : 2 * lateral;
        return ((doubled - sides) * inverseExtent + 1) * 0.5f;
    };
    return {toFraction(point.x, Right + Left, inverseWidth), toFraction(point.z, Top + Bottom, inverseHeight), 0};
}

CVector CFrustum::project(const CVector &point) const
{
    return toScreen(point, 1 / (Right - Left), 1 / (Top - Bottom));
}

CVector CFrustum::projectZ(const CVector &point) const
{
    // A flat extent gets scale 1 here, where project would divide by zero.
    const auto inverse = [](float extent) { return extent != 0 ? 1 / extent : 1; };
    const CVector screen = toScreen(point, inverse(Right - Left), inverse(Top - Bottom));
    return {screen.x, screen.y, -point.y};
}

CVector CFrustum::unProject(const CVector &screen) const
{
    kvassert(Perspective);
    if (!Perspective)
        return CVector::Null;
    // Reciprocals of depth are interpolated, as in a depth buffer: z 0 gives Near and z 1 gives
    // Far. With planes 1 and 10, z 0.5 gives 1 / 0.55, about 1.82.
    const float depth = 1 / (1 / Far + (1 / Near - 1 / Far) * (1 - screen.z));
    return unProjectZ({screen.x, screen.y, depth});
}

CVector CFrustum::unProjectZ(const CVector &screen) const
{
    const float depth = screen.z;
    if (!Perspective)
        return {screen.x, -depth, screen.y};
    const auto toLateral = [&](float fraction, float low, float high)
    { return depth * ((2 * fraction - 1) * (high - low) + (high + low)) / (2 * Near); };
    return {toLateral(screen.x, Left, Right), depth, toLateral(screen.y, Bottom, Top)};
}

} // namespace KV3D
