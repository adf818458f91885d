#include "wyx/3d/async/async_file_manager_3d.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/mesh/mesh_base.h"
#include "wyx/3d/scene/shape_load_slot.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/file/async_file_manager.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/app_context.h"

#include <set>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constinit CSafeSingleton<CAsyncFileManager3D> Instance("CAsyncFileManager3D");

void generateMissingTextures(const CMeshBase &mesh, IDriver &driver, uint32 selectedTexture)
{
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
            texture->selectTexture(selectedTexture);
            generate(*texture);
        }
        for (uint32 layer = 0; material.getShader() == CMaterial::LightMap && material.getLightMap(layer); ++layer)
            generate(*material.getLightMap(layer));
    }
}

/// Deletes itself when it has run.
class CMeshLoad final : public IRunnablePos
{
public:
    std::string ShapeName;
    std::shared_ptr<CShapeLoadSlot> ShapeSlot;
    IDriver *Driver = nullptr;
    uint32 SelectedTexture = 0;

    std::string getName() const override { return "LoadMesh (" + ShapeName + ")"; }

    void run() override
    {
        const std::unique_ptr<CMeshLoad> self(this);
        std::unique_ptr<IShape> shape;
        try
        {
            shape = load();
        }
        catch (const std::exception &error)
        {
            kvwarning("%s", error.what());
        }
        if (!shape)
            kvwarning("Couldn't load '%s'", ShapeName.c_str());
        ShapeSlot->finish(std::move(shape));
    }

private:
    std::unique_ptr<IShape> load() const
    {
        CIFile file;
        file.setAsyncLoading(true);
        file.setCacheFileOnOpen(true);
        file.open(CPath::lookup(ShapeName));
        CShapeStream shapeStream;
        shapeStream.serial(file);
        std::unique_ptr<IShape> shape(shapeStream.getShapePointer());

        if (shape && !Driver)
            kvwarning("mesh or driver is NULL for file '%s'", ShapeName.c_str());
        else if (const auto *mesh = dynamic_cast<const CMeshBase *>(shape.get()))
            generateMissingTextures(*mesh, *Driver, SelectedTexture);
        return shape;
    }
};

class CLoadMeshCancel final : public CAsyncFileManager::ICancelCallback
{
public:
    explicit CLoadMeshCancel(std::string shapeName) : _ShapeName(std::move(shapeName)) {}

    bool callback(const IRunnable *task) const override
    {
        const auto *load = dynamic_cast<const CMeshLoad *>(task);
        return load && load->ShapeName == _ShapeName;
    }

private:
    std::string _ShapeName;
};

} // namespace

CAsyncFileManager3D &CAsyncFileManager3D::getInstance()
{
    return Instance.get();
}

void CAsyncFileManager3D::destroyInstance()
{
    Instance.release();
}

void CAsyncFileManager3D::loadMesh(const std::string &shapeName, std::shared_ptr<CShapeLoadSlot> slot, IDriver *driver,
                                   const CVector &position, uint32 selectedTexture)
{
    if (shapeName.empty())
        kvwarning("Can't load an empty filename");

    auto task = std::make_unique<CMeshLoad>();
    task->Position = position;
    task->ShapeName = shapeName;
    task->ShapeSlot = std::move(slot);
    task->Driver = driver;
    task->SelectedTexture = selectedTexture;
    CAsyncFileManager::getInstance().addLoadTask(task.release());
}

bool CAsyncFileManager3D::cancelMeshLoad(const std::string &shapeName)
{
    return CAsyncFileManager::getInstance().cancelLoadTask(CLoadMeshCancel(shapeName));
}

} // namespace KV3D
