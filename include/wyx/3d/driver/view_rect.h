#pragma once

#include "wyx/misc/math/vector.h"

namespace KVMISC
{
class CMatrix;
}

namespace KV3D
{

class CFrustum;

/// The part of the render target that a view covers, in fractions of it from the bottom left.
class CViewRect
{
public:
    float OriginX = 0;
    float OriginY = 0;
    float SizeX = 1;
    float SizeY = 1;

    /// Clamped to the target.
    void init(float x, float y, float width, float height);
    void initFullScreen() { *this = {}; }
    /// A centred band of three quarters of the height.
    void init16_9() { *this = {0, 0.125f, 1, 0.75f}; }

    /// The world ray through a point of the render target. `direction` reaches the near plane. A view of no width
    /// or height takes every point to its origin's edge.
    void getRayWithPoint(float x, float y, const KVMISC::CMatrix &cameraMatrix, const CFrustum &frustum,
                         KVMISC::CVector &start, KVMISC::CVector &direction) const;

    bool operator==(const CViewRect &) const = default;
};

/// The part of the render target that draws and clears may change, in the same units. The default is all of it.
struct CScissorRect
{
    float X = 0;
    float Y = 0;
    float Width = 1;
    float Height = 1;

    bool operator==(const CScissorRect &) const = default;
};

} // namespace KV3D
