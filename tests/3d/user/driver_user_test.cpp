/*
 * Drives CDriverUser against a recording driver and compares what reaches that driver with what
 * the calls asked for. The DriverUser fixture holds one pair of them and starts without a display;
 * open() sets one and empties the logs, so that a test sees just its own calls. The tests cover
 * render state, 2D and material drawing, texture copies, and what is refused or released. Those
 * named DriverUsers build their own driver users, because they are about lifetimes: shared water
 * pools, and mouse listeners that may go before or after their maker.
 */
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/animation/track_keyframer.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/event_3d_mouse_listener.h"
#include "wyx/3d/user/u_animation_set.h"
#include "wyx/3d/user/u_scene.h"
#include "wyx/3d/water/water_pool_manager.h"

#include "support/3d/recording_driver.h"
#include "support/3d/tracks.h"
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "wyx/misc/file/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string_view>

using namespace KV3D;
using KVMISC::CRGBA;

namespace
{

/// Keeps the order in which the render state reaches it.
class CStateLog : public KVTEST::CRecordingDriver
{
public:
    // Holds the names of the five state setters below as they are called; draws, clears and render
    // targets leave no entry here.
    std::vector<std::string> Calls;
    uint32 Releases = 0;
    /// Refuses every texture as a render target.
    bool RefuseTargets = false;

    bool setRenderTarget(ITexture *texture, uint32 x, uint32 y, uint32 width, uint32 height, uint32 mipLevel,
                         uint32 cubeFace) override
    {
        // The base class records the target even when the call is then refused. A null texture,
        // which stands for the frame buffer, is still accepted under RefuseTargets, so a caller
        // can always go back to the window after a refusal.
        const bool set = CRecordingDriver::setRenderTarget(texture, x, y, width, height, mipLevel, cubeFace);
        return set && !(texture && RefuseTargets);
    }

    void setViewport(const CViewRect &viewport) override
    {
        Calls.push_back("viewport");
        CRecordingDriver::setViewport(viewport);
    }
    void setScissor(const CScissorRect &scissor) override
    {
        Calls.push_back("scissor");
        CRecordingDriver::setScissor(scissor);
    }
    void setFrustumProjection(float left, float right, float bottom, float top, float znear, float zfar,
                              bool perspective) override
    {
        Calls.push_back("frustum");
        CRecordingDriver::setFrustumProjection(left, right, bottom, top, znear, zfar, perspective);
    }
    void setViewMatrix(const CMatrix &matrix) override
    {
        Calls.push_back("view");
        CRecordingDriver::setViewMatrix(matrix);
    }
    void setModelMatrix(const CMatrix &matrix) override
    {
        Calls.push_back("model");
        CRecordingDriver::setModelMatrix(matrix);
    }
    bool release() override
    {
        ++Releases;
        return CRecordingDriver::release();
    }
};

struct DriverUser : testing::Test
{
    // Must stay declared before User, whose initialiser takes this pointer. The tests go on
    // reading it after User.release(), which closes the display but leaves the driver object
    // alive.
    CStateLog *Driver = new CStateLog;
    CDriverUser User{Driver};

    void open()
    {
        // A failed ASSERT leaves only open(), not the test that called it. The logs are emptied
        // afterwards so that nothing recorded while the display opened is counted.
        ASSERT_TRUE(User.setDisplay(UDriver::CDisplayMode(640, 480, 32)));
        Driver->Calls.clear();
        Driver->Draws.clear();
    }
};

// The order matters twice: it is the order expected of the driver, and the matrices must be the
// last three, because a test skips the first two entries to get them.
const std::vector<std::string> WholeState = {"viewport", "scissor", "frustum", "view", "model"};

} // namespace

TEST_F(DriverUser, EverySetterSendsTheWholeStateInOrder)
{
    open();
    User.setViewport({});
    User.setScissor({});
    CFrustum frustum;
    frustum.init(-1, 1, -1, 1, 1, 10);
    User.setFrustum(frustum);
    User.setViewMatrix(CMatrix::Identity);
    User.setModelMatrix(CMatrix::Identity);
    std::vector<std::string> expected;
    // Five setters were called and each sends all five parts, so 25 entries are expected, even
    // though each setter changes just one part.
    for (int i = 0; i < 5; ++i)
        expected.insert(expected.end(), WholeState.begin(), WholeState.end());
    EXPECT_EQ(Driver->Calls, expected);
    EXPECT_EQ(Driver->State.Frustum.Near, 1);

    Driver->Calls.clear();
    User.restoreDriverMatricesOnly();
    // Skipping two entries leaves frustum, view and model: viewport and scissor must not be sent
    // again.
    EXPECT_EQ(Driver->Calls, std::vector<std::string>(WholeState.begin() + 2, WholeState.end()));
}

TEST_F(DriverUser, TheDisplayStartsInTheUnitSquare)
{
    open();
    const CFrustum frustum = User.getFrustum();
    EXPECT_EQ(frustum.Left, 0);
    EXPECT_EQ(frustum.Right, 1);
    EXPECT_EQ(frustum.Bottom, 0);
    EXPECT_EQ(frustum.Top, 1);
    // The range from -1 to 1 has depth 0 in its middle, where the 2D helpers put their corners. A
    // negative near distance is possible because the projection is not a perspective one.
    EXPECT_EQ(frustum.Near, -1);
    EXPECT_EQ(frustum.Far, 1);
    EXPECT_FALSE(frustum.Perspective);
    EXPECT_EQ(User.getModelMatrix().getPos(), CVector::Null);
    EXPECT_EQ(User.getModelMatrix().getI(), CVector::I);
    EXPECT_EQ(User.getViewport(), CViewRect());

    // A point of the square lands where the driver's view puts the screen: y becomes the camera's height.
    const CVector seen = User.getViewMatrix().mulPoint({0.25f, 0.75f, 0});
    EXPECT_NEAR(seen.x, 0.25f, 1e-6f);
    EXPECT_NEAR(seen.z, 0.75f, 1e-6f);
}

TEST_F(DriverUser, HelpersDrawWhatTheirArgumentsSay)
{
    open();
    User.drawQuad(0.5f, 0.5f, 0.25f, CRGBA(1, 2, 3, 4));
    ASSERT_EQ(Driver->Draws.size(), 1u);
    // The third argument is half the side: 0.5 - 0.25 = 0.25 and 0.5 + 0.25 = 0.75. The corners
    // run counterclockwise from the lower left.
    const std::vector<CVector> corners = {{0.25f, 0.25f, 0}, {0.75f, 0.25f, 0}, {0.75f, 0.75f, 0}, {0.25f, 0.75f, 0}};
    EXPECT_EQ(Driver->Draws[0].Positions, corners);
    EXPECT_EQ(Driver->Draws[0].Material.getColor(), CRGBA(1, 2, 3, 4));
    EXPECT_TRUE(Driver->Draws[0].Material.getBlend());
    EXPECT_EQ(Driver->Draws[0].Material.getSrcBlend(), CMaterial::TBlend::SrcAlpha);
    EXPECT_EQ(Driver->Draws[0].Material.getDstBlend(), CMaterial::TBlend::InvSrcAlpha);

    Driver->Draws.clear();
    UMaterial material = User.createMaterial();
    // A count of zero must return before the null pointer is read.
    User.drawTriangles(nullptr, 0, material);
    EXPECT_TRUE(Driver->Draws.empty());

    User.drawQuads(std::vector<CQuadColorUV>{}, material);
    EXPECT_TRUE(Driver->Draws.empty());
    User.deleteMaterial(material);
    // deleteMaterial takes the handle by reference and empties it, so the caller is not left with
    // a handle to a deleted material.
    EXPECT_TRUE(material.empty());

    User.drawWiredQuad(0, 0, 1, 1, CRGBA::White);
    // The outline is four separate lines, the left edge first and the bottom edge last.
    ASSERT_EQ(Driver->Draws.size(), 4u);
    EXPECT_EQ(Driver->Draws[0].Positions, (std::vector<CVector>{{0, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(Driver->Draws[3].Positions, (std::vector<CVector>{{0, 0, 0}, {1, 0, 0}}));
}

TEST_F(DriverUser, ABitmapIsUprightAndLeavesLinesUntextured)
{
    open();
    UTextureMem *texture = User.createTextureMem(1, 1, KVMISC::CBitmap::RGBA);
    User.drawBitmap(0.1f, 0.2f, 0.3f, 0.4f, *texture, false);
    // Drawn straight after the bitmap, so a texture left behind in a shared material would show up
    // in the line's draw.
    User.drawLine(0, 0, 1, 1);
    ASSERT_EQ(Driver->Draws.size(), 2u);
    const auto &bitmap = Driver->Draws[0];
    EXPECT_TRUE(bitmap.Material.texturePresent(0));
    EXPECT_FALSE(bitmap.Material.getBlend());
    // The top of the picture, v = 0, is drawn at the top.
    EXPECT_EQ(bitmap.UVs[0], KVMISC::CUV(0, 1));
    EXPECT_EQ(bitmap.UVs[3], KVMISC::CUV(0, 0));
    // The corner's height is y plus height, 0.2 + 0.4, with a tolerance for float rounding.
    EXPECT_NEAR(bitmap.Positions[3].y, 0.6f, 1e-6f);
    EXPECT_FALSE(Driver->Draws[1].Material.texturePresent(0));
}

TEST_F(DriverUser, DrawsNothingBeforeADisplayIsOpenOrWithoutAMaterial)
{
    UTextureMem *texture = User.createTextureMem(4, 4, KVMISC::CBitmap::RGBA);
    UMaterial material = User.createMaterial();
    // The texture is captured by reference, so the lambda sees the new one that is assigned after
    // the release. The material is a parameter, because the cases differ in it.
    const auto drawEveryKind = [&](UMaterial with)
    {
        User.drawLine(0, 0, 1, 1);
        User.drawTriangle(0, 0, 1, 0, 0, 1, CRGBA::White);
        User.drawQuad(0.5f, 0.5f, 0.25f, CRGBA::White);
        User.drawWiredQuad(0, 0, 1, 1, CRGBA::White);
        User.drawBitmap(0, 0, 1, 1, *texture);
        User.drawLine(CLine{}, with);
        User.drawTriangle(CTriangleColorUV{}, with);
        User.drawQuad(CQuadUV{}, with);
        const CQuadColorUV quad{};
        User.drawQuads(&quad, 1, with);
        const CTriangleColorUV triangle{};
        User.drawTriangles(&triangle, 1, with);
    };
    drawEveryKind(material);
    EXPECT_TRUE(Driver->Draws.empty());

    open();
    KVTEST::CLogCapture warnings(*KVMISC::WarningLog);
    drawEveryKind(UMaterial());
    // Line, triangle, quad and bitmap make one draw each and the wired quad makes four, which
    // gives 8. The five calls that take a material add no draw but one warning each.
    EXPECT_EQ(Driver->Draws.size(), 8u) << "the 2D helpers' own materials only";
    EXPECT_EQ(warnings.count("nothing is drawn without a material"), 5);

    User.release();
    Driver->Draws.clear();
    // The release deleted the earlier texture, so the pointer must be renewed before the lambda
    // uses it again.
    texture = User.createTextureMem(4, 4, KVMISC::CBitmap::RGBA);
    drawEveryKind(material);
    // With the driver's own copy refused, copyTextureRect has to fall back to drawing, which it
    // cannot do without a display, so it must return false.
    Driver->Caps.RefuseCopies = true;
    EXPECT_FALSE(User.copyTextureRect(*User.createScene(false), *texture, {0, 0, 4, 4}, *texture, {0, 0, 4, 4}));
    EXPECT_TRUE(Driver->Draws.empty());
    User.deleteMaterial(material);
}

TEST_F(DriverUser, EntersNoViewOfAnEmptyCamera)
{
    open();
    const CMatrix view = User.getViewMatrix();
    const KVTEST::CExpectedAssertion refused("!camera.empty()");
    User.enter3DMode(UCameraRef());
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(User.getViewMatrix().getPos(), view.getPos());
    // open() emptied the log, so an empty one means that the refused call sent no state at all.
    EXPECT_TRUE(Driver->Calls.empty());
}

TEST(DriverUserColors, GoInTheDriversByteOrder)
{
    auto *driver = new KVTEST::CRecordingDriver;
    driver->Caps.ColorFormat = CVertexBuffer::BGRA;
    CDriverUser user(driver);
    ASSERT_TRUE(user.setDisplay(UDriver::CDisplayMode(64, 64, 32)));
    CQuadColorUV quad;
    quad.Color0 = quad.Color1 = quad.Color2 = quad.Color3 = CRGBA(10, 20, 30, 40);
    UMaterial material = user.createMaterial();
    user.drawQuads(&quad, 1, material);
    user.deleteMaterial(material);
    ASSERT_EQ(driver->Draws.size(), 1u);
    // The recorder reads the vertex bytes as RGBA. Written as BGRA, (10, 20, 30, 40) therefore
    // comes back with 10 and 30 exchanged, while green and alpha keep their places.
    EXPECT_EQ(driver->Draws[0].Colors[0], CRGBA(30, 20, 10, 40));
}

TEST_F(DriverUser, QuadsWithTwoTextureCoordinatesKeepEachCornersValues)
{
    open();
    std::vector<CQuadColorUV2> quads(2);
    std::vector<CVector> positions;
    std::vector<KVMISC::CUV> first, second;
    std::vector<CRGBA> colors;
    for (uint32 q = 0; q < 2; ++q)
    {
        for (uint32 k = 0; k < 4; ++k)
        {
            // Gives the eight corners the values 0 to 7, so a swapped corner or quad is noticed.
            // The first coordinates carry the value in u and the second in v, so exchanging the
            // two sets is noticed as well.
            const float value = float(4 * q + k);
            positions.emplace_back(value, 1, 2);
            first.emplace_back(value, 0.5f);
            second.emplace_back(0.25f, value);
            colors.emplace_back(uint8(value), 7, 8, 9);
            (&quads[q].V0)[k] = positions.back();
            (&quads[q].Uv0)[k] = first.back();
            (&quads[q].Uv02)[k] = second.back();
            (&quads[q].Color0)[k] = colors.back();
        }
    }
    UMaterial material = User.createMaterial();
    User.drawQuads(quads, material);
    User.deleteMaterial(material);
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->Draws[0].Positions, positions);
    EXPECT_EQ(Driver->Draws[0].UVs, first);
    EXPECT_EQ(Driver->Draws[0].UVs1, second);
    EXPECT_EQ(Driver->Draws[0].Colors, colors);
}

TEST(DriverUsers, TheLastToGoFreesTheWaterPoolsThatTheyShare)
{
    CWaterPoolManager &pools = CWaterPoolManager::getInstance();
    // The manager is one instance for the whole process, so pools left by earlier tests have to go
    // before the count at the end can mean anything.
    pools.reset();
    auto first = std::make_unique<CDriverUser>(new KVTEST::CRecordingDriver);
    auto second = std::make_unique<CDriverUser>(new KVTEST::CRecordingDriver);
    CWaterPoolParams params;
    params.ID = 7;
    params.Size = 64;
    pools.setupPool(params);

    // The other window's water keeps the pool that it was given.
    first.reset();
    ASSERT_TRUE(pools.hasPool(7));
    EXPECT_EQ(pools.getPoolByID(7).getSize(), 64u);
    second.reset();
    EXPECT_EQ(pools.getNumPools(), 0u);
}

TEST(DriverUsers, AMouseListenerDeletedThroughAnotherNoLongerListensToItsOwn)
{
    CDriverUser maker(new KVTEST::CRecordingDriver);
    CDriverUser other(new KVTEST::CRecordingDriver);
    // The listener is registered with the maker's server, not with that of the driver user that
    // deletes it, so the deletion must find the server through the listener.
    other.delete3dMouseListener(maker.create3dMouseListener());
    // The server of its maker would call the deleted listener.
    maker.EventServer.postEvent(
        std::make_unique<KVMISC::CEventMouse>(KVMISC::EventMouseMoveId, 0.5f, 0.5f, KVMISC::LeftButton));
    // postEvent queues the event and pump delivers it. There is no expectation here: a
    // registration left behind would show as a call into freed memory.
    maker.EventServer.pump();
}

TEST(DriverUsers, AMouseListenerOutlivesTheDriverUserThatMadeIt)
{
    auto maker = std::make_unique<CDriverUser>(new KVTEST::CRecordingDriver);
    U3dMouseListener *listener = maker->create3dMouseListener();
    // The maker's end detaches its listener but does not delete it, so whoever holds the pointer
    // still has to, here through an unrelated driver user.
    maker.reset();

    EXPECT_EQ(static_cast<CEvent3dMouseListener *>(listener)->getServer(), nullptr) << "its maker's server is gone";
    CDriverUser other(new KVTEST::CRecordingDriver);
    other.delete3dMouseListener(listener);
}

TEST(DriverUsers, AMouseListenerCopiedOrAssignedKeepsItsOwnPlaceOnTheServer)
{
    // A copy is on no server and made by no driver user: it outlives the maker of the one it copies.
    auto maker = std::make_unique<CDriverUser>(new KVTEST::CRecordingDriver);
    auto *listener = static_cast<CEvent3dMouseListener *>(maker->create3dMouseListener());
    auto copy = std::make_unique<CEvent3dMouseListener>(*listener);
    EXPECT_EQ(copy->getServer(), nullptr);
    // The maker goes first on purpose: both listeners are then destroyed when its server no longer
    // exists, and neither destructor may reach for it.
    maker.reset();
    copy.reset();
    delete listener;

    // One given another's settings stays where it was, and leaves it as it goes.
    maker = std::make_unique<CDriverUser>(new KVTEST::CRecordingDriver);
    listener = static_cast<CEvent3dMouseListener *>(maker->create3dMouseListener());
    *listener = CEvent3dMouseListener();
    // The assigned listener had no server of its own. Assignment must not copy that, or this
    // listener would still be registered with a server that it no longer knows and could not
    // leave.
    EXPECT_EQ(listener->getServer(), &maker->EventServer);
    delete listener;
    maker->EventServer.postEvent(
        std::make_unique<KVMISC::CEventMouse>(KVMISC::EventMouseMoveId, 0.5f, 0.5f, KVMISC::LeftButton));
    maker->EventServer.pump();
    maker.reset();
}

TEST_F(DriverUser, AReleaseWithoutDisplayCallsNothing)
{
    User.release();
    EXPECT_EQ(Driver->Releases, 0u);
}

TEST_F(DriverUser, AReleaseDeletesTexturesButKeepsAnimationSets)
{
    open();
    KVTEST::CLogCapture errors(*KVMISC::ErrorLog);
    UTextureFile *texture = User.createTextureFile("grass.tga");
    // A weak reference does not keep the engine texture alive, so it can tell that the release
    // freed it. The pointer in texture itself must not be used after that.
    const KVMISC::CWeakRefPtr<ITexture> engine = CTextureUser::engineTextureOf(texture);
    UAnimationSet *set = User.createAnimationSet(false);
    User.release();
    EXPECT_EQ(Driver->Releases, 1u);
    EXPECT_FALSE(User.isDisplayOpen());
    EXPECT_EQ(engine, nullptr);

    // The set is still usable after the release, and a divisor of 0 is raised to 1.
    set->setSampleDivisor(0);
    EXPECT_EQ(set->getSampleDivisor(), 1u);
    User.deleteAnimationSet(set);
    User.deleteTextureFile(nullptr);
    // This texture lies on the stack and was not made by User, so actually deleting it would be
    // fatal. The two calls log one error between them.
    CTextureFileUser stranger("rock.tga");
    User.deleteTextureFile(&stranger);
    EXPECT_EQ(errors.count("deleteTextureFile: Bad textfile"), 1);
}

TEST_F(DriverUser, ReadsAnAnimationSetFileNamedInAnyStringForm)
{
    const KVTEST::CTempDir folder;
    CAnimationSet stored;
    stored.addAnimation(
        "crawl", KVTEST::animationOf("pos", KVTEST::keyedTrack<CTrackKeyFramerLinearFloat>({{0, {0}}, {1, {1}}})));
    folder.write("worm.animset", KVTEST::storedBytes(stored));
    KVMISC::CPath::addSearchPath(folder.path());

    // A pointer converts to bool more readily than to a std::string, and the flag's form makes an empty set.
    UDriver &driver = User;
    const std::string name = "worm.animset";
    char editable[] = "worm.animset";
    // The list is built before the loop starts, so six sets exist at once, and each pass checks
    // and deletes one.
    for (UAnimationSet *set : {driver.createAnimationSet("worm.animset"), User.createAnimationSet("worm.animset"),
                               driver.createAnimationSet(name.c_str()), driver.createAnimationSet(editable),
                               driver.createAnimationSet(name), driver.createAnimationSet(std::string_view(name))})
    {
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->getAnimationCount(), 1u);
        EXPECT_EQ(set->getAnimationId("crawl"), 0u);
        User.deleteAnimationSet(set);
    }

    const std::string absent = "absent.animset";
    EXPECT_THROW(driver.createAnimationSet("absent.animset"), KVMISC::EPathNotFound);
    EXPECT_THROW(driver.createAnimationSet(absent.c_str()), KVMISC::EPathNotFound);
    EXPECT_THROW(driver.createAnimationSet(absent), KVMISC::EPathNotFound);
    EXPECT_THROW(driver.createAnimationSet(std::string_view(absent)), KVMISC::EPathNotFound);
    // A null pointer is still a name, one that cannot be found, and must not be taken for the flag
    // false, which makes an empty set.
    EXPECT_THROW(driver.createAnimationSet(static_cast<const char *>(nullptr)), KVMISC::EPathNotFound);
    EXPECT_EQ(driver.createAnimationSet(false)->getAnimationCount(), 0u);
    // The search path is shared by the whole process and would otherwise still name this test's
    // temporary folder in later tests.
    KVMISC::CPath::clearMap();
}

TEST_F(DriverUser, RefusesWhatItCannotMake)
{
    KVTEST::CExpectedAssertion refused("possible");
    EXPECT_EQ(User.createTextureMem(4, 4, KVMISC::CBitmap::TPixelFormat(12)), nullptr);
    EXPECT_EQ(refused.count(), 1);

    KVTEST::CExpectedAssertion badMode("STOP");
    User.setPolygonMode(UDriver::TPolygonMode(3));
    EXPECT_EQ(badMode.count(), 1);
    // The refused value leaves the mode as it was, and the valid one that follows is still
    // accepted.
    EXPECT_EQ(User.getPolygonMode(), IDriver::Filled);
    User.setPolygonMode(IDriver::Line);
    EXPECT_EQ(User.getPolygonMode(), IDriver::Line);

    uint32 width = 0;
    uint32 height = 0;
    User.getWindowSize(width, height);
    EXPECT_EQ(User.getWindowWidth(), width);
    EXPECT_EQ(User.getWindowHeight(), height);
}

TEST_F(DriverUser, AColourBankThatCannotBeOpenedIsRefused)
{
    // Found by the search path, then gone before it is read.
    const KVTEST::CTempDir folder;
    const std::string path = folder.write("gone.hlsbank", "");
    KVMISC::CPath::addSearchPath(folder.path());
    // The removal has to follow addSearchPath, so that the lookup succeeds and the opening fails.
    // The name that was never there ends in the same exception type, so callers handle both alike.
    std::filesystem::remove(path);
    EXPECT_THROW(User.loadHLSBank("gone.hlsbank"), KVMISC::EPathNotFound);
    EXPECT_THROW(User.loadHLSBank("none.hlsbank"), KVMISC::EPathNotFound);
    KVMISC::CPath::clearMap();
}

TEST_F(DriverUser, TellsWhetherTheDriverDrawsTheBlendingTextureOperators)
{
    for (const bool supported : {false, true})
    {
        // The capability changes while User exists, so the answer has to follow the driver rather
        // than a value kept from construction.
        Driver->Caps.Operator9 = supported;
        EXPECT_EQ(User.supportTexEnvOperator9(), supported);
    }
}

TEST_F(DriverUser, ClearsInOrderAndSortsDisplayModes)
{
    User.clearBuffers(CRGBA(1, 2, 3, 4));
    User.clearDepthBuffer();
    using enum KVTEST::CRecordingDriver::TBuffer;
    // The first call clears colour, depth to 1 and stencil to 0, in that order; the second adds
    // one more depth clear. Both reach the driver although no display is open.
    ASSERT_EQ(Driver->ClearSequence.size(), 4u);
    EXPECT_EQ(Driver->ClearSequence[0].Buffer, ColorBuffer);
    EXPECT_EQ(Driver->ClearSequence[0].Color, CRGBA(1, 2, 3, 4));
    EXPECT_EQ(Driver->ClearSequence[1].Buffer, DepthBuffer);
    EXPECT_EQ(Driver->ClearSequence[1].Value, 1);
    EXPECT_EQ(Driver->ClearSequence[2].Buffer, StencilBuffer);
    EXPECT_EQ(Driver->ClearSequence[2].Value, 0);
    EXPECT_EQ(Driver->ClearSequence[3].Buffer, DepthBuffer);

    Driver->Caps.DisplayModes = {CScreenMode(800, 600, 32, false, false, 75),
                                 CScreenMode(640, 480, 32, false, false, 60),
                                 CScreenMode(800, 600, 16, false, false, 60)};
    std::vector<UDriver::CDisplayMode> modes;
    User.getDisplayModes(modes);
    ASSERT_EQ(modes.size(), 3u);
    // The modes go in with a wide one first and come out by width. Of the two that are 800 wide,
    // the one at 60 comes before the one at 75, and both are kept although their colour depths
    // differ.
    const uint32 expected[][2] = {{640, 60}, {800, 60}, {800, 75}};
    for (size_t i = 0; i < modes.size(); ++i)
    {
        EXPECT_EQ(modes[i].Width, expected[i][0]);
        EXPECT_EQ(modes[i].Frequency, expected[i][1]);
    }
}

TEST_F(DriverUser, ARenderTargetBeginsFromTheFrameBufferAndTakesTheDriversViewportAsScissor)
{
    open();
    UTextureMem *texture = User.createTextureMem(64, 64, KVMISC::CBitmap::RGBA);
    // Emptied again after the texture is made, so the count below covers setRenderTarget alone.
    Driver->Calls.clear();
    EXPECT_TRUE(User.setRenderTarget(texture, 0, 0, 32, 32));
    EXPECT_EQ(Driver->State.RenderTarget, CTextureUser::engineTextureOf(texture));
    const CViewRect viewport = Driver->getViewport();
    EXPECT_EQ(User.getScissor(), (CScissorRect{viewport.OriginX, viewport.OriginY, viewport.SizeX, viewport.SizeY}));
    // The frame buffer first, then the texture: the whole state goes twice.
    EXPECT_EQ(std::ranges::count(Driver->Calls, std::string("viewport")), 2);
}

TEST_F(DriverUser, ACopyThatTheDriverRefusesIsDrawnFromTheSourceRectangle)
{
    open();
    UScene &scene = *User.createScene(false);
    UTextureMem *source = User.createTextureMem(64, 32, KVMISC::CBitmap::RGBA);
    UTextureMem *destination = User.createTextureMem(32, 32, KVMISC::CBitmap::RGBA);
    const KVMISC::CIntRect from(8, 4, 16, 8);
    const KVMISC::CIntRect to(2, 3, 16, 8);

    EXPECT_TRUE(User.copyTextureRect(scene, *source, from, *destination, to));
    EXPECT_TRUE(Driver->Draws.empty()) << "the driver copied it";

    Driver->Caps.RefuseCopies = true;
    EXPECT_TRUE(User.copyTextureRect(scene, *source, from, *destination, to));
    ASSERT_EQ(Driver->Draws.size(), 1u);
    const auto &draw = Driver->Draws[0];
    // draw.State is the state at the moment of the draw, when the destination was the target;
    // Driver->State further down is what remains after the copy.
    EXPECT_EQ(draw.State.RenderTarget, CTextureUser::engineTextureOf(destination));
    EXPECT_EQ(draw.State.TargetRect, to);
    EXPECT_EQ(draw.Material.getTexture(0), CTextureUser::engineTextureOf(source));
    // The source is 64 x 32, so u runs from 8/64 = 0.125 to (8 + 16)/64 = 0.375 and v from 4/32 =
    // 0.125 to (4 + 8)/32 = 0.375.
    const std::vector<KVMISC::CUV> uvs = {{0.125f, 0.125f}, {0.375f, 0.125f}, {0.375f, 0.375f}, {0.125f, 0.375f}};
    EXPECT_EQ(draw.UVs, uvs);
    // The region's place in the destination, as fractions of the whole texture.
    EXPECT_FLOAT_EQ(draw.State.Viewport.OriginX, 2.0f / 32);
    EXPECT_FLOAT_EQ(draw.State.Viewport.SizeY, 8.0f / 32);
    EXPECT_EQ(Driver->State.RenderTarget, nullptr);
    EXPECT_EQ(User.getViewport(), CViewRect());

    // Nothing drawn, and the frame buffer back, where the destination cannot be the target.
    Driver->RefuseTargets = true;
    EXPECT_FALSE(User.copyTextureRect(scene, *source, from, *destination, to));
    // The count is still the one from the copy before: when the target is refused, drawing anyway
    // would put the picture into the window.
    EXPECT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->State.RenderTarget, nullptr);
}

TEST_F(DriverUser, ADrawnCopyThroughASceneWithoutCameraLeavesTheWindowWhole)
{
    open();
    UScene &scene = *User.createScene(false);
    UCameraRef camera = scene.getCam();
    // Without a camera the scene has no viewport to give back, so the copy has to restore the
    // window's state by other means.
    scene.deleteCamera(camera);
    ASSERT_TRUE(scene.getCam().empty());
    UTextureMem *source = User.createTextureMem(64, 32, KVMISC::CBitmap::RGBA);
    UTextureMem *destination = User.createTextureMem(32, 32, KVMISC::CBitmap::RGBA);
    Driver->Caps.RefuseCopies = true;

    // The destination region is the quarter that starts at 16/32 = 0.5 and is 0.5 wide and high.
    // If it were left in place, later drawing would be confined to that part of the window.
    EXPECT_TRUE(User.copyTextureRect(scene, *source, {8, 4, 16, 8}, *destination, {16, 16, 16, 16}));
    ASSERT_EQ(Driver->Draws.size(), 1u);
    EXPECT_EQ(Driver->State.RenderTarget, nullptr);
    EXPECT_EQ(Driver->State.Viewport, CViewRect());
    EXPECT_EQ(User.getScissor(), CScissorRect());
}

TEST_F(DriverUser, ADrawnCopyFromTheFarEndOfTheSourceRunsItsCoordinatesOnward)
{
    open();
    UScene &scene = *User.createScene(false);
    UTextureMem *source = User.createTextureMem(64, 32, KVMISC::CBitmap::RGBA);
    UTextureMem *destination = User.createTextureMem(32, 32, KVMISC::CBitmap::RGBA);
    Driver->Caps.RefuseCopies = true;

    // The far edge is 2^30 + 2^31 = 3221225472, which fits an unsigned 32-bit number but wraps to
    // -1073741824 in a signed one. The right edge would then lie before the left, and the copy
    // would be mirrored.
    const sint32 far = 1 << 30;
    const uint32 wide = 1u << 31;
    EXPECT_TRUE(User.copyTextureRect(scene, *source, {far, far, wide, wide}, *destination, {0, 0, 32, 32}));
    ASSERT_EQ(Driver->Draws.size(), 1u);
    const std::vector<KVMISC::CUV> &uvs = Driver->Draws[0].UVs;
    ASSERT_EQ(uvs.size(), 4u);
    EXPECT_GT(uvs[1].u, uvs[0].u);
    EXPECT_GT(uvs[2].v, uvs[1].v);
}

TEST_F(DriverUser, PreloadingShapesFromAFolderThatCannotBeListedWarns)
{
    KVTEST::CTempDir folder;
    folder.write("file.shape", "");
    UShapeBank &bank = *User.getShapeBank();
    bank.addShapeCache("props");
    // One path does not exist and the other is a file, not a folder. Neither may throw: each must
    // end in a warning that names the path.
    for (const std::string place : {"absent", "file.shape"})
    {
        KVTEST::CLogCapture warnings(*KVMISC::WarningLog);
        bank.preloadShapesFromDirectory("props", folder / place, "*");
        EXPECT_TRUE(warnings.contains(folder / place)) << place;
    }
}

TEST(DriverUsers, AMouseListenerDeletedOutrightLeavesItsServerAndItsMaker)
{
    // Seen under the sanitizers: the server called the freed listener, and its maker took it off the server as it went.
    auto maker = std::make_unique<CDriverUser>(new KVTEST::CRecordingDriver);
    // A plain delete goes through no driver user, so the listener's own destructor has to undo its
    // registration with the server and its tie to the maker.
    delete maker->create3dMouseListener();
    maker->EventServer.postEvent(
        std::make_unique<KVMISC::CEventMouse>(KVMISC::EventMouseMoveId, 0.5f, 0.5f, KVMISC::LeftButton));
    maker->EventServer.pump();
    maker.reset();
}
