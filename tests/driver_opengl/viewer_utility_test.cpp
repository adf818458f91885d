/*
 * Exercises the static viewer state of CWYXU, its driver, scene, event server and key listener,
 * through repeated, failed and missing set-ups. The tests open the viewer themselves with setup(),
 * and the fixture closes it afterwards, since static members would otherwise carry a driver into
 * the next test. drawnWidth() reads a rendered frame back to tell which driver is in force, and
 * pressF12() supplies the key press that screenshots and listeners react to. Captured log text and
 * the files of a temporary directory show the rest.
 */
#include "support/3d/off_screen.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/user/wyxu.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/event/events.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

struct ViewerUtility : testing::Test
{
    ViewerUtility() { useOffScreenVideo(); }
    // Runs even when an ASSERT ends the test body early, so no driver outlives its test.
    ~ViewerUtility() override { CWYXU::shutdown(); }

    static void pressF12()
    {
        for (const CClassId &type : {EventKeyDownId, EventKeyUpId})
            CWYXU::EventServer.postEvent(std::make_unique<CEventKey>(type, KeyF12));
        CWYXU::EventServer.pump();
    }

    /// Draws a frame of the scene and reads back its width.
    static uint32 drawnWidth()
    {
        CWYXU::clearFrame();
        CWYXU::Scene->render();
        CBitmap picture;
        // The picture takes its size from the driver's buffer, so the width tells which of several
        // set-ups is in force.
        CWYXU::Driver->getBuffer(picture);
        return picture.getWidth();
    }
};

TEST_F(ViewerUtility, ASetUpOverAnOpenOneReplacesItWhole)
{
    ASSERT_TRUE(CWYXU::setup(64, 64));
    const CScene *scene = CWYXU::Scene.get();
    ASSERT_TRUE(CWYXU::setup(32, 32));
    EXPECT_EQ(CWYXU::Scene.get(), scene) << "the scene is kept";
    EXPECT_EQ(drawnWidth(), 32u);
    // The events come from the new driver alone; the earlier one is gone.
    pressF12();
    EXPECT_TRUE(CWYXU::KeyListener.wasKeyPressed(KeyF12));

    // The same replacement in separate steps. The driver comes first, because setupEventServer()
    // only warns when there is none.
    ASSERT_TRUE(CWYXU::initDriver(48, 48));
    CWYXU::setupScene();
    CWYXU::setupEventServer();
    EXPECT_EQ(drawnWidth(), 48u);
    pressF12();
    EXPECT_TRUE(CWYXU::KeyListener.wasKeyPressed(KeyF12));
}

TEST_F(ViewerUtility, AFailedSetUpKeepsItsDriverUntilTheShutdown)
{
    const CLogCapture warnings(*WarningLog);
    // The OpenGL driver draws into no other program's window.
    EXPECT_FALSE(CWYXU::setup(64, 64, {}, 32, true, 1));
    EXPECT_TRUE(warnings.contains("CWYXU::initDriver: setDisplay() failed"));
    EXPECT_TRUE(CWYXU::Driver && CWYXU::ShapeBank);
    CWYXU::shutdown();
    EXPECT_FALSE(CWYXU::Driver || CWYXU::ShapeBank);

    ASSERT_TRUE(CWYXU::setup(64, 64));
    EXPECT_EQ(drawnWidth(), 64u);
}

TEST_F(ViewerUtility, WithoutADriverTheEventsAndFramesWarnAndDoNothing)
{
    const CLogCapture warnings(*WarningLog);
    CWYXU::setupEventServer();
    CWYXU::clearFrame();
    CWYXU::showFrame();
    // A press that came before the shutdown is still pending.
    ASSERT_TRUE(CWYXU::setup(16, 16));
    pressF12();
    CWYXU::shutdown();
    CWYXU::screenshot();
    // Three warnings come from the calls before setup(), the fourth from screenshot() after the
    // shutdown.
    EXPECT_EQ(warnings.count("no driver, nothing done"), 4);
}

TEST_F(ViewerUtility, AScreenshotReplacesNoEarlierOne)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    for (int number = 0; number < 999; ++number)
        dir.write(toString("screenshot%03d.tga", number), "earlier");
    ASSERT_TRUE(CWYXU::setup(16, 16));
    const CLogCapture warnings(*WarningLog);
    pressF12();
    CWYXU::screenshot();
    EXPECT_EQ(dir.readText("screenshot998.tga"), "earlier");
    // Still the 999 files from 000 to 998, so no picture was saved under some other name either.
    EXPECT_EQ(dir.files().size(), 999u);
    EXPECT_TRUE(warnings.contains("No screenshot saved: every name up to 'screenshot998.tga' is taken"));
}

TEST_F(ViewerUtility, AFailedSetUpSavesNoScreenshot)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    ASSERT_TRUE(CWYXU::setup(16, 16));
    pressF12();
    // The OpenGL driver draws into no other program's window, and the press made before is still pending.
    ASSERT_FALSE(CWYXU::setup(16, 16, {}, 32, true, 1));
    // Captured only from here on, so the warnings of the failed set-up stay out.
    const CLogCapture warnings(*WarningLog);
    const CLogCapture information(*InfoLog);
    CWYXU::screenshot();
    EXPECT_TRUE(dir.files().empty());
    EXPECT_TRUE(warnings.contains("No screenshot saved: the driver gave no picture"));
    EXPECT_FALSE(information.contains("saved"));
}

} // namespace
