/*
 * Builds a house with the world_maker tool, opens it through the examples' scene script and checks
 * its two particle systems on the rendered picture. SetUp fills the static CWYXU and CPath, and
 * TearDown empties them. The test looks up a system's model by shape name and gives it to
 * expectDrawnAndMoving, which plays the scene on through playUntil, with and without the system,
 * and compares the frames. Time runs on through a test, so the second check carries on where the
 * first one stopped.
 */
#include "3d/portal_inspector/scene_script.h"
#include "support/3d/off_screen.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/shape.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/user/wyxu.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/math/axis_box.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr uint16 Width = 320;
constexpr uint16 Height = 240;

/// The pixels, from the top left, where two frames differ.
struct CChange
{
    // The sides start inside out, so that the first pixel sets all four: (10, 20) gives Left =
    // min(320, 10) and Right = max(0, 10). With no pixel they stay so and pass the test of lying
    // within a box, which is why Count has to be tested too.
    uint32 Count = 0;
    uint32 Left = Width;
    uint32 Right = 0;
    uint32 Top = Height;
    uint32 Bottom = 0;
};

CChange compareFrames(const CBitmap &before, const CBitmap &after)
{
    CChange change;
    for (uint32 y = 0; y < Height; ++y)
        for (uint32 x = 0; x < Width; ++x)
            if (before.getPixelColor(sint32(x), sint32(y)) != after.getPixelColor(sint32(x), sint32(y)))
            {
                ++change.Count;
                change.Left = std::min(change.Left, x);
                change.Right = std::max(change.Right, x);
                change.Top = std::min(change.Top, y);
                change.Bottom = std::max(change.Bottom, y);
            }
    return change;
}

/// The house as world_maker makes it and as the data build's tour opens it, with the examples' scene script, seen
/// from where the script starts the camera.
struct SampleTour : testing::Test
{
    void SetUp() override
    {
        useOffScreenVideo();
        register3dSerialClasses();
        const CRunResult made = runTool("world_maker", {Dir / "world"}, Dir.path());
        ASSERT_EQ(made.Status, 0) << made.Output;
        for (const char *folder : {"house", "shapes", "maps", "lightmaps"})
            CPath::addSearchPath(Dir / ("world/" + std::string(folder)));

        ASSERT_TRUE(CWYXU::setup(Width, Height));
        CWYXU::Scene->enableLighting(true);
        CWYXU::Scene->setGlobalAmbient({128, 128, 128, 255});
        Groups = std::make_unique<CGroupList>(*CWYXU::Scene);
        CVector start;
        LoadSceneScript(std::string(WYX_EXAMPLES_DIR) + "/settings/view_cs.txt", *CWYXU::Scene, *Groups, start);
        // findModel takes entry 1 for the house without a check of its own. A failed ASSERT in
        // SetUp keeps the test body from running, but TearDown still runs.
        ASSERT_EQ(Groups->getEntries().size(), 2u) << "the root and the house";
        CMatrix view;
        view.setPos(start);
        CWYXU::Camera->setTransformMode(ITransformable::DirectMatrix);
        CWYXU::Camera->setMatrix(view);
        CWYXU::Camera->setClusterSystemAuto();
    }

    void TearDown() override
    {
        // The groups were built on the scene, so they go before shutdown ends it.
        Groups.reset();
        CWYXU::shutdown();
        CPath::clearMap();
    }

    /// The model of the house's instance of `shapeName`.
    CTransformShape *findModel(const std::string &shapeName) const
    {
        const CInstanceGroup &house = *Groups->getEntries()[1].Group;
        for (uint32 k = 0; k < house.getNumInstance(); ++k)
            if (house.getInstance(k).ShapeName == shapeName)
                return house.getInstanceModel(k);
        return nullptr;
    }

    /// Frames a tenth of a second apart, up to `seconds`; the last is returned.
    CBitmap playUntil(double seconds)
    {
        // Time is left at the first moment not yet played: from 0, playUntil(2) renders 21 frames
        // and leaves about 2.1, where the next call goes on. The small margin keeps the last frame
        // in spite of the rounding that adding 0.1 gathers.
        for (; Time <= seconds + 1e-6; Time += 0.1)
        {
            CWYXU::Scene->animate(Time);
            CWYXU::clearFrame(CRGBA::Black);
            CWYXU::Scene->render();
        }
        CBitmap frame;
        CWYXU::Driver->getBuffer(frame);
        return frame;
    }

    /// Where the box of `model`'s shape lies on the screen, from the top left.
    CChange screenBoxOf(CTransformShape &model) const
    {
        CAxisBox box;
        model.Shape->getAxisBox(box);
        CChange area;
        const CMatrix toCamera = CWYXU::Camera->getMatrix().inverted();
        for (uint32 corner = 0; corner < 8; ++corner)
        {
            const CVector half = box.getHalfSize();
            // The three bits of corner choose the signs: 5 gives +x, -y, +z.
            const CVector offset((corner & 1 ? 1 : -1) * half.x, (corner & 2 ? 1 : -1) * half.y,
                                 (corner & 4 ? 1 : -1) * half.z);
            const CVector screen =
                CWYXU::Camera->Frustum.project(toCamera.mulPoint(model.getMatrix().mulPoint(box.getCenter() + offset)));
            // Clamped before the cast, as a negative float has no defined unsigned value; corners
            // off the screen land on its edge.
            const auto x = uint32(std::clamp(screen.x * Width, 0.f, Width - 1.f));
            // The projection counts y from the bottom: 0.75 becomes row 60 from the top.
            const auto y = uint32(std::clamp((1 - screen.y) * Height, 0.f, Height - 1.f));
            area.Left = std::min(area.Left, x);
            area.Right = std::max(area.Right, x);
            area.Top = std::min(area.Top, y);
            area.Bottom = std::max(area.Bottom, y);
        }
        return area;
    }

    /// From where the camera is, the particles of `system` are drawn and move, and nothing else does.
    void expectDrawnAndMoving(CTransformShape &system)
    {
        const double start = Time;
        const CBitmap burning = playUntil(start + 2);
        const CBitmap later = playUntil(start + 2.5);
        system.hide();
        const CBitmap out = playUntil(start + 2.6);
        const CBitmap stillOut = playUntil(start + 3);
        system.show();

        // These two frames are 0.1 s apart, so their difference belongs to the system alone only
        // if the rest stands still; the comparison of the two hidden frames below checks that.
        const CChange drawn = compareFrames(out, later);
        const CChange moved = compareFrames(burning, later);
        EXPECT_GT(drawn.Count, 200u) << "the particles are drawn";
        EXPECT_GT(moved.Count, 100u) << "the particles move";
        EXPECT_EQ(compareFrames(out, stillOut).Count, 0u) << "nothing else moves";

        // Nothing of the system shows outside the box that its shape gives the clusters.
        const CChange box = screenBoxOf(system);
        for (const CChange &change : {drawn, moved})
        {
            EXPECT_GE(change.Left, box.Left);
            EXPECT_LE(change.Right, box.Right);
            EXPECT_GE(change.Top, box.Top);
            EXPECT_LE(change.Bottom, box.Bottom);
        }
    }

    CTempDir Dir;
    std::unique_ptr<CGroupList> Groups;
    double Time = 0;
};

TEST_F(SampleTour, TheFireBurnsInTheBackRoomAndItsSmokeLeavesByTheChimney)
{
    CTransformShape *fire = findModel("fire.ps");
    CTransformShape *chimney = findModel("chimney.ps");
    // Ends the test before the null pointer that findModel gives for a missing name is followed.
    ASSERT_TRUE(fire && chimney);
    {
        SCOPED_TRACE("the hearth, through the inner door");
        expectDrawnAndMoving(*fire);
    }
    {
        SCOPED_TRACE("the chimney, from the north-east");
        const CVector top = chimney->getMatrix().getPos();
        CWYXU::Camera->lookAt(top + CVector(20, 25, 6), top + CVector(0, 0, 4));
        expectDrawnAndMoving(*chimney);
    }
}

} // namespace
