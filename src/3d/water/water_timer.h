/*
 * Gives the water code one shared timer for its rendering.
 */
#pragma once

#include "wyx/misc/runtime/h_timer.h"

namespace KV3D
{

inline constinit KVMISC::CHTimer WaterRenderTimer("KV3D_Water_Render");

} // namespace KV3D
