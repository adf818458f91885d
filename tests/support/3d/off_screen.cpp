/*
 * Opens the real OpenGL driver on an off-screen surface and compares the colours it draws. The
 * environment is set before the driver is created, because SDL and the GL library read it as they
 * start. The paired drawing runs its callback on a new driver each time.
 */
#include "support/3d/off_screen.h"

#include "wyx/3d/driver/dru.h"
#include "wyx/3d/driver/program.h"

#include <cstdlib>
#include <stdexcept>

using namespace KV3D;
using namespace KVMISC;

namespace KVTEST
{

void useOffScreenVideo()
{
    // The last argument 1 overrides a value that the caller's environment already has.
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

CPicturePair drawWithAndWithoutPrograms(uint16 side, const std::function<CBitmap(IDriver &)> &draw)
{
    CPicturePair pair;
    for (const bool off : {false, true})
    {
        const std::unique_ptr<IDriver> driver = openOffScreenDriver(side, side);
        driver->setOptionFlag(off);
        // Guards against a comparison of two pictures that were drawn the same way.
        EXPECT_NE(driver->supportVertexProgram(CVertexProgram::wyxvp), off);
        (off ? pair.Fixed : pair.Programs) = draw(*driver);
        EXPECT_TRUE(driver->swapBuffers()) << "OpenGL reported an error";
    }
    return pair;
}

CRGBA colorAt(const CBitmap &picture, float x, float y)
{
    // Rows count down from the top: in a picture 100 high, y = 0.25 reads row 75.
    return picture.getPixelColor(sint32(x * float(picture.getWidth())), sint32((1 - y) * float(picture.getHeight())));
}

testing::AssertionResult isNearColor(CRGBA actual, CRGBA expected, int tolerance)
{
    // The limit counts as near: with tolerance 2, 100 matches 102 but not 103.
    const auto isNear = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (isNear(actual.R, expected.R) && isNear(actual.G, expected.G) && isNear(actual.B, expected.B))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual.toString() << " is not " << expected.toString();
}

} // namespace KVTEST
