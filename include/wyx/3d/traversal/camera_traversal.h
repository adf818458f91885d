#pragma once

#include "wyx/3d/driver/frustum.h"
#include "wyx/3d/types.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/plane.h"

#include <array>

namespace KV3D
{

class CScene;

/// The places of the planes in a whole pyramid. One that a portal has narrowed keeps the first two.
enum TPyramidPlane : uint32
{
    NearPlane,
    FarPlane,
    LeftPlane,
    TopPlane,
    RightPlane,
    BottomPlane,
    NumPyramidPlanes
};

/// The faces of the frustum in camera space, turned outwards.
std::array<CPlane, NumPyramidPlanes> buildViewPyramid(const CFrustum &frustum);

/// The base of the traversals that need to know the camera.
class CCameraTraversal : public CFrustum
{
public:
    CScene *const Scene;
    /// From camera to world, and back.
    CMatrix CamMatrix;
    CMatrix ViewMatrix;
    CVector CamPos;
    CVector CamLook;

    explicit CCameraTraversal(CScene &scene) : Scene(&scene) {}

    void setFrustum(const CFrustum &frustum) { CFrustum::operator=(frustum); }
    void setCamMatrix(const CMatrix &matrix) { CamMatrix = matrix; }
    /// Derives the other members from `CamMatrix`.
    void update();
};

} // namespace KV3D
