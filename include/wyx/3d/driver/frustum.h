#pragma once

#include "wyx/misc/math/vector.h"

namespace KV3D
{

/// A view volume in camera space: x to the right, y forward, z up. In perspective the sides are measured on the near
/// plane. Screen points run from 0 to 1 from the bottom left.
class CFrustum
{
public:
    float Left = -0.5f;
    float Right = 0.5f;
    float Bottom = -0.5f;
    float Top = 0.5f;
    float Near = 0.01f;
    float Far = 1;
    bool Perspective = true;

    void init(float left, float right, float bottom, float top, float znear, float zfar, bool perspective = true);
    void initCentered(float width, float height, float znear, float zfar, bool perspective = true);
    /// `fov` is the horizontal angle in radians.
    void initPerspective(float fov, float aspectRatio, float znear, float zfar);

    void getValues(float &left, float &right, float &bottom, float &top, float &znear, float &zfar) const;
    /// 1 for a frustum without height.
    float getAspectRatio() const;

    /// The screen point, with z = 0.
    KVMISC::CVector project(const KVMISC::CVector &point) const;
    /// The screen point, with the negated depth as z.
    KVMISC::CVector projectZ(const KVMISC::CVector &point) const;
    /// Perspective only. `screen.z` runs from 0 at the near plane to 1 at the far one, linear in 1 / depth.
    KVMISC::CVector unProject(const KVMISC::CVector &screen) const;
    /// `screen.z` is the depth itself. An orthographic frustum only reorders the axes.
    KVMISC::CVector unProjectZ(const KVMISC::CVector &screen) const;

    bool operator==(const CFrustum &) const = default;

private:
    KVMISC::CVector toScreen(const KVMISC::CVector &point, float inverseWidth, float inverseHeight) const;
};

} // namespace KV3D
