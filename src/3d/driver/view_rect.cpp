#include "wyx/3d/driver/view_rect.h"

#include "wyx/3d/driver/frustum.h"
#include "wyx/misc/math/matrix.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// What is no number is taken as nought, so that the rectangle always lies within the target.
float clampOrZero(float value, float highest)
{
    return value > 0 ? std::min(value, highest) : 0;
}

} // namespace

void CViewRect::init(float x, float y, float width, float height)
{
    OriginX = clampOrZero(x, 1);
    OriginY = clampOrZero(y, 1);
    SizeX = clampOrZero(width, 1 - OriginX);
    SizeY = clampOrZero(height, 1 - OriginY);
}

void CViewRect::getRayWithPoint(float x, float y, const CMatrix &cameraMatrix, const CFrustum &frustum, CVector &start,
                                CVector &direction) const
{
    // A view of no width or height has its every point on its origin's edge.
    const auto fraction = [](float position, float origin, float size)
    { return size > 0 ? (position - origin) / size : 0; };
    const float fractionX = fraction(x, OriginX, SizeX);
    const float fractionY = fraction(y, OriginY, SizeY);
    start = cameraMatrix.getPos();
    direction = cameraMatrix.mulVector({frustum.Left + (frustum.Right - frustum.Left) * fractionX, frustum.Near,
                                        frustum.Bottom + (frustum.Top - frustum.Bottom) * fractionY});
}

} // namespace KV3D
