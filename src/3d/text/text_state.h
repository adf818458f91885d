#pragma once

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/material.h"

namespace KV3D
{

/// Makes x and z count pixels from the bottom left of the viewport.
inline void setUpPixelView(IDriver &driver, uint32 width, uint32 height)
{
    driver.setFrustumProjection(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1, false);
    driver.setViewMatrix(KVMISC::CMatrix::Identity);
}

inline void setUpTextDepth(CMaterial &material, bool test, bool write)
{
    material.setZFunc(test ? CMaterial::TZFunc::LessEqual : CMaterial::TZFunc::Always);
    material.setZWrite(write);
}

} // namespace KV3D
