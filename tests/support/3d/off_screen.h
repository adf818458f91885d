#pragma once

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/types.h"
#include "wyx/misc/bitmap/bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace KVTEST
{

/// Makes SDL draw without a display, in this process and in those that it starts.
void useOffScreenVideo();

/// The real OpenGL driver, loaded as a program loads it, on a surface that needs no display.
std::unique_ptr<KV3D::IDriver> openOffScreenDriver(uint16 width, uint16 height);

/// What `draw` shows on a driver with vertex programs, and on one with them switched off.
struct CPicturePair
{
    KVMISC::CBitmap Programs;
    KVMISC::CBitmap Fixed;
};
CPicturePair drawWithAndWithoutPrograms(uint16 side, const std::function<KVMISC::CBitmap(KV3D::IDriver &)> &draw);

/// The colour at a fraction of the picture, from its bottom left.
KVMISC::CRGBA colorAt(const KVMISC::CBitmap &picture, float x, float y);

/// Compares red, green and blue.
testing::AssertionResult isNearColor(KVMISC::CRGBA actual, KVMISC::CRGBA expected, int tolerance = 2);

} // namespace KVTEST
