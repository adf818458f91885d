/*
 * Clears the driver's three program slots, so that the fixed pipeline does the drawing.
 */
#pragma once

#include "wyx/3d/driver/driver.h"

namespace KV3D
{

inline void useFixedPipeline(IDriver &driver)
{
    driver.activeVertexProgram(nullptr);
    driver.activeSecondProgram(nullptr);
    driver.activeThirdProgram(nullptr);
}

} // namespace KV3D
