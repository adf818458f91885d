/*
 * Exercises the user-side objects that a scene or driver hands out: landscapes with their zones
 * and tile banks, play lists, text contexts and cloud skies. The tests act through these wrappers,
 * then look at the engine object behind them, at captured logs, or at what the recording driver
 * noted. Zone and bank tests first write small files into a temporary directory and enter it,
 * because the landscape finds them by bare name. Zone loading is asynchronous, so the order of
 * refreshing, waiting and listing decides what each call reports.
 */
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/cloud/cloud_scape.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/text/render_string_buffer.h"
#include "wyx/3d/tile/far_tile_bank.h"
#include "wyx/3d/user/cloud_scape_user.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/landscape_user.h"
#include "wyx/3d/user/play_list_user.h"
#include "wyx/3d/user/scene_user.h"
#include "wyx/3d/vegetation/vegetable_manager.h"
#include "wyx/misc/runtime/progress_callback.h"

#include "support/3d/font.h"
#include "support/3d/recording_driver.h"
#include "support/3d/tile_banks.h"
#include "support/3d/tracks.h"
#include "support/3d/zones.h"
#include "support/async_files.h"
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "support/records.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <functional>
#include <limits>
#include <utility>

using namespace KV3D;
using namespace KVTEST;

namespace
{

// Members are built in order: the driver is handed to User, which then creates the scene. The raw
// Driver pointer is kept to read recorded state and to change the reported window size.
struct LayerObjects : testing::Test
{
    CRecordingDriver *Driver = new CRecordingDriver;
    CDriverUser User{Driver};
    CSceneUser *Scene = static_cast<CSceneUser *>(User.createScene(false));
};

// Wraps the variadic arguments in a va_list, the only form formatText takes, and ends the list
// after the text has been built.
KVMISC::ucstring formatted(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KVMISC::ucstring text = CTextContextUser::formatText(format, arguments);
    va_end(arguments);
    return text;
}

} // namespace

// Zones are 160 m wide, columns grow along x and rows along negative y. Position (4320, -480) is
// column 27 and row 3: letters count from AA = 0, so 27 is BB, and rows are written from 1, which
// gives 4_BB. At 159 both coordinates are still inside the first zone.
TEST_F(LayerObjects, ZonesAreNamedFromTheirColumnAndRow)
{
    auto *landscape = static_cast<CLandscapeUser *>(Scene->createLandscape());
    const struct
    {
        CVector Position;
        std::string Name;
    } cases[] = {{{0, 0, 0}, "1_AA.zonel"}, {{160 * 27, -160 * 3, 0}, "4_BB.zonel"}, {{159, -159, 0}, "1_AA.zonel"}};
    for (const auto &[position, name] : cases)
        EXPECT_EQ(landscape->getZoneName(position), name) << position.x;
    EXPECT_EQ(CLandscapeUser::toZoneX({-1, 0, 0}), 0xFFFFFFFFu);
}

// Values are cut toward zero to 64 bits and the low 32 bits are kept. So -1.5 becomes -1, or
// 0xFFFFFFFF, and 2^40 + 7 * 2^20 keeps just 7 << 20. Beyond the 64-bit range the nearest limit is
// taken: the largest has all low bits set, the smallest has none. NaN gives 0.
TEST(LandscapeUser, ZoneCoordinatesBeyondSixtyFourBitsSaturate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float Value;
        uint32 Coordinate;
    } cases[] = {{3.9f, 3},
                 {-1.5f, 0xFFFFFFFF},
                 {0x1p40f + 7 * 0x1p20f, 7 << 20},
                 {1e30f, 0xFFFFFFFF},
                 {infinity, 0xFFFFFFFF},
                 {-1e30f, 0},
                 {-infinity, 0},
                 {nan, 0}};
    for (const auto &[value, coordinate] : cases)
    {
        EXPECT_EQ(CLandscapeUser::toZoneX({value, 0, 0}), coordinate) << value;
        // Rows grow along negative y, so y is negated here to expect the same coordinate.
        EXPECT_EQ(CLandscapeUser::toZoneY({0, -value, 0}), coordinate) << value;
        EXPECT_EQ(CLandscapeUser::toZoneRadius(value), coordinate) << value;
    }
}

TEST_F(LayerObjects, TheVegetationClockNeverRunsBeforeZero)
{
    auto *landscape = static_cast<CLandscapeUser *>(Scene->createLandscape());
    const CVegetableManager &plants = landscape->getLandscape().getVegetableManager();
    landscape->setVegetableTime(2.5f);
    EXPECT_EQ(plants.getTime(), 2.5);
    landscape->setVegetableTime(-1);
    EXPECT_EQ(plants.getTime(), 0);
    // The clock is moved off zero again, so that the zero after NaN cannot be left over from the
    // negative time.
    landscape->setVegetableTime(2.5f);
    landscape->setVegetableTime(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(plants.getTime(), 0);
}

TEST_F(LayerObjects, RemovingAllZonesWaitsForTheLastOneStillLoading)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    writeZone(describeZone(0), dir.path(), ".zonel");
    auto *landscape = static_cast<CLandscapeUser *>(Scene->createLandscape());
    // This only starts the load; nothing waits for it before all zones are removed, so the removal
    // has to deal with a zone still on its way.
    landscape->refreshZonesAround({10, -10, 0}, 1);
    landscape->removeAllZones();

    // The made-up entry shows that the list is replaced, not appended to.
    std::vector<std::string> loaded{"stale"};
    landscape->getAllZoneLoaded(loaded);
    EXPECT_TRUE(loaded.empty());
}

TEST_F(LayerObjects, LoadingAllZonesAroundAnotherPlaceSwapsTheZonesOfTheFormer)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    writeZone(describeZone(zoneIdAt(1, 0)), dir.path(), ".zonel");
    writeZone(describeZone(zoneIdAt(10, 0)), dir.path(), ".zonel");
    ULandscape *landscape = Scene->createLandscape();
    std::vector<std::string> added;
    // x = 240 is the middle of column 1 (160 to 320) and y = -80 the middle of row 0, so a radius
    // of 1 touches that single zone, 1_AB.
    landscape->loadAllZonesAround({240, -80, 0}, 1, added);
    EXPECT_EQ(added, std::vector<std::string>{"1_AB"});

    // x = 1680 lies in column 10, letter K. The former zone is out of range and has to go, and
    // added must name only the new one although the same vector is passed again.
    landscape->loadAllZonesAround({1680, -80, 0}, 1, added);
    EXPECT_EQ(added, std::vector<std::string>{"1_AK"});
    std::vector<std::string> loaded;
    landscape->getAllZoneLoaded(loaded);
    EXPECT_EQ(loaded, std::vector<std::string>{"1_AK"});
}

TEST_F(LayerObjects, AZoneFileHoldingTheZoneOfAnotherPlaceIsLeftOut)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    const std::string written = writeZone(describeZone(zoneIdAt(0, 0)), dir.path(), ".zonel");
    // The file name now promises column 1 while the content is still the zone of column 0.
    std::filesystem::rename(written, std::filesystem::path(dir.path()) / "1_AB.zonel");
    ULandscape *landscape = Scene->createLandscape();
    const CLogCapture warnings(*KVMISC::WarningLog);
    std::vector<std::string> added;
    landscape->loadAllZonesAround({240, -80, 0}, 1, added);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(warnings.count("Zone 1_AB.zonel holds the zone of 1_AA.zonel"), 1);

    // Taken in, it would stay when the viewer leaves, since the place it was loaded for names another zone.
    landscape->loadAllZonesAround({1680, -80, 0}, 1, added);
    std::vector<std::string> loaded;
    landscape->getAllZoneLoaded(loaded);
    EXPECT_TRUE(loaded.empty());
}

TEST_F(LayerObjects, RefreshingAllZonesListsTheChangesThatWerePendingWhenItBegan)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    writeZone(describeZone(zoneIdAt(1, 0)), dir.path(), ".zonel");
    writeZone(describeZone(zoneIdAt(10, 0)), dir.path(), ".zonel");
    ULandscape *landscape = Scene->createLandscape();
    KVMISC::IProgressCallback quiet;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    std::vector<std::string> loaded;

    // The zone finishes loading before the call that adds it.
    landscape->refreshZonesAround({240, -80, 0}, 1);
    // Waiting finishes the file reading but adds nothing to the landscape; that is left to the
    // next refresh, which must therefore report the zone as added.
    waitForAsyncFiles();
    landscape->refreshAllZonesAround({240, -80, 0}, 1, added, removed, quiet);
    landscape->getAllZoneLoaded(loaded);
    EXPECT_EQ(loaded, std::vector<std::string>{"1_AB"});
    EXPECT_EQ(added, std::vector<std::string>{"1_AB"});
    EXPECT_TRUE(removed.empty());

    // The zone left behind is marked for removal before the call that takes it out.
    landscape->refreshZonesAround({1680, -80, 0}, 1);
    landscape->refreshAllZonesAround({1680, -80, 0}, 1, added, removed, quiet);
    landscape->getAllZoneLoaded(loaded);
    EXPECT_EQ(loaded, std::vector<std::string>{"1_AK"});
    EXPECT_EQ(added, std::vector<std::string>{"1_AK"});
    EXPECT_EQ(removed, std::vector<std::string>{"1_AB"});
}

TEST_F(LayerObjects, AZoneLoadedAroundAPositionHasItsBindsChecked)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    // The second zone is bound to a first that does not bind back.
    std::vector<CZoneInfo> zones = describeZones({zoneIdAt(1, 0), zoneIdAt(2, 0)});
    // Describing the first zone on its own drops its link to the second, while the second keeps
    // its link to the first.
    zones[0] = describeZone(zoneIdAt(1, 0));
    for (const CZoneInfo &zone : zones)
        writeZone(zone, dir.path(), ".zonel");
    auto *landscape = static_cast<CLandscapeUser *>(Scene->createLandscape());
    // Each round lets pending reads finish and refreshes again, until a zone is reported as added.
    // The limit of 5000 rounds turns a zone that never arrives into an empty name and a failed
    // expectation instead of an endless loop.
    const auto refreshUntilAdded = [&](const CVector &position, float radius = 1)
    {
        std::string added;
        std::string removed;
        for (int round = 0; round < 5000 && added.empty(); ++round)
        {
            landscape->refreshZonesAround(position, radius, added, removed);
            waitForAsyncFiles();
        }
        return added;
    };
    EXPECT_EQ(refreshUntilAdded({240, -80, 0}), "1_AB");

    // Capturing starts after the first zone is in, so the counts below belong to the arrival of
    // the second zone, when the one-sided bind can be seen.
    const CLogCapture warnings(*KVMISC::WarningLog);
    const CExpectedAssertion reported("false");
    // From the edge of the first row, 80 m each way reaches the second zone of that row and nothing more.
    EXPECT_EQ(refreshUntilAdded({240, 0, 0}, 80), "1_AC");
    EXPECT_EQ(warnings.count("Bind error : "), 1);
    EXPECT_EQ(reported.count(), 1);
}

TEST_F(LayerObjects, ABankThatFailsToReadLeavesTheLandscapeItsBanks)
{
    const CTempDir dir;
    const CWorkingDir inDir(dir.path());
    CTileBank bank = smallTileBank();
    // The extension sits in the middle of the name: loading turns .tga into .dds there and keeps
    // the .png that follows.
    bank.getTile(bank.getTileSet(0).getTiles128().at(0)).setBitmapFile(CTile::diffuse, "grass.tga.png");
    const Bytes stored = storedBytes(bank);
    dir.write("whole.bank", stored);
    // Ten bytes short, so reading fails only near the end, after much of the bank has been read.
    dir.write("cut.bank", Bytes(stored.begin(), stored.end() - 10));
    dir.write("whole.farbank", storedBytes(plainFarBank(bank)));

    auto *landscape = static_cast<CLandscapeUser *>(Scene->createLandscape());
    landscape->loadBankFiles("whole.bank", "whole.farbank");
    CTileBank &loaded = landscape->getLandscape().TileBank;
    const sint32 tile = loaded.getTileSet(0).getTiles128().at(0);
    EXPECT_EQ(loaded.getTile(tile).getBitmapFile(CTile::diffuse), "grass.dds.png");
    const sint32 sets = loaded.getTileSetCount();

    // The first call fails on the tile bank and the second on the far bank, after a tile bank that
    // reads well. In both cases the landscape must still hold the banks it had, including the
    // converted file names.
    EXPECT_ANY_THROW(landscape->loadBankFiles("cut.bank", "whole.farbank"));
    EXPECT_ANY_THROW(landscape->loadBankFiles("whole.bank", "absent.farbank"));
    EXPECT_EQ(landscape->getLandscape().TileBank.getTileSetCount(), sets);
    EXPECT_EQ(landscape->getLandscape().TileBank.getTile(tile).getBitmapFile(CTile::diffuse), "grass.dds.png");
}

TEST_F(LayerObjects, ALoadedBankHoldsNoFreeTile)
{
    const CTempDir dir;
    const CWorkingDir inDir(dir.path());
    CTileBank bank = smallTileBank();
    dir.write("small.farbank", storedBytes(plainFarBank(bank)));
    const sint32 freed = bank.allocTile();
    bank.getTile(freed).setBitmapFile(CTile::diffuse, "old.tga");
    // A second tile is taken while the first is still held, so the two are distinct and freeing
    // the first leaves this one in use.
    bank.getTile(bank.allocTile()).setBitmapFile(CTile::diffuse, "last.tga");
    bank.freeTile(freed);
    ASSERT_TRUE(bank.getTile(freed).isFree());
    dir.write("small.bank", storedBytes(bank));

    auto *landscape = static_cast<CLandscapeUser *>(Scene->createLandscape());
    landscape->loadBankFiles("small.bank", "small.farbank");
    const CTileBank &loaded = landscape->getLandscape().TileBank;
    // Tile numbers must survive loading, so the freed tile is not squeezed out of the bank; it
    // merely loses its free flag.
    ASSERT_EQ(loaded.getTileCount(), bank.getTileCount());
    for (sint32 tile = 0; tile < loaded.getTileCount(); ++tile)
        EXPECT_EQ(loaded.getTile(tile).getFlags() & KV3D_CTILE_FREE_FLAG, 0u) << tile;
    // The freed tile keeps its picture name, converted like the others.
    EXPECT_EQ(loaded.getTile(freed).getBitmapFile(CTile::diffuse), "old.dds");
}

TEST_F(LayerObjects, FlushingTilesUploadsEachSetsTilesOfBothSizesInOrder)
{
    const CTempDir dir;
    const CWorkingDir inDir(dir.path());
    const CTileBank bank = smallTileBank();
    dir.write("small.bank", storedBytes(bank));
    dir.write("small.farbank", storedBytes(plainFarBank(bank)));
    auto *landscape = static_cast<CLandscapeUser *>(Scene->createLandscape());
    landscape->loadBankFiles("small.bank", "small.farbank");

    struct CSteps : KVMISC::IProgressCallback
    {
        // Keeps every reported fraction, so both the number of reports and their values can be
        // checked.
        void progress(float fraction) override { Fractions.push_back(fraction); }
        std::vector<float> Fractions;
    } steps;
    landscape->flushTiles(steps);
    // Each set's two 128 tiles, its 256 tile, then its transitions, which share one alpha picture.
    EXPECT_EQ(Driver->Uploads,
              (std::vector<std::string>{"grass_a.dds", "grass_b.dds", "grass_glow.dds", "grass_large.dds", "fade.dds",
                                        "rock_a.dds", "rock_b.dds", "rock_glow.dds", "rock_large.dds"}));
    // Two sets, each with two 128 tiles, one 256 tile and its transitions. Progress counts tiles,
    // not uploads, so a shared picture still takes its steps.
    constexpr size_t Steps = 2 * (2 + 1 + CTileSet::count);
    ASSERT_EQ(steps.Fractions.size(), Steps);
    for (size_t step = 0; step < Steps; ++step)
        EXPECT_FLOAT_EQ(steps.Fractions[step], float(step) / Steps) << step;
}

TEST_F(LayerObjects, PlayListsWeighAndTimeTheirSlots)
{
    auto *set = static_cast<CAnimationSetUser *>(User.createAnimationSet(false));
    // The only track has keys at times 0 and 2, so the animation is 2 long; the wrapped times
    // below rest on that length.
    set->getEngineAnimationSet()->addAnimation(
        "walk", animationOf("pos", keyedTrack<CTrackKeyFramerLinearFloat>({{0, {0}}, {2, {1}}})));
    UPlayListManager *manager = Scene->createPlayListManager();
    UPlayList *playList = manager->createPlayList(set);
    // A slot without weights set counts fully at any time.
    EXPECT_EQ(playList->getLocalWeight(0, 12345), 1);

    // The weight rises from 0 at time 1 to 1 at time 3 and holds its end values outside that span.
    // At time 1.5 a quarter has passed: smoothness 0 gives 0.25, while smoothness 1 gives 3 *
    // 0.25^2 - 2 * 0.25^3 = 0.15625. Halfway both curves meet at 0.5.
    playList->setStartWeight(0, 0, 1);
    playList->setEndWeight(0, 1, 3);
    const struct
    {
        double Time;
        float Smoothness;
        float Weight;
    } weights[] = {{2, 0, 0.5f}, {2, 1, 0.5f}, {1.5, 0, 0.25f}, {1.5, 1, 0.15625f}, {0, 1, 0}, {4, 0, 1}};
    for (const auto &[time, smoothness, weight] : weights)
    {
        playList->setWeightSmoothness(0, smoothness);
        EXPECT_NEAR(playList->getLocalWeight(0, time), weight, 1e-6f) << time << " " << smoothness;
    }

    EXPECT_FLOAT_EQ(playList->getLocalTime(0, 13, *set), 13) << "no animation";
    playList->setAnimation(0, 0);
    // With the origin at 10, time 13 is 3 into an animation of length 2: Clamp stops at 2, Repeat
    // goes round to 1 and Disable leaves 3. Time 9 is -1: Clamp gives 0 and Repeat wraps to 1, not
    // to a negative time.
    playList->setTimeOrigin(0, 10);
    const struct
    {
        double Time;
        UPlayList::TWrapMode Mode;
        float Local;
    } times[] = {{13, CAnimationPlaylist::Clamp, 2},
                 {13, CAnimationPlaylist::Repeat, 1},
                 {13, CAnimationPlaylist::Disable, 3},
                 {9, CAnimationPlaylist::Clamp, 0},
                 {9, CAnimationPlaylist::Repeat, 1}};
    for (const auto &[time, mode, local] : times)
    {
        playList->setWrapMode(0, mode);
        EXPECT_NEAR(playList->getLocalTime(0, time, *set), local, 1e-5f) << time << " " << mode;
    }

    // Past the eight slots nothing is kept.
    playList->setAnimation(8, 0);
    EXPECT_EQ(playList->getAnimation(8), UPlayList::empty);
    EXPECT_FALSE(playList->isChannelEnabled(77));
    // Enabling a channel out of range is ignored, so it still reads as disabled.
    playList->enableChannel(77, true);
    EXPECT_FALSE(playList->isChannelEnabled(77));

    CLogCapture errors(*KVMISC::ErrorLog);
    // Three deletions yield a single error: null is passed over quietly, and the list is reported
    // only when it is deleted a second time.
    manager->deletePlayList(nullptr);
    manager->deletePlayList(playList);
    manager->deletePlayList(playList);
    EXPECT_EQ(errors.count("deletePlayList(): bad playList"), 1);
}

TEST(TextContextUser, FormatsAtMost2047BytesEachAsOneCharacter)
{
    const std::string long3000(3000, 'x');
    EXPECT_EQ(formatted("%s", long3000.c_str()).size(), 2047u);
    // The byte 0xE9 becomes the character of the same value; it is not taken as the start of a
    // UTF-8 sequence.
    const KVMISC::ucstring accent = formatted("caf%c", 0xE9);
    ASSERT_EQ(accent.size(), 4u);
    EXPECT_EQ(accent[3], u'\u00E9');
}

TEST(TextContextUser, HotSpotsLeadToTheBottomLeftCorner)
{
    // Width 100, height 20. The hot spots shown split into column = n / 3 and row = n % 3, each
    // step moving half the size: 4 is column 1, row 1, hence (-50, 0, -10), and 6 is column 2, row
    // 0, hence (-100, 0, 0).
    const UTextContext::CStringInfo info{100, 20, 5};
    const struct
    {
        uint32 HotSpot;
        CVector Offset;
    } cases[] = {{8, {-100, 0, -20}}, {2, {0, 0, -20}}, {4, {-50, 0, -10}}, {0, {0, 0, 0}}, {6, {-100, 0, 0}}};
    for (const auto &[hotSpot, offset] : cases)
        EXPECT_EQ(info.getHotSpotVector(UTextContext::THotSpot(hotSpot)), offset) << hotSpot;
}

TEST_F(LayerObjects, StringSizesAreFractionsOfTheWindowAndNothingWithoutOne)
{
    Driver->Caps.Width = 800;
    Driver->Caps.Height = 600;
    UTextContext::CStringInfo info{200, 60, 30};
    info.convertToWindowFraction(User);
    // Width is divided by the window width and both heights by the window height: 200 / 800, 60 /
    // 600 and 30 / 600. The vector serves only to compare three numbers at once.
    EXPECT_EQ(CVector(info.StringWidth, info.StringHeight, info.StringLine), CVector(0.25f, 0.1f, 0.05f));
    info.convertToPixels(User);
    EXPECT_EQ(CVector(info.StringWidth, info.StringHeight, info.StringLine), CVector(200, 60, 30));

    Driver->Caps.Width = 0;
    Driver->Caps.Height = 0;
    // A window without size must give zeros, where a plain division would give infinities.
    info.convertToWindowFraction(User);
    EXPECT_EQ(CVector(info.StringWidth, info.StringHeight, info.StringLine), CVector::Null);
}

TEST_F(LayerObjects, TextContextsGiveZerosPastTheirCacheAndLeaveTheDriverAlone)
{
    UTextContext *text = User.createTextContext(FontPath);
    // Nothing has been put in the cache, so index 5 is past its end.
    const UTextContext::CStringInfo info = text->getStringInfo(5);
    EXPECT_EQ(info.StringWidth, 0);
    EXPECT_EQ(info.StringHeight, 0);
    EXPECT_EQ(text->getLastXBound(), 0);

    CRenderStringBuffer *buffer = text->newRenderBuffer();
    // The viewport is changed on the driver itself, behind the back of User; a flush that restored
    // the user's viewport would overwrite it.
    Driver->State.Viewport.init(0.5f, 0.5f, 0.25f, 0.25f);
    text->flushRenderBuffer(buffer);
    EXPECT_EQ(Driver->State.Viewport.OriginX, 0.5f) << "an empty buffer restores nothing";
    text->releaseRenderBuffer(buffer);

    CLogCapture errors(*KVMISC::ErrorLog);
    User.deleteTextContext(text);
    // The context is already gone, so the pointer may only be looked up, not followed; the lookup
    // fails and logs one error.
    User.deleteTextContext(text);
    EXPECT_EQ(errors.count("deleteTextContext: Bad TextContext"), 1);
}

TEST_F(LayerObjects, ACloudSkyStartsFromTheDefaultsAndIsDeletedOnce)
{
    UCloudScape *sky = Scene->createCloudScape();
    auto &scape = static_cast<CCloudScapeUser *>(sky)->getCloudScape();
    sky->init();
    // init without arguments must take the same values as default-constructed parameters.
    EXPECT_EQ(scape.getTargetParams().CloudCount, CCloudScapeParams().CloudCount);
    EXPECT_EQ(scape.getTargetParams().TransitionTime, CCloudScapeParams().TransitionTime);
    sky->setHalfCloudRate(3);
    sky->setDebugWireframe(true);
    EXPECT_EQ(scape.HalfCloudRate, 3u);
    EXPECT_TRUE(sky->isDebugWireframe());
    sky->anim(0.1);
    sky->render();

    CLogCapture errors(*KVMISC::ErrorLog);
    Scene->deleteCloudScape(sky);
    Scene->deleteCloudScape(sky);
    EXPECT_EQ(errors.count("Object do not exist in the set"), 1);
}

TEST_F(LayerObjects, ACloudSkyLeavesTheUserDriverItsOwnFrustumAndViewport)
{
    UCloudScape *sky = Scene->createCloudScape();
    // A frustum and viewport unlike the ones for drawing a sky, so that any state left behind by
    // the sky shows up.
    CFrustum unit;
    unit.init(0, 1, 0, 1, -1, 1, false);
    User.enter2DMode(unit);
    const CViewRect corner{0.5f, 0.5f, 0.5f, 0.5f};
    User.setViewport(corner);
    // Making the sky draws its first clouds, as animating it does.
    const std::pair<const char *, std::function<void()>> operations[] = {
        {"init", [&] { sky->init(); }}, {"anim", [&] { sky->anim(0.1); }}, {"render", [&] { sky->render(); }}};
    // The order counts: anim and render only draw once init has run. State is checked after each
    // operation, so the message names the one that left something behind.
    for (const auto &[name, operation] : operations)
    {
        operation();
        EXPECT_EQ(Driver->State.Frustum, unit) << name;
        EXPECT_EQ(Driver->State.Viewport, corner) << name;
        EXPECT_EQ(Driver->State.View.getK(), User.getViewMatrix().getK()) << name;
    }
    Scene->deleteCloudScape(sky);
}

TEST(CloudScapeUser, WithoutASceneWarnsAndDoesNothing)
{
    // The assertion is raised by the constructor, so the expectation has to be in place before the
    // sky is made.
    const CExpectedAssertion expected("scene");
    CCloudScapeUser sky(nullptr);
    const CLogCapture warnings(*KVMISC::WarningLog);
    sky.init();
    sky.anim(0.1);
    sky.render();
    EXPECT_EQ(sky.computeMemorySize(), 0u);
    // init is turned away for want of a driver, so the sky stays uninitialised and anim and render
    // warn once each.
    EXPECT_EQ(warnings.count("has no driver"), 1);
    EXPECT_EQ(warnings.count("the sky has not been initialised"), 2);
}

TEST_F(LayerObjects, ACloudSkyRefusesAHalfCloudRateAboveTheLargestAndKeepsItsOwn)
{
    UCloudScape *sky = Scene->createCloudScape();
    const CCloudScape &scape = static_cast<CCloudScapeUser *>(sky)->getCloudScape();
    const struct
    {
        uint32 Rate;
        uint32 Kept;
    } cases[] = {{CCloudScape::MaxHalfCloudRate, CCloudScape::MaxHalfCloudRate},
                 {CCloudScape::MaxHalfCloudRate + 1, CCloudScape::MaxHalfCloudRate},
                 {0, 0},
                 {0xFFFFFFFF, 0}};
    for (const auto &[rate, kept] : cases)
    {
        // A fresh capture for each case keeps the warnings of earlier rates out of the count.
        const CLogCapture warnings(*KVMISC::WarningLog);
        sky->setHalfCloudRate(rate);
        EXPECT_EQ(scape.HalfCloudRate, kept) << rate;
        EXPECT_EQ(warnings.count("is above the largest"), rate > CCloudScape::MaxHalfCloudRate ? 1 : 0) << rate;
    }
    Scene->deleteCloudScape(sky);
}

TEST_F(LayerObjects, ACloudSkyNotYetInitialisedWarnsAndDrawsNothing)
{
    UCloudScape *sky = Scene->createCloudScape();
    const CLogCapture warnings(*KVMISC::WarningLog);
    sky->anim(0.1);
    sky->render();
    EXPECT_EQ(warnings.count("the sky has not been initialised"), 2);
    EXPECT_EQ(sky->computeMemorySize(), 0u);
    // The recording driver lists draws, so an empty list shows that render stopped before sending
    // anything.
    EXPECT_TRUE(Driver->Draws.empty());
}
