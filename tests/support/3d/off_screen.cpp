#include "support/3d/off_screen.h"

#include "wyx/3d/driver/dru.h"

#include <cstdlib>
#include <stdexcept>

using namespace KV3D;
using namespace KVMISC;

namespace KVTEST
{

void useOffScreenVideo()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
}

std::unique_ptr<IDriver> openOffScreenDriver(uint16 width, uint16 height)
{
    useOffScreenVideo();
    std::unique_ptr<IDriver> driver(CDRU::createGlDriver());
    if (!driver->init() || !driver->setDisplay(0, {width, height, 32, true, true}) || !driver->activate())
        throw std::runtime_error("the OpenGL driver does not start");
    return driver;
}

CRGBA colorAt(const CBitmap &picture, float x, float y)
{
    return picture.getPixelColor(sint32(x * float(picture.getWidth())), sint32((1 - y) * float(picture.getHeight())));
}

testing::AssertionResult isNearColor(CRGBA actual, CRGBA expected, int tolerance)
{
    const auto isNear = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (isNear(actual.R, expected.R) && isNear(actual.G, expected.G) && isNear(actual.B, expected.B))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual.toString() << " is not " << expected.toString();
}

} // namespace KVTEST
