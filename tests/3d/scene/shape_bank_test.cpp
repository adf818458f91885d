/*
 * Checks how a shape bank reads, parks, frees and loads shapes in the background, and how a
 * texture uploader spreads its work over frames. The fixture writes small shape files into a
 * temporary folder and maps it; the tests then ask the bank directly or create instances in a
 * scene, which keep their shapes in use. A background load has two halves: waitForAsyncFiles waits
 * for the file loader, and repeated processWaitingShapes calls then take the shape through its
 * texture upload until it is present. Where a load must still be queued at a given moment, a gate
 * task blocks the loader first.
 */
#include "support/3d/instance_groups.h"
#include "support/3d/meshes.h"
#include "support/3d/probe_scene.h"
#include "support/async_files.h"
#include "support/log_capture.h"
#include "support/pictures.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/texture/texture_blank.h"
#include "wyx/3d/texture/texture_cube.h"
#include "wyx/misc/file/async_file_manager.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/stream/class_registry.h"

#include <gtest/gtest.h>

#include <future>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

Bytes probeFile()
{
    // The u64 stands for the pointer: 0 reads back as null, while here 1 is followed by the
    // registered class name and the object's own data, a single float.
    return CBytes().text("SHAP").u64(1).str("CProbeShape").f32(42);
}

class ShapeBank : public testing::Test, public CProbeScene
{
protected:
    ShapeBank()
    {
        // The registry outlasts the fixture, which is built anew for each test, so the class is
        // registered just the first time.
        if (!CClassRegistry::checkObject(Probe))
            CClassRegistry::registerClass<CProbeShape>("CProbeShape");
        // One name has a capital, although the tests look for c.shape: a lookup that depended on
        // case would fail them.
        for (const char *name : {"a.shape", "b.shape", "C.shape"})
            Folder.write(name, probeFile());
        // Stops after the class name, without the float, so the file can be opened but not read to
        // its end.
        Folder.write("cut.shape", CBytes().text("SHAP").u64(1).str("CProbeShape"));
        CPath::addSearchPath(Folder.path());
    }

    ~ShapeBank() override
    {
        // This body runs before the folder and the bank are destroyed, so the file manager is
        // stopped while both still exist.
        CAsyncFileManager::terminate();
        CPath::clearMap();
    }

    /// The letters of the shapes that are present.
    std::string present() const
    {
        // The letters come in the fixed order a, b, c, whatever order the shapes arrived in, so
        // the tests can compare plain strings.
        std::string letters;
        for (const std::string letter : {"a", "b", "c"})
            if (Bank.getShape(letter + ".shape"))
                letters += letter;
        return letters;
    }

    CTempDir Folder;
};

} // namespace

TEST_F(ShapeBank, AShapeFileIsACheckAndAPolymorphicPointer)
{
    Probe->NumTriangles = 42;
    EXPECT_EQ(storedBytes(CShapeStream(Probe)), probeFile());
    EXPECT_EQ(readShapeFile(Folder / "a.shape")->getNumTriangles(0), 42);
    // A null pointer is a valid stream, but readShapeFile refuses it below, since a shape file has
    // to hold a shape.
    EXPECT_FALSE(readStored<CShapeStream>(CBytes().text("SHAP").u64(0)).getShapePointer());
    expectEveryCutThrows<CShapeStream>(probeFile());

    // In turn: a wrong check, a null pointer, and a class that is not registered.
    const Bytes refused[] = {CBytes().text("PAHS").u64(0), CBytes().text("SHAP").u64(0),
                             CBytes().text("SHAP").u64(1).str("CUnknown")};
    for (const Bytes &bytes : refused)
        EXPECT_THROW(readShapeFile(Folder.write("bad.shape", bytes)), Exception);
}

TEST_F(ShapeBank, ParksUnusedShapesAndFreesTheOldest)
{
    Bank.setShapeCacheSize("default", 2);
    auto *a = Scene.createInstance("A.shape"), *again = Scene.createInstance("a.shape");
    auto *b = Scene.createInstance("b.shape"), *c = Scene.createInstance("c.shape");
    EXPECT_EQ(a->Shape, again->Shape);
    // The first deletion parks nothing, because again still uses a. The order of parking is
    // therefore b, a, c, and with room for two the oldest, b, is freed.
    for (CTransformShape *instance : {a, b, again, c})
        Scene.deleteInstance(instance);
    EXPECT_EQ(present(), "ac");

    a = Scene.createInstance("a.shape");
    // Shrinking the cache frees the parked c at once. The shape a is in use again, so it is no
    // longer in the cache and survives.
    Bank.setShapeCacheSize("default", 0);
    EXPECT_EQ(present(), "a");
    Scene.beginPartRender();
    // Deleted in the middle of a part render, so the result is looked at after endPartRender. With
    // a cache of size 0 the shape is freed instead of parked.
    Scene.deleteInstance(a);
    Scene.endPartRender();
    EXPECT_EQ(present(), "");

    const CLogCapture log;
    // A file that is missing gives null and a log line, whereas one that is there but damaged
    // throws.
    EXPECT_FALSE(Scene.createInstance("none.shape"));
    EXPECT_TRUE(log.contains("CShapeBank::load() : Can't open file none.shape"));
    EXPECT_THROW(Scene.createInstance("cut.shape"), EStream);
}

TEST_F(ShapeBank, ASceneThatIsReleasedGivesItsShapesBackToTheSharedBank)
{
    CScene other;
    other.setDriver(&Driver);
    other.setShapeBank(&Bank);
    other.createDefaultRoots();
    // Room for one parked shape: releasing the other scene parks a and then b, which pushes a out.
    // The shape c is in use and takes no room, so the free space is 1 - 1 = 0.
    Bank.setShapeCacheSize("default", 1);
    other.createInstance("a.shape");
    other.createInstance("a.shape");
    other.createInstance("b.shape");
    Scene.createInstance("c.shape");
    other.release();
    EXPECT_EQ(Bank.getShapeCacheFreeSpace("default"), 0u);
    EXPECT_EQ(present(), "bc") << "a is parked first and the oldest; c is still in use";
}

TEST_F(ShapeBank, ShapesInUseOutliveTheirCache)
{
    Bank.addShapeCache("town");
    Bank.setShapeCacheSize("town", 2);
    // The folder and the case of a name are ignored, and cut.txt does not match the pattern. Two
    // shapes fill the cache, so c is left out instead of pushing out a.
    Bank.preLoadShapeCache("town", {"x/A.shape", "b.shape", "c.shape", "cut.txt"}, "*.SHAPE");
    EXPECT_EQ(present(), "ab");

    CTransformShape *a = Scene.createInstance("a.shape");
    // Frees b, which is parked there, but not a, which an instance holds.
    Bank.removeShapeCache("town");
    EXPECT_EQ(present(), "a");
    Bank.reset();
    Scene.deleteInstance(a);
    EXPECT_EQ(present(), "");

    CAnimationSet set;
    auto animation = std::make_unique<CAnimation>();
    animation->addSssShapeName("C.shape");
    set.addAnimation("spell", std::move(animation));
    set.build();
    preloadSssShapes(set, Driver, Bank);
    EXPECT_EQ(present(), "c");
    // One shape is parked, so the cache was given room for 1000000.
    EXPECT_EQ(Bank.getShapeCacheFreeSpace("SSS_PreLoad"), 999999u);
}

TEST_F(ShapeBank, ASignalWaitsForAllItsLoadsAndACancelledOneIsLeftAlone)
{
    // The address of a flag also names the request: cancelLoadAsync takes it to tell two loads of
    // the same shape apart.
    std::atomic<bool> both = false, cancelled = false;
    Bank.loadAsync("a.shape", &Driver, {}, &cancelled, 0);
    for (const char *name : {"a.shape", "cut.shape"})
        Bank.loadAsync(name, &Driver, {}, &both, 0);
    Bank.loadAsync("b.shape", &Driver, {}, &cancelled, 0);
    // Withdraws one of two requests for a, so the load goes on for the flag both.
    Bank.cancelLoadAsync("a.shape", &cancelled);
    Bank.cancelLoadAsync("b.shape", &cancelled);
    waitForAsyncFiles();
    Bank.load("a.shape");
    EXPECT_EQ(present(), "") << "a shape on its way is not read a second time";

    // Each pass moves the shape one state further. The flag is raised one pass after the shape is
    // present, hence the fourth call below.
    for (const auto state : {CShapeBank::UploadingTextures, CShapeBank::ReadyToAdd, CShapeBank::Present})
    {
        Bank.processWaitingShapes();
        EXPECT_EQ(Bank.getPresentState("a.shape"), state);
        EXPECT_FALSE(both);
    }
    Bank.processWaitingShapes();
    // The damaged file counts as ended too; otherwise its failure would leave the requester
    // waiting for good.
    EXPECT_TRUE(both);
    EXPECT_FALSE(cancelled || Bank.isShapeWaiting());
    EXPECT_EQ(present(), "a");
}

TEST_F(ShapeBank, WithdrawingALoadLeavesAnotherBanksLoadOfTheSameNameQueued)
{
    /// Holds the file loader until it is opened, so that both loads are still queued.
    struct CGate : IRunnable
    {
        // The loader thread waits on this promise, so the gate has to stay alive until the loader
        // has passed it.
        std::promise<void> Opened;
        void run() override { Opened.get_future().wait(); }
    } gate;
    CAsyncFileManager::getInstance().addLoadTask(&gate);

    CShapeBank other;
    std::atomic<bool> otherDone = false, done = false;
    other.loadAsync("a.shape", &Driver, {}, &otherDone, 0);
    Bank.loadAsync("a.shape", &Driver, {}, &done, 0);
    Bank.cancelLoadAsync("a.shape", &done);
    gate.Opened.set_value();
    waitForAsyncFiles();
    // Five passes are one more than the four that a shape without textures needs until its flag is
    // raised.
    for (int pass = 0; pass < 5; ++pass)
        other.processWaitingShapes();
    EXPECT_TRUE(otherDone);
    EXPECT_TRUE(other.getShape("a.shape"));
    EXPECT_FALSE(done || Bank.isShapeWaiting());
}

TEST_F(ShapeBank, ALoadOfADestroyedBankNeverAsksItsDriver)
{
    struct CCountingDriver : CRecordingDriver
    {
        // Atomic because the question is asked while the file is loaded, on the loader's side:
        // below it is counted without any processWaitingShapes call.
        std::atomic<int> Questions = 0;
        bool hasDriverTexture(const ITexture &texture) override
        {
            ++Questions;
            return CRecordingDriver::hasDriverTexture(texture);
        }
    } driver;
    register3dSerialClasses();
    writeShapeFile(Folder / "box.shape", *makeMesh(describeBox(), {makeMaterial("box.tga")}));
    // The folder is mapped again so that box.shape, written after the fixture mapped it, is found.
    CPath::clearMap();
    CPath::addSearchPath(Folder.path());
    struct CGate : IRunnable
    {
        std::promise<void> Opened;
        void run() override { Opened.get_future().wait(); }
    } gate;
    CAsyncFileManager::getInstance().addLoadTask(&gate);

    auto bank = std::make_unique<CShapeBank>();
    bank->loadAsync("box.shape", &driver, {}, nullptr, 0);
    // The gate still holds the loader, so the load is queued and has not begun when its bank goes.
    bank.reset();
    gate.Opened.set_value();
    waitForAsyncFiles();
    EXPECT_EQ(driver.Questions, 0) << "the driver may be gone with the bank";

    // Shows that the count of 0 above means something: the same load does ask when its bank stays
    // alive.
    CShapeBank living;
    living.loadAsync("box.shape", &driver, {}, nullptr, 0);
    waitForAsyncFiles();
    EXPECT_GT(driver.Questions, 0) << "the load of a bank that lives does ask";
}

TEST_F(ShapeBank, TheLoadsOfADestroyedBankEndAndTheirRequestersLetItBe)
{
    CInstanceGroup group;
    CGroupContent content;
    content.Instances = {makeInstance("absent", {})};
    content.buildInto(group);
    auto other = std::make_unique<CProbeScene>();
    std::atomic<bool> done = false;
    other->Bank.loadAsync("a.shape", &other->Driver, {}, &done, 0);
    ASSERT_TRUE(group.addToSceneAsync(other->Scene));

    // Destroys scene and bank with both loads under way. The flag is raised nevertheless, so
    // nobody waits for a bank that is gone.
    other.reset();
    EXPECT_TRUE(done);
    const CLogCapture log;
    EXPECT_EQ(group.getAddToSceneStatus(), CInstanceGroup::AddFailed);
    // Would withdraw its load from the freed bank.
    group.stopAddToSceneAsync();
    EXPECT_EQ(group.getAddToSceneStatus(), CInstanceGroup::NotInScene);
}

TEST_F(ShapeBank, AWithdrawnLoadFinishesTheTextureItSharesWithAnotherShape)
{
    struct CRowDriver : CRecordingDriver
    {
        uint64 Pixels = 0;
        bool uploadTextureRect(ITexture &texture, const CIntRect &rect, uint32 mipLevel) override
        {
            // Counts the largest level alone, so that smaller mipmaps do not blur the sum. The
            // product is taken in 64 bits.
            Pixels += mipLevel == 0 ? uint64{rect.Width} * rect.Height : 0;
            return CRecordingDriver::uploadTextureRect(texture, rect, mipLevel);
        }
    } driver;
    register3dSerialClasses();
    Folder.write("box.tga", tgaFileOf(noisePicture(64, 64)));
    for (const char *name : {"box.shape", "lid.shape"})
        writeShapeFile(Folder / name, *makeMesh(describeBox(), {makeMaterial("box.tga")}));
    CPath::clearMap();
    CPath::addSearchPath(Folder.path());

    // A line of 64 RGBA pixels is 256 bytes, so 1024 bytes allow 4 lines a pass. The first of the
    // two passes below starts the upload and the second sends the first band.
    Bank.setUploadBudget(1024);
    Bank.loadAsync("box.shape", &driver, {}, nullptr, 0);
    waitForAsyncFiles();
    for (int pass = 0; pass < 2; ++pass)
        Bank.processWaitingShapes();
    ASSERT_EQ(driver.Pixels, 4u * 64) << "the first band of four lines";
    Bank.load("lid.shape");
    Bank.getShape("lid.shape")->flushTextures(driver, 0);
    Bank.cancelLoadAsync("box.shape");
    // Exactly 4096 pixels: the rest of the texture was sent although its load was withdrawn, and
    // no line went twice.
    EXPECT_EQ(driver.Pixels, 64u * 64) << "the lid draws with the box's texture";
}

TEST_F(ShapeBank, InstancesArriveAFewFramesAfterTheyAreAskedFor)
{
    // Left without a value, so the test relies on the scene to write all three, including the null
    // for the file that does not exist.
    CTransformShape *first, *second, *missing;
    Scene.createInstanceAsync("A.shape", &first, {}, 0);
    Scene.createInstanceAsync("a.shape", &second, {}, 0);
    Scene.createInstanceAsync("none.shape", &missing, {}, 0);
    waitForAsyncFiles();
    renderFrames(5);

    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_FALSE(missing || Bank.isShapeWaiting());
}

TEST(TextureUploader, SpreadsALargeTextureOverFrames)
{
    struct CLargeTexture : CTextureBlank
    {
        void doGenerate(bool) override { resize(256, 256, RGBA); }
    };
    CRecordingDriver driver;
    CLargeTexture texture;
    texture.touch();

    CTextureUploader uploader;
    size_t frames = 1;
    // Resetting Spent stands for a new frame, and the limit of 99 ends the loop if the upload
    // never finishes.
    for (CUploadBudget budget{16384}; frames < 99 && !uploader.upload(driver, texture, budget); budget.Spent = 0)
        ++frames;
    // The texture has 256 * 256 * 4 = 262144 bytes, which is 16 times the budget, in one band of
    // 16 lines a frame.
    EXPECT_EQ(frames, 16u);
    EXPECT_EQ(driver.Uploads.size(), 16u);
}

TEST(TextureUploader, UploadsEveryPixelOfACubesFaces)
{
    struct CFace : CTextureBlank
    {
        void doGenerate(bool) override { resize(64, 64, RGBA); }
    };
    struct CAreaDriver : CRecordingDriver
    {
        uint64 Pixels = 0;
        bool uploadCubeFaceRect(ITexture &texture, const CIntRect &rect, uint32 mipLevel, uint32 face) override
        {
            // Adds up areas, so a gap between two bands or a band sent twice would miss the
            // expected 24576.
            Pixels += uint64{rect.Width} * rect.Height;
            return CRecordingDriver::uploadCubeFaceRect(texture, rect, mipLevel, face);
        }
    } driver;
    CCountedPtr<CTextureCube> cube = new CTextureCube;
    for (uint32 face = 0; face < 6; ++face)
        cube->setTexture(face, new CFace);
    cube->touch();

    CTextureUploader uploader;
    size_t frames = 1;
    for (CUploadBudget budget{16384}; frames < 99 && !uploader.upload(driver, *cube, budget); budget.Spent = 0)
        ++frames;
    EXPECT_EQ(driver.Pixels, 6u * 64 * 64);
    // A line of the six faces is 1536 bytes: ten fit in the budget, which the bands cut to eight.
    EXPECT_EQ(frames, 8u);
}
