/*
 * Brings in OpenGL with its extension prototypes, whose macro must precede the include, and adds
 * helpers for switches and colours.
 */
#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/rgba.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <array>

namespace KV3D
{

inline void setGlEnabled(GLenum capability, bool on)
{
    on ? glEnable(capability) : glDisable(capability);
}

inline std::array<GLfloat, 4> toGlColor(CRGBA color)
{
    const KVMISC::CColorF unit(color);
    return {unit.R, unit.G, unit.B, unit.A};
}

} // namespace KV3D
