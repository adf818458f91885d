#pragma once

#include "gl.h"
#include "wyx/3d/driver/light.h"
#include "wyx/3d/driver/material.h"

// The engine's materials and lights in terms of OpenGL's fixed pipeline. An unknown code acts as the default.
namespace KV3D
{

void applyBlendFunction(CMaterial::TBlend source, CMaterial::TBlend destination);

/// Blending, alpha test, culling and depth.
void applyRasterState(const CMaterial &material);

void applySurfaceColors(const CMaterial &material);

/// These two set the active texture unit.
void applyCombiner(const CTexEnv &environment);
void applyTexCoordSource(const CMaterial &material, uint32 stage);

/// The current matrix must lead to eye space from the world moved by -`origin`.
void applyLight(GLenum slot, const CLight &light, const CVector &origin);

} // namespace KV3D
