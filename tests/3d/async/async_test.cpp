/*
 * Exercises background loading of groups, meshes and textures against temporary files and a driver
 * that records its uploads. Loads run on a file loader, while the uploads happen on the test's own
 * thread, a budget at a time, whenever the manager's upload step is called. Most texture tests
 * therefore start loads with `request()`, drive them with `runSteps()`, and use upload identifiers
 * to tell which version an instance draws with. Outcomes that depend on a load are looked at only
 * after `waitForAsyncFiles()`, since before that the loader may still be at work.
 */
#include "support/3d/meshes.h"
#include "support/3d/probe_scene.h"
#include "support/async_files.h"
#include "support/log_capture.h"
#include "support/pictures.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "wyx/3d/async/async_file_manager_3d.h"
#include "wyx/3d/async/async_texture_manager.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/misc/file/async_file_manager.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// 256 x 256 at a byte for each pixel, with all its levels.
Bytes compressedPicture()
{
    // The levels of 16-byte blocks take 65,536 + 16,384 + 4,096 + 1,024 + 256 + 64 + 3 x 16 =
    // 87,408 bytes, so a fill of 90,000 covers them all.
    return ddsHeader("DXT5", 256, 256, 9).fill(90000);
}

// The manager's figure for a version 32 pixels wide with its smaller levels: 32 x 32 x 1.33 =
// 1361.9, rounded up.
constexpr uint64 CoarseSize = 1362;
// Sixteen times the pixels, which is four times the width and the height.
constexpr uint64 FineSize = 16 * CoarseSize;

/// The scene is destroyed before the manager that its instances give their textures back to.
struct CTextures
{
    CAsyncTextureManager Manager;
};

class AsyncTextures : public testing::Test, protected CTextures, protected CProbeScene
{
protected:
    AsyncTextures() { Scene.setAsyncTextureManager(&Manager); }
    // Runs before any member or base is destroyed, so no load is still reading from the directory
    // or filling the manager's textures when these go.
    ~AsyncTextures() override { waitForAsyncFiles(); }

    CMeshBaseInstance *request(const std::string &file, float distance = 0)
    {
        // `release()` gives up the mesh's only owner here, so that it isn't deleted at the end of
        // the statement while the instance still draws with it.
        auto *instance = static_cast<CMeshBaseInstance *>(
            makeMesh(describeBox(), {makeMaterial(file)}).release()->createInstance(Scene));
        // Set before the load starts, so that the manager knows the distance from the first step
        // on.
        instance->setAsyncTexturesDistance(distance);
        instance->enableAsyncTextureMode(true);
        instance->startAsyncTextureLoad({});
        return instance;
    }

    void runSteps(int count)
    {
        while (count-- > 0)
        {
            // Waiting within each step makes the count exact: a load that an earlier step started
            // has been read before the next upload. It would block for ever while something holds
            // the loader up.
            waitForAsyncFiles();
            Manager.uploadStep(Driver);
        }
    }

    /// Of the upload that the instance draws with.
    uint32 shownUpload(CMeshBaseInstance &instance)
    {
        EXPECT_TRUE(instance.areAsyncTexturesReady());
        // Preparing first gives the texture an upload to be identified by. Two instances that
        // return the same number share one upload.
        Driver.prepareTexture(*instance.Materials[0].getTexture(0));
        return Driver.getTextureIdentifier(*instance.Materials[0].getTexture(0));
    }

    // Declared before `InDir`, which is built from its path and is destroyed first, so the process
    // leaves the directory before it is removed.
    CTempDir Dir;
    CWorkingDir InDir{Dir.path()};
};

} // namespace

TEST(AsyncFileManager3D, NeverLeavesTheCallerOfAGroupWaiting)
{
    const CTempDir dir;
    const CWorkingDir inDir(dir.path());
    const Bytes stored = storedBytes(CInstanceGroup());
    dir.write("whole.ig", stored);
    // Three bytes short, so reading starts well and fails at the end, unlike `absent.ig`, which
    // can't be opened at all.
    dir.write("cut.ig", Bytes(stored.begin(), stored.end() - 3));

    for (const std::string name : {"whole.ig", "cut.ig", "absent.ig"})
    {
        const CLogCapture log;
        const auto slot = std::make_shared<CLoadSlot<CInstanceGroup>>();
        CAsyncFileManager3D::getInstance().loadInstanceGroup(name, slot);
        waitForAsyncFiles();
        // A failed load must finish its slot too, with null in it, or a caller that polls the slot
        // would wait for ever.
        ASSERT_TRUE(slot->isFinished());
        EXPECT_EQ(slot->take() != nullptr, name == "whole.ig");
        EXPECT_EQ(log.contains("Couldn't load '" + name + "'"), name != "whole.ig");
    }
}

TEST_F(AsyncTextures, AreSharedByNameAndUploadedWithinTheBudget)
{
    Dir.write("bark.dds", compressedPicture());
    Manager.setupLod(0, 0);
    Manager.setUploadBudget(16384);
    CMeshBaseInstance *first = request("bark.dds");
    // The other spelling must find the slot of the first request, as names are compared without
    // regard to case.
    CMeshBaseInstance *second = request("BARK.dds");
    const sint32 id = first->getAsyncTextureSlotId(0, 0);
    EXPECT_EQ(second->getAsyncTextureSlotId(0, 0), id);

    // 87,381 bytes in all.
    runSteps(5);
    // Five steps move at most 5 x 16,384 = 81,920 bytes, so a sixth is needed. Until then no part
    // of the texture is offered to the instances.
    EXPECT_FALSE(first->areAsyncTexturesReady());
    EXPECT_EQ(Manager.getCoarseVersion(id), nullptr);
    runSteps(1);
    ASSERT_TRUE(Manager.isTextureUpLoaded(id));
    EXPECT_EQ(Manager.getCoarseVersion(id)->getMipMapCount(), 1u);
    // Forgets the manager's own uploads, so that any entry after this would come from an instance
    // uploading the picture again.
    Driver.Uploads.clear();
    EXPECT_EQ(shownUpload(*first), shownUpload(*second));
    EXPECT_TRUE(Driver.Uploads.empty());

    Scene.deleteModel(first);
    EXPECT_GT(Manager.getRequestedSize(), 0u);
    Scene.deleteModel(second);
    EXPECT_EQ(Manager.getRequestedSize(), 0u);

    // One that is dropped while it loads, and one that is damaged.
    Scene.deleteModel(request("bark.dds"));
    // A header without any pixels behind it. The slot number that the dropped texture gave back is
    // used again, and the late result of the old load must not disturb its new owner.
    Dir.write("cut.dds", ddsHeader("DXT5", 256, 256, 9));
    CMeshBaseInstance *damaged = request("cut.dds");
    EXPECT_EQ(damaged->getAsyncTextureSlotId(0, 0), id);
    runSteps(1);
    // A damaged file counts as ready, since otherwise the instance would wait for a texture that
    // can't come.
    EXPECT_TRUE(damaged->areAsyncTexturesReady());
}

TEST(AsyncTextureManager, FinishesTheUploadThatItSharesWithAnotherTextureWhenItIsDroppedHalfWay)
{
    struct CRowDriver : CRecordingDriver
    {
        uint64 Pixels = 0;
        bool uploadTextureRect(ITexture &texture, const CIntRect &rect, uint32 mipLevel) override
        {
            // Only the largest level is counted, so that the totals can be compared with rows of
            // the 256 x 256 picture.
            Pixels += mipLevel == 0 ? uint64{rect.Width} * rect.Height : 0;
            return CRecordingDriver::uploadTextureRect(texture, rect, mipLevel);
        }
    } driver;
    const CTempDir dir;
    const CWorkingDir inDir(dir.path());
    dir.write("bark.dds", compressedPicture());
    CAsyncTextureManager manager;
    manager.setupLod(0, 0);
    manager.setUploadBudget(16384);
    CShapeBank bank;
    CScene::registerDefaultModels();
    CScene scene;
    scene.setDriver(&driver);
    scene.setShapeBank(&bank);
    scene.createDefaultRoots();
    scene.setAsyncTextureManager(&manager);

    auto *instance = static_cast<CMeshBaseInstance *>(
        makeMesh(describeBox(), {makeMaterial("bark.dds")}).release()->createInstance(scene));
    instance->enableAsyncTextureMode(true);
    instance->startAsyncTextureLoad({});
    waitForAsyncFiles();
    manager.uploadStep(driver);
    // At a byte a pixel the budget of 16,384 buys 16,384 / 256 = 64 rows.
    ASSERT_EQ(driver.Pixels, 64u * 256) << "the first quarter";
    // Has the same file name, so the driver gives it the upload that is only a quarter filled.
    // Dropping the instance must then complete the remaining 192 rows, as no later step would.
    CTextureFile other("bark.dds");
    driver.prepareTexture(other);
    scene.deleteModel(instance);
    EXPECT_EQ(driver.Pixels, 256u * 256) << "the other texture is drawn with the manager's upload";
}

TEST_F(AsyncTextures, AMeshLoadedForADriverReadsOnlyTheTexturesThatTheDriverLacks)
{
    // The shape is read back through its base class, which needs the concrete classes to be
    // registered.
    register3dSerialClasses();
    Dir.write("bark.dds", compressedPicture());
    Dir.write("moss.dds", compressedPicture());
    const auto mesh = makeMesh(describeBox(), {makeMaterial("bark.dds"), makeMaterial("moss.dds")});
    Dir.write("box.shape", storedBytes(CShapeStream(mesh.get())));
    CTextureFile held("bark.dds");
    ASSERT_TRUE(Driver.prepareTexture(held));

    const auto slot = std::make_shared<CLoadSlot<IShape>>();
    CAsyncFileManager3D::getInstance().loadMesh("box.shape", slot, &Driver, {}, 0);
    waitForAsyncFiles();
    ASSERT_TRUE(slot->isFinished());
    const std::unique_ptr<IShape> shape = slot->take();
    const auto &loaded = dynamic_cast<const CMeshBase &>(*shape);
    // No width means that the file was never read: the driver already has `bark.dds` through
    // `held`. `moss.dds` is new to it and comes with its pixels.
    EXPECT_EQ(loaded.getMaterial(0).getTexture(0)->getWidth(), 0u);
    EXPECT_EQ(loaded.getMaterial(1).getTexture(0)->getWidth(), 256u);
}

TEST_F(AsyncTextures, NoneIsUploadedBeforeItsFileHasBeenRead)
{
    /// Holds the file loader until it is opened.
    struct CGate : IRunnable
    {
        std::promise<void> Reached;
        std::promise<void> Opened;
        void run() override
        {
            Reached.set_value();
            Opened.get_future().wait();
        }
    } gate;
    Dir.write("bark.dds", compressedPicture());
    Manager.setupLod(0, 0);
    CAsyncFileManager::getInstance().addLoadTask(&gate);
    // Returns once the loader is inside the gate, which ensures that the request below queues up
    // behind it.
    gate.Reached.get_future().wait();
    CMeshBaseInstance *instance = request("bark.dds");
    const sint32 id = instance->getAsyncTextureSlotId(0, 0);
    // Steps the manager directly, because `runSteps()` would wait for the loader that the gate is
    // holding.
    for (int step = 0; step < 3; ++step)
        Manager.uploadStep(Driver);
    EXPECT_FALSE(Manager.isTextureUpLoaded(id));
    EXPECT_TRUE(Driver.Uploads.empty());

    gate.Opened.set_value();
    runSteps(8);
    EXPECT_TRUE(Manager.isTextureUpLoaded(id));
    EXPECT_TRUE(instance->areAsyncTexturesReady());
}

TEST_F(AsyncTextures, TheNearestGetsTheFineVersionThatTheBudgetAllows)
{
    // 2 x 1,362 + 21,792 = 24,516, which leaves room for one fine version beside two coarse ones.
    Manager.setTotalTextureBudget(2 * CoarseSize + FineSize);
    CMeshBaseInstance *instances[3];
    for (int i = 0; i < 3; ++i)
    {
        Dir.write(std::to_string(i) + ".dds", compressedPicture());
        instances[i] = request(std::to_string(i) + ".dds", 10.f * float(i + 1));
    }
    runSteps(1);
    // The requested size counts what all three would like, whatever the budget grants.
    EXPECT_EQ(Manager.getRequestedSize(), 3 * FineSize);
    EXPECT_EQ(Manager.getCoarseVersion(0)->getWidth(), 32u);
    // Taken before any fine version arrives, as the reference that later uploads are compared
    // with.
    const uint32 coarse[] = {shownUpload(*instances[0]), shownUpload(*instances[1]), shownUpload(*instances[2])};
    const auto whichAreFine = [&]
    {
        runSteps(6);
        EXPECT_EQ(Manager.getCurrentSize(), 2 * CoarseSize + FineSize);
        std::string marks;
        for (int i = 0; i < 3; ++i)
            marks += shownUpload(*instances[i]) != coarse[i] ? 'F' : '-';
        return marks;
    };

    EXPECT_EQ(whichAreFine(), "F--");
    // Now at 100, behind the others at 20 and 30. The first must go back to its old coarse upload,
    // and the second takes over the room for a fine one.
    instances[0]->setAsyncTexturesDistance(100);
    EXPECT_EQ(whichAreFine(), "-F-");
}

TEST_F(AsyncTextures, TintedOnesWaitForTheColouringBudgetAndHaveNoFineVersion)
{
    CHLSColorTexture picture;
    picture.setBitmap(loadPicture(compressedPicture()));
    auto bank = std::make_unique<CHLSTextureBank>();
    const uint32 pictureId = bank->addColorTexture(picture);
    for (const char *name : {"red.dds", "blue.dds"})
        bank->addTextureInstance(name, pictureId, {});
    bank->compile();
    Manager.HLSManager.addBank(std::move(bank));
    // Far more than both pictures need, so that only the colouring can hold the second one back.
    Manager.setUploadBudget(1 << 20);

    const CLogCapture warnings;
    CMeshBaseInstance *red = request("red.dds");
    CMeshBaseInstance *blue = request("blue.dds");
    runSteps(1);
    EXPECT_TRUE(red->areAsyncTexturesReady());
    EXPECT_FALSE(blue->areAsyncTexturesReady());
    runSteps(4);
    EXPECT_NE(shownUpload(*blue), shownUpload(*red));
    // Both count at their full size, 65,536 x 1.33 = 87,162.9 rounded up, though the level of
    // detail was left as it was.
    EXPECT_EQ(Manager.getRequestedSize(), 2 * 87163u);
    EXPECT_EQ(warnings.text(), "");
}
