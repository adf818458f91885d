#include "support/3d/off_screen.h"
#include "support/goal.h"
#include "wyx/3d/cloud/cloud_scape.h"
#include "wyx/3d/scene/camera.h"

#include <memory>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

WYX_GOAL(CloudSky)
{
    useOffScreenVideo();
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(256, 256);
    const CCountedPtr<CCamera> camera = new CCamera;
    camera->setPerspective(1.2f, 1, 0.1f, 1000);
    // Still air keeps each billboard its size; a cloud that drifts to another size gets a texture of that size.
    CCloudScapeParams stillAir;
    stillAir.DriftSpeed = 0;
    CCloudScape sky(driver.get());
    sky.init(&stillAir, camera);

    const auto frame = [&]
    {
        sky.anim(0.04, camera);
        sky.render();
        driver->swapBuffers();
    };
    // Warm: every cloud has both billboards and the buffers their size.
    for (int step = 0; step < 200; ++step)
        frame();
    const auto frames = [&]
    {
        for (int step = 0; step < 50; ++step)
            frame();
    };
    reportFigure("milliseconds for a frame of anim and render", bestSeconds(frames, 1) * 1e3 / 50);
    reportAtMost("allocations of 50 warm frames of a cloud sky", double(allocationsOf(frames)), 0);
}
