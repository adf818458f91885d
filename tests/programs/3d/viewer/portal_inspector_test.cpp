/*
 * Checks the scene script parser on plain strings, then runs the inspector on a small world in a
 * temporary folder. The fixture writes a font, a box shape, a group of two rooms and the script
 * that places them; a test that changes one of these does so before it builds a CInspector. Most
 * tests step the inspector with runFrame, read the frame back from the static driver and compare
 * composeOverlay with the expected lines. The last three start the program itself and judge its
 * exit status and messages.
 */
#include "3d/portal_inspector/inspector.h"
#include "support/3d/font.h"
#include "support/3d/instance_groups.h"
#include "support/3d/meshes.h"
#include "support/3d/off_screen.h"
#include "support/log_capture.h"
#include "support/pictures.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/3d/mesh/mesh_vp_wind_tree.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/user/wyxu.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"

#include <algorithm>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

using TOverlay = std::vector<CInspector::COverlayLine>;

TEST(SceneScript, EachLineHangsFromTheRightOne)
{
    // Parents are indices into Groups, or -1 where a line hangs from none of them. In the second
    // case a, b, c, d, e stand at depths 0, 1, 2, 1, 0 by their plus signs, hence -1, 0, 1, 0, -1.
    // A line that skips a depth, like ++b under a, gets -1, and the +c after it still finds a.
    // Comments, the camera line and a plus with no name add no entry.
    const struct
    {
        const char *Text;
        std::vector<ptrdiff_t> Parents;
    } cases[] = {{"a\nb", {-1, -1}},          {"\r\na\r\n\r\n+b\r + \t+c\n+d\ne", {-1, 0, 1, 0, -1}},
                 {"a\n++b\n+c", {-1, 0, -1}}, {"a\n  // b\ncamera_start\n+c", {-1, 0}},
                 {"a\n + \nb", {-1}},         {"", {}}};
    for (const auto &[text, expected] : cases)
    {
        std::vector<ptrdiff_t> parents;
        for (const CGroupLine &line : parseSceneScript(text).Groups)
            parents.push_back(line.Parent);
        EXPECT_EQ(parents, expected) << text;
    }
}

TEST(SceneScript, MissingNumbersAreZeroAndNamesHaveAnyLength)
{
    const std::string name(5000, 'n');
    // Reading stops at the x, so the 6 behind it is not taken for another angle and the last two
    // stay zero.
    const CSceneScript script = parseSceneScript(name + " 1 -2.5 3e1 4 x 6\nCamera_Start 7 8");
    ASSERT_EQ(script.Groups.size(), 1u);
    EXPECT_EQ(script.Groups[0].FileName, name);
    EXPECT_EQ(script.Groups[0].Position, CVector(1, -2.5f, 30));
    EXPECT_EQ(script.Groups[0].Angles, CVector(4, 0, 0));
    EXPECT_EQ(script.CameraStart, CVector(7, 8, 0));
}

/// Two rooms in a row, and a red box in the far one.
struct PortalInspector : testing::Test
{
    PortalInspector()
    {
        useOffScreenVideo();
        register3dSerialClasses();
        Dir.write("fonts/n019003l.pfb", readWholeFile(FontPath));

        CMaterial red;
        red.initUnlit();
        red.setColor(CRGBA::Red);
        writeShapeFile(Dir.makeDir("shapes") + "/box.shape", *makeMesh(describeBox(), {red}));
        CGroupContent house = makeRowOfRooms(2);
        // The box stands in cluster 1 at y 15. The script moves the house to x 100 and starts the
        // camera at (100, 5, 0), so the box is 10 straight ahead of it, in the other room.
        house.Instances = {makeInstance("box", {0, 15, 0}, {1})};
        writeGroup(Dir.makeDir("groups") + "/house%s.ig", house);
        Dir.write("view_cs.txt", "house%s.ig 100 0 0\nCAMERA_START 100 5 0\n");
    }

    // The path map is static and would otherwise still point into this test's folder when the next
    // one runs.
    ~PortalInspector() override { CPath::clearMap(); }

    /// The key acts at the end of one frame, and shows in the next.
    static bool press(CInspector &inspector, TKey key)
    {
        for (const CClassId &type : {EventKeyDownId, EventKeyUpId})
            CWYXU::EventServer.postEvent(std::make_unique<CEventKey>(type, key));
        // False as soon as a frame asks to end, as after KeyEscape; if the first does, the second
        // is not run.
        return inspector.runFrame() && inspector.runFrame();
    }

    static CBitmap picture()
    {
        CBitmap frame;
        CWYXU::Driver->getBuffer(frame);
        return frame;
    }

    static bool showsWhite() { return std::ranges::count(colorsOf(picture()), CRGBA::White) > 0; }

    CTempDir Dir;
    CWorkingDir Inside{Dir.path()};
};

TEST_F(PortalInspector, ShowsTheFarRoomOnlyThroughAnOpenDoor)
{
    CInspector inspector;
    ASSERT_TRUE(inspector.runFrame());
    EXPECT_TRUE(isNearColor(colorAt(picture(), 0.5f, 0.5f), CRGBA::Red));
    EXPECT_EQ(inspector.composeOverlay(),
              (TOverlay{{"AutoDetect : ON"}, {"room0"}, {"Root"}, {"   house%s.ig", true}}));

    // Entry 0 is the root and entry 1 the house. The box is seen through door0, so closing it
    // leaves the middle of the next frame black.
    inspector.getGroups().getEntries().at(1).Group->setDynamicPortal("door0", false);
    inspector.runFrame();
    EXPECT_TRUE(isNearColor(colorAt(picture(), 0.5f, 0.5f), CRGBA::Black));
}

TEST_F(PortalInspector, ATreeSwaysInTheWind)
{
    auto *wind = new CMeshVPWindTree;
    wind->LevelAmplitudeXY = {2, 1, 1};
    wind->LevelFrequency = {2, 3, 4};
    CMeshBuildData trunk = describeBox({-0.2f, -0.2f, -2}, {0.2f, 0.2f, 2});
    trunk.VertexFlags |= CVertexBuffer::PrimaryColorFlag;
    trunk.MeshVertexProgram = wind;
    CMaterial bark;
    bark.setLighting(true, CRGBA::Black, CRGBA::Red, CRGBA::Red);
    writeShapeFile(Dir / "shapes/tree.shape", *makeMesh(trunk, {bark}));
    CGroupContent house = makeRowOfRooms(2);
    // The tree takes the place of the box and stands in the near room, at (101, 8, 0) in the
    // world: 3 ahead of the camera and 1 to its side.
    house.Instances = {makeInstance("tree", {1, 8, 0}, {0})};
    writeGroup(Dir / "groups/house%s.ig", house);

    CInspector inspector;
    ASSERT_TRUE(inspector.runFrame());
    const Colors first = colorsOf(picture());
    // Counts pixels in which red clearly leads: R 90 with G 20 counts, since 90 > 80, while white
    // does not, since 255 < 550.
    ASSERT_GT(std::ranges::count_if(first, [](CRGBA color) { return color.R > 2 * color.G + 40; }), 100)
        << "the tree shows";
    // Each frame is later than the one before; the wind moves the tree within a few of them.
    bool moved = false;
    for (int frame = 0; frame < 100 && !moved; ++frame)
        moved = inspector.runFrame() && largestDifference(colorsOf(picture()), first) > 100;
    EXPECT_TRUE(moved);
}

TEST_F(PortalInspector, KeysChooseTheGroupAndTheDisplay)
{
    CInspector inspector;
    // KeyS turns AutoDetect off; KeyA then moves the mark up to Root, and KeyZ moves it back down.
    // With Root marked the cluster is ClusterRoot and the box is not seen.
    press(inspector, KeyS);
    press(inspector, KeyA);
    EXPECT_EQ(inspector.composeOverlay(),
              (TOverlay{{"AutoDetect : OFF"}, {"ClusterRoot"}, {"Root", true}, {"   house%s.ig"}}));
    EXPECT_TRUE(isNearColor(colorAt(picture(), 0.5f, 0.5f), CRGBA::Black));
    press(inspector, KeyZ);
    EXPECT_EQ(inspector.composeOverlay(),
              (TOverlay{{"AutoDetect : OFF"}, {"room0"}, {"Root"}, {"   house%s.ig", true}}));

    EXPECT_TRUE(isNearColor(colorAt(picture(), 0.54f, 0.5f), CRGBA::Red));
    press(inspector, KeyL);
    EXPECT_TRUE(isNearColor(colorAt(picture(), 0.54f, 0.5f), CRGBA::Black));
    EXPECT_TRUE(showsWhite());
    press(inspector, KeyTab);
    EXPECT_FALSE(showsWhite());
    EXPECT_FALSE(press(inspector, KeyEscape));
}

TEST_F(PortalInspector, GoesOnWithoutWhatItCannotRead)
{
    Dir.write("groups/cut.ig", Dir.readText("groups/house%s.ig").substr(0, 40));
    Dir.write("shapes/cut.shape", Dir.readText("shapes/box.shape").substr(0, 40));
    CGroupContent spoilt;
    spoilt.Instances = {makeInstance("box", {}), makeInstance("cut", {})};
    writeGroup(Dir / "groups/spoilt.ig", spoilt);
    // The quarter turn takes the far room's point (0, 15, 0) to (-15, 0, 0), where the camera
    // starts, so room1 is the cluster found.
    Dir.write("view_cs.txt", "cut.ig\nspoilt.ig\nabsent.ig\n+house%s.ig 0 0 0 0 0 1.5708\nCAMERA_START -15 0 0");
    const CLogCapture log;
    {
        CInspector inspector;
        EXPECT_TRUE(inspector.runFrame());
        // The house keeps the six blanks of depth two although the line it hangs from, absent.ig,
        // is not listed.
        EXPECT_EQ(inspector.composeOverlay(),
                  (TOverlay{{"AutoDetect : ON"}, {"room1"}, {"Root"}, {"      house%s.ig", true}}));
        // One each for cut.ig, spoilt.ig and absent.ig: a group with one unreadable shape is left
        // out whole.
        EXPECT_EQ(log.count("is left out"), 3);
    }

    Dir.remove("view_cs.txt");
    EXPECT_EQ(CInspector().composeOverlay(), (TOverlay{{"AutoDetect : ON"}, {"ClusterRoot"}, {"Root", true}}));
    EXPECT_TRUE(log.contains("The scene stays empty"));
}

TEST_F(PortalInspector, EndsCleanlyWhenItsWindowIsClosed)
{
    // The warning about the group tells that the window is open; from then on the signal is a request to close it.
    Dir.write("view_cs.txt", "house%s.ig\nabsent.ig");
    // sh takes the program's path as $0. grep ends at the first match, then kill sends the request
    // and cat keeps emptying the pipe, so that the program can go on writing while it ends; wait
    // hands on its exit status.
    const char *script = R"(mkfifo out; "$0" >out 2>&1 & { grep -q 'left out'; kill $!; cat; } <out; wait $!)";
    const CRunResult run = runCommand({"sh", "-c", script, programPath("portal_inspector")}, Dir.path());
    EXPECT_EQ(run.Status, 0) << run.Output;
}

TEST_F(PortalInspector, EndsSayingWhyWhenItsDisplayGoesAway)
{
    // The server is stopped once the window is open; the inspector must then end by itself, not wait on the dead
    // connection in its teardown. The time limit only keeps a hang from holding the run.
    Dir.write("view_cs.txt", "house%s.ig\nabsent.ig");
    // Reading the display number from the pipe waits until the server has chosen one. timeout
    // passes on the program's own status but gives 124 if the limit runs out, so the expected 1
    // also shows that nothing hung.
    const char *script = R"(mkfifo display out
        Xvfb -displayfd 3 -nolisten tcp -screen 0 320x240x24 3>display >/dev/null 2>&1 & server=$!
        read number <display
        SDL_VIDEODRIVER=x11 DISPLAY=":$number" timeout -k 5 120 "$0" >out 2>&1 & inspector=$!
        { grep -q 'left out'; kill $server; cat; } <out
        wait $inspector)";
    const CRunResult run = runCommand({"sh", "-c", script, programPath("portal_inspector")}, Dir.path());
    EXPECT_EQ(run.Status, 1) << run.Output;
    EXPECT_TRUE(run.says("The connection to the X display was lost")) << run.Output;
}

TEST_F(PortalInspector, SaysSoWhenThereIsNoDisplayOrNoFont)
{
    const CRunResult blind =
        runCommand({"env", "SDL_VIDEODRIVER=x11", "DISPLAY=", programPath("portal_inspector")}, Dir.path());
    EXPECT_TRUE(blind.failedCleanly() && blind.says("Cannot reach a display")) << blind.Output;

    Dir.write("fonts/n019003l.pfb", "not a font");
    const CRunResult damaged = runTool("portal_inspector", {}, Dir.path());
    EXPECT_TRUE(damaged.failedCleanly() && damaged.says("n019003l.pfb")) << damaged.Output;

    Dir.remove("fonts/n019003l.pfb");
    const CRunResult missing = runTool("portal_inspector", {}, Dir.path());
    EXPECT_TRUE(missing.failedCleanly() && missing.says("Cannot find the font n019003l.pfb")) << missing.Output;
}

} // namespace
