#include "wyx/3d/driver/view_rect.h"

#include "wyx/3d/driver/frustum.h"
#include "wyx/misc/math/matrix.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

void CViewRect::init(float x, float y, float width, float height)
{
    OriginX = std::clamp(x, 0.f, 1.f);
    OriginY = std::clamp(y, 0.f, 1.f);
    SizeX = std::clamp(width, 0.f, 1 - OriginX);
    SizeY = std::clamp(height, 0.f, 1 - OriginY);
}

void CViewRect::getRayWithPoint(float x, float y, const CMatrix &cameraMatrix, const CFrustum &frustum, CVector &start,
                                CVector &direction) const
{
    const float fractionX = (x - OriginX) / SizeX;
    const float fractionY = (y - OriginY) / SizeY;
    start = cameraMatrix.getPos();
    direction = cameraMatrix.mulVector({frustum.Left + (frustum.Right - frustum.Left) * fractionX, frustum.Near,
                                        frustum.Bottom + (frustum.Top - frustum.Bottom) * fractionY});
}

} // namespace KV3D
