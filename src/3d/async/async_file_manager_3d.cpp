/*
 * Queues background loads of meshes, instance groups and textures on the general file loader and
 * reports back to whoever asked. A request becomes a task object, whose run() reads and builds the
 * result, then finishes a shared slot or sets a flag, whether or not the load worked. A cancel
 * call searches the waiting tasks for the one with the same target. Plain files and signals are
 * passed straight on.
 */
#include "wyx/3d/async/async_file_manager_3d.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/mesh/mesh_base.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/misc/file/async_file_manager.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/app_context.h"

#include <functional>
#include <set>

using namespace KVMISC;

namespace KV3D
{

namespace
{

// Constant-initialised, so it is ready before any static constructor runs.
constinit CSafeSingleton<CAsyncFileManager3D> Instance("CAsyncFileManager3D");

void generateMissingTextures(const CMeshBase &mesh, IDriver &driver, uint32 selectedTexture)
{
    // Generating a texture does not yet make it known to the driver, so two materials that share
    // one would both pass the driver test. The set lets only the first through.
    std::set<std::string> shareNames;
    const auto generate = [&](ITexture &texture)
    {
        if (texture.supportSharing() && !driver.hasDriverTexture(texture) &&
            shareNames.insert(texture.getShareName()).second)
            texture.generate(true);
    };

    for (uint32 index = 0; index < mesh.getNbMaterial(); ++index)
    {
        const CMaterial &material = mesh.getMaterial(index);
        for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
        {
            ITexture *texture = material.getTexture(stage);
            if (!texture || !texture->supportSharing())
                continue;
            // Selected before the lookup, so that the driver and the share name are asked about
            // the texture in its selected state.
            texture->selectTexture(selectedTexture);
            generate(*texture);
        }
        // The first null layer ends the list. The shader test sits in the condition, so other
        // materials never ask for a light map.
        for (uint32 layer = 0; material.getShader() == CMaterial::LightMap && material.getLightMap(layer); ++layer)
            generate(*material.getLightMap(layer));
    }
}

template <class Record>
void readFile(const std::string &name, Record &record)
{
    CIFile file;
    file.setAsyncLoading(true);
    file.setCacheFileOnOpen(true);
    file.open(CPath::lookup(name));
    record.serial(file);
}

/// What `load` returns, or nothing when it throws. Either failure is a warning.
template <class Load>
auto loadOrWarn(const std::string &name, Load load)
{
    // Starts as a null pointer or false, so a throw ends in the same test as a load that gave
    // nothing. A throw therefore logs two warnings: the error text, then the name.
    decltype(load()) result{};
    try
    {
        result = load();
    }
    catch (const std::exception &error)
    {
        kvwarning("%s", error.what());
    }
    if (!result)
        kvwarning("Couldn't load '%s'", name.c_str());
    return result;
}

// The tasks delete themselves when they have run.

class CMeshLoad final : public IRunnablePos
{
public:
    std::string ShapeName;
    std::shared_ptr<CLoadSlot<IShape>> ShapeSlot;
    IDriver *Driver = nullptr;
    uint32 SelectedTexture = 0;

    std::string getName() const override { return "LoadMesh (" + ShapeName + ")"; }

    void run() override
    {
        // Takes the task over at once, so that it is deleted on every way out of run(), but not
        // before the slot is finished.
        const std::unique_ptr<CMeshLoad> self(this);
        ShapeSlot->finish(loadOrWarn(ShapeName, [this] { return load(); }));
    }

private:
    std::unique_ptr<IShape> load() const
    {
        CShapeStream shapeStream;
        readFile(ShapeName, shapeStream);
        std::unique_ptr<IShape> shape(shapeStream.getShapePointer());

        // Without a driver the shape is still returned, only its textures are not generated. This
        // test comes first because the next branch dereferences Driver.
        if (shape && !Driver)
            kvwarning("mesh or driver is NULL for file '%s'", ShapeName.c_str());
        else if (const auto *mesh = dynamic_cast<const CMeshBase *>(shape.get()))
            generateMissingTextures(*mesh, *Driver, SelectedTexture);
        return shape;
    }
};

class CIGLoad final : public IRunnable
{
public:
    std::string GroupName;
    std::shared_ptr<CLoadSlot<CInstanceGroup>> GroupSlot;

    std::string getName() const override { return "LoadIG(" + GroupName + ")"; }

    void run() override
    {
        const std::unique_ptr<CIGLoad> self(this);
        GroupSlot->finish(loadOrWarn(GroupName, [this] { return load(); }));
    }

private:
    std::unique_ptr<CInstanceGroup> load() const
    {
        auto group = std::make_unique<CInstanceGroup>();
        readFile(GroupName, *group);
        return group;
    }
};

class CTextureLoad final : public IRunnablePos
{
public:
    // Texture and flag belong to the requester and are held by reference: both must live until the
    // task has run or been cancelled.
    CTextureFile &Texture;
    std::atomic<bool> &DoneFlag;

    CTextureLoad(CTextureFile &texture, std::atomic<bool> &done) : Texture(texture), DoneFlag(done) {}

    std::string getName() const override { return "LoadTexture(" + Texture.getFileName() + ")"; }

    void run() override
    {
        const std::unique_ptr<CTextureLoad> self(this);
        if (!loadOrWarn(Texture.getFileName(), [this] { return load(); }))
            Texture.release();
        // Means finished, not loaded: it is set after a failure too. It comes last because a
        // reader that sees it true starts to use the texture, which this task must no longer
        // touch.
        DoneFlag = true;
    }

private:
    bool load() const
    {
        Texture.generate(true);
        return Texture.isGenerated();
    }
};

/// Removes the first waiting task of that class that `matches`.
template <class Task>
bool cancelLoad(std::function<bool(const Task &)> matches)
{
    struct CCancel final : CAsyncFileManager::ICancelCallback
    {
        std::function<bool(const Task &)> Matches;

        bool callback(const IRunnable *task) const override
        {
            // The queue holds tasks of several classes; the cast passes over those of another
            // class.
            const auto *load = dynamic_cast<const Task *>(task);
            return load && Matches(*load);
        }
    } cancel;
    cancel.Matches = std::move(matches);
    return CAsyncFileManager::getInstance().cancelLoadTask(cancel);
}

} // namespace

CAsyncFileManager3D &CAsyncFileManager3D::getInstance()
{
    return Instance.get();
}

void CAsyncFileManager3D::destroyInstance()
{
    Instance.release();
}

void CAsyncFileManager3D::loadMesh(const std::string &shapeName, std::shared_ptr<CLoadSlot<IShape>> slot,
                                   IDriver *driver, const CVector &position, uint32 selectedTexture)
{
    if (shapeName.empty())
        kvwarning("Can't load an empty filename");

    auto task = std::make_unique<CMeshLoad>();
    task->Position = position;
    task->ShapeName = shapeName;
    task->ShapeSlot = std::move(slot);
    task->Driver = driver;
    task->SelectedTexture = selectedTexture;
    // Ownership goes to the queue, and run() ends it. Every field is filled in before this call,
    // as the task may start once it is queued.
    CAsyncFileManager::getInstance().addLoadTask(task.release());
}

bool CAsyncFileManager3D::cancelMeshLoad(const std::string &shapeName, const CLoadSlot<IShape> &slot)
{
    // Two requests for one shape can differ in nothing but their slot, so the slot's address tells
    // which of them to cancel.
    return cancelLoad<CMeshLoad>([&](const CMeshLoad &load)
                                 { return load.ShapeName == shapeName && load.ShapeSlot.get() == &slot; });
}

void CAsyncFileManager3D::loadInstanceGroup(const std::string &groupName,
                                            std::shared_ptr<CLoadSlot<CInstanceGroup>> slot)
{
    auto task = std::make_unique<CIGLoad>();
    task->GroupName = groupName;
    task->GroupSlot = std::move(slot);
    CAsyncFileManager::getInstance().addLoadTask(task.release());
}

void CAsyncFileManager3D::loadTexture(CTextureFile &texture, std::atomic<bool> &done, const CVector &position)
{
    auto task = std::make_unique<CTextureLoad>(texture, done);
    task->Position = position;
    CAsyncFileManager::getInstance().addLoadTask(task.release());
}

bool CAsyncFileManager3D::cancelTextureLoad(const CTextureFile &texture)
{
    // Compared by address, not by name: the coarse and fine versions of one texture load the same
    // file through two objects.
    return cancelLoad<CTextureLoad>([&](const CTextureLoad &load) { return &load.Texture == &texture; });
}

void CAsyncFileManager3D::loadFile(const std::string &fileName, std::atomic<uint8 *> *destination)
{
    CAsyncFileManager::getInstance().loadFile(fileName, destination);
}

void CAsyncFileManager3D::loadFiles(const std::vector<std::string> &fileNames,
                                    const std::vector<std::atomic<uint8 *> *> &destinations)
{
    CAsyncFileManager::getInstance().loadFiles(fileNames, destinations);
}

void CAsyncFileManager3D::signal(std::atomic<bool> *flag)
{
    CAsyncFileManager::getInstance().signal(flag);
}

void CAsyncFileManager3D::cancelSignal(std::atomic<bool> *flag)
{
    CAsyncFileManager::getInstance().cancelSignal(flag);
}

} // namespace KV3D
