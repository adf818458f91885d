/*
 * Draws one grove scene off screen in two passes that differ in the driver's option flag, and
 * compares the frame times. Each pass opens its own driver, builds its own grove, draws one
 * untimed frame and then times batches of frames. Captured log lines from both passes feed one
 * shared tally of vertex-program compilations, which is judged after the loop together with the
 * times.
 */
#include "support/3d/landscape_scene.h"
#include "support/3d/meshes.h"
#include "support/3d/off_screen.h"
#include "support/3d/vegetables.h"
#include "support/goal.h"
#include "support/log_capture.h"
#include "wyx/3d/mesh/mesh_vp_wind_tree.h"
#include "wyx/3d/scene/transform_shape.h"

#include <cstdlib>
#include <set>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr int Frames = 40;

/// A meadow of grass blades with a grove of swaying trees, seen from a man's height.
struct CGrove
{
    explicit CGrove(IDriver &driver) : View(driver)
    {
        CLandscape &landscape = View.Model->Landscape;
        sowGrass(landscape, View.Dir, 20);
        addZones(landscape, {describeZone(0, {.Cells = 1, .Cell = {2, 2}, .Tile = GrassTile})});
        landscape.setTileNearDistance(1000);
        landscape.enableVegetable(true);

        // Trees stand 3 apart in five rows of eight; the integer division inside the cast picks
        // the row. Tree 39 lands at x = 70 + 7 * 3 = 91 and y = -70 + 4 * 3 = -58, so the whole
        // grove lies ahead of the camera at y = -85.
        for (int tree = 0; tree < 40; ++tree)
        {
            auto *wind = new CMeshVPWindTree;
            wind->LevelAmplitudeXY = {0.5f, 0.3f, 0.2f};
            CMeshBuildData trunk = describeBox({-0.3f, -0.3f, 0}, {0.3f, 0.3f, 4});
            trunk.VertexFlags |= CVertexBuffer::PrimaryColorFlag;
            trunk.MeshVertexProgram = wind;
            CMaterial bark = makeMaterial();
            bark.setLighting(true, CRGBA::Black, {200, 150, 100}, {200, 150, 100});
            makeMesh(trunk, {bark})
                .release()
                ->createInstance(View.Scene)
                ->setPos({70.f + float(tree % 8) * 3, -70.f + float(tree / 8) * 3, 0});
        }
        View.Scene.enableLighting(true);
        View.Scene.setGlobalWindPower(1);
        View.Camera->setFrustum(2.0f, 2.0f, 1.0f, 2000.0f);
        View.Camera->setTransformMode(ITransformable::RotQuat);
        View.Camera->lookAt({80, -85, 2}, {80, -60, 0});
    }

    void drawFrame(IDriver &driver)
    {
        // Time moves on before each frame and is not reset between timed runs, so no two frames of
        // a grove show the same moment.
        View.Scene.animate(Time += 0.05);
        driver.clearColorBuffer(CRGBA::Black);
        driver.clearDepthBuffer();
        View.Scene.render();
        driver.swapBuffers();
    }

    CLandscapeScene View;
    double Time = 0;
};

} // namespace

WYX_GOAL(VertexProgramFrame)
{
    // The software renderer's threads wait on each other on a busy machine, which would swamp what is measured.
    setenv("LP_NUM_THREADS", "1", 0);
    // Indexed by `off`: element 0 is the pass with vertex programs, element 1 the pass without.
    double seconds[2] = {};
    uint32 grassFaces = 0;
    int compiles = 0;
    std::set<std::string> names;
    for (const bool off : {false, true})
    {
        // Opened before the driver, so that messages from its start are captured too. Destruction
        // runs backwards: the grove goes before the driver it was built with.
        const CLogCapture log;
        const std::unique_ptr<IDriver> driver = openOffScreenDriver(640, 480);
        driver->setOptionFlag(off);
        CGrove grove(*driver);
        // An untimed frame takes the work of first use, such as compiling, out of the measured
        // runs.
        grove.drawFrame(*driver);
        seconds[off] = bestSeconds(
            [&]
            {
                for (int frame = 0; frame < Frames; ++frame)
                    grove.drawFrame(*driver);
            },
            5);
        if (!off)
            grassFaces = grove.View.Model->Landscape.getNumVegetableFaceRendered();
        for (const std::string &line : log.lines())
            if (line.starts_with("Compiled vertex program"))
            {
                ++compiles;
                names.insert(line);
            }
    }
    reportFigure("milliseconds for a frame of grass and 40 swaying trees, 640 by 480, with vertex programs",
                 1000 * seconds[0] / Frames);
    reportFigure("grass faces in that frame", grassFaces);
    reportFigure("milliseconds for the same frame without vertex programs, which draw no grass",
                 1000 * seconds[1] / Frames);
    // Both times cover the same number of frames, so the ratio needs no division by Frames.
    reportAtMost("times the cost of the frame without vertex programs", seconds[0] / seconds[1], 1.5);
    reportFigure("distinct vertex-program texts compiled", double(names.size()));
    // Without any captured compilation this reports 0 rather than dividing by zero. Otherwise the
    // ratio is at least 1, and a single repeat misses the goal: 3 compilations of 2 texts give
    // 1.5.
    reportAtMost("compilations for each distinct text", names.empty() ? 0 : double(compiles) / double(names.size()), 1);
}
