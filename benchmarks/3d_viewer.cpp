/*
 * Writes a small house into a temporary folder, opens the inspector on it and times batches of 50
 * frames.
 */
#include "3d/portal_inspector/inspector.h"
#include "support/3d/house.h"
#include "support/3d/off_screen.h"
#include "support/goal.h"
#include "support/temp_dir.h"
#include "wyx/3d/scene/register_3d.h"

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

WYX_GOAL(ViewerFrame)
{
    constexpr int Frames = 50;
    register3dSerialClasses();
    useOffScreenVideo();
    const CTempDir dir;
    writeHouse(dir);
    // Entered before the inspector is built, and left before `dir` is destroyed, because locals
    // are destroyed in reverse order.
    const CWorkingDir inside(dir.path());

    CInspector inspector;
    const double seconds = bestSeconds(
        [&]
        {
            for (int frame = 0; frame < Frames; ++frame)
                inspector.runFrame();
        });
    reportFigure("milliseconds for a frame of two rooms, 800 by 600, drawn in software", 1000 * seconds / Frames);
}
