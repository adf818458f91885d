#include "wyx/3d/async/async_file_manager_3d.h"
#include "wyx/3d/async/load_slot.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/mesh/mesh_base.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <limits>
#include <utility>

using KVMISC::toLower;

namespace KV3D
{

namespace
{

/// Always in the same order, so that a count says how far the upload has come.
std::vector<ITexture *> listTextures(const IShape &shape)
{
    std::vector<ITexture *> textures;
    const auto *mesh = dynamic_cast<const CMeshBase *>(&shape);
    for (uint32 index = 0; mesh && index < mesh->getNbMaterial(); ++index)
    {
        const CMaterial &material = mesh->getMaterial(index);
        for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
            if (material.texturePresent(stage))
                textures.push_back(material.getTexture(stage));
        for (uint32 layer = 0; material.getShader() == CMaterial::LightMap && material.getLightMap(layer); ++layer)
            textures.push_back(material.getLightMap(layer));
    }
    return textures;
}

} // namespace

void CShapeBank::loadAsync(const std::string &shapeName, IDriver *driver, const CVector &position,
                           std::atomic<bool> *signal, uint32 selectedTexture)
{
    const std::string name = toLower(shapeName);
    if (_ShapeMap.contains(name))
        return;

    _AsyncDriver = driver;
    CWaitingShape &waiting = _WaitingShapes[name];
    ++waiting.RefCount;
    if (signal && std::ranges::count(waiting.Signals, signal) == 0)
        waiting.Signals.push_back(signal);

    // An entry that is still answering its requests may have seen its shape come and go.
    if (!waiting.Slot || waiting.State == Added)
    {
        waiting.State = LoadingShape;
        waiting.TextureProgress = 0;
        waiting.Slot = std::make_shared<CLoadSlot<IShape>>();
        CAsyncFileManager3D::getInstance().loadMesh(name, waiting.Slot, driver, position, selectedTexture);
    }
}

void CShapeBank::cancelLoadAsync(const std::string &shapeName, std::atomic<bool> *signal)
{
    const auto found = _WaitingShapes.find(toLower(shapeName));
    if (found == _WaitingShapes.end())
        return;

    CWaitingShape &waiting = found->second;
    std::erase(waiting.Signals, signal);
    if (--waiting.RefCount > 0)
        return;

    if (waiting.State == LoadingShape)
        CAsyncFileManager3D::getInstance().cancelMeshLoad(found->first, *waiting.Slot);
    finishSharedUpload(waiting);
    // Until the load has ended, a signal that is left can only be that of a request withdrawn without it.
    if (waiting.State != Added && waiting.State != LoadFailed)
        waiting.Signals.clear();
    endWaiting(found);
}

void CShapeBank::cancelAllLoads()
{
    std::vector<std::atomic<bool> *> signals;
    // A load that is already running is waited for.
    for (const auto &[name, waiting] : _WaitingShapes)
    {
        if (waiting.State == LoadingShape)
            CAsyncFileManager3D::getInstance().cancelMeshLoad(name, *waiting.Slot);
        signals.insert(signals.end(), waiting.Signals.begin(), waiting.Signals.end());
    }
    _WaitingShapes.clear();
    // Their requesters would otherwise wait for ever, and come back to withdraw them from a bank that may be gone.
    for (std::atomic<bool> *signal : signals)
        *signal = true;
}

CShapeBank::TWaitingShapes::iterator CShapeBank::endWaiting(TWaitingShapes::iterator entry)
{
    const std::vector<std::atomic<bool> *> signals = std::move(entry->second.Signals);
    const auto next = _WaitingShapes.erase(entry);
    for (std::atomic<bool> *signal : signals)
    {
        const auto holdsBack = [=](const auto &other) { return std::ranges::count(other.second.Signals, signal) > 0; };
        if (std::ranges::none_of(_WaitingShapes, holdsBack))
            *signal = true;
    }
    return next;
}

bool CShapeBank::uploadTextures(CWaitingShape &waiting, CUploadBudget &budget)
{
    if (!_AsyncDriver)
        return true;

    const std::vector<ITexture *> textures = listTextures(*waiting.ShapePtr);
    for (; waiting.TextureProgress < textures.size(); ++waiting.TextureProgress)
        if (!waiting.Uploader.upload(*_AsyncDriver, *textures[waiting.TextureProgress], budget))
            return false;
    return true;
}

void CShapeBank::finishSharedUpload(CWaitingShape &waiting)
{
    if (waiting.State != UploadingTextures || !_AsyncDriver || !waiting.Uploader.isUnderWay())
        return;
    const std::vector<ITexture *> textures = listTextures(*waiting.ShapePtr);
    ITexture *texture = waiting.TextureProgress < textures.size() ? textures[waiting.TextureProgress] : nullptr;
    // The driver gives every texture of that name the one it is filling: left in part, it would stay so for them all.
    if (texture && texture->supportSharing())
    {
        CUploadBudget unlimited{.Limit = std::numeric_limits<uint64>::max()};
        waiting.Uploader.upload(*_AsyncDriver, *texture, unlimited);
    }
}

void CShapeBank::advanceLoad(const std::string &lowerName, CWaitingShape &waiting, CUploadBudget &budget)
{
    switch (waiting.State)
    {
    case LoadingShape:
        if (!waiting.Slot->isFinished())
            break;
        waiting.ShapePtr = waiting.Slot->take().release();
        waiting.State = waiting.ShapePtr ? UploadingTextures : LoadFailed;
        break;
    case UploadingTextures:
        if (!budget.isExceeded() && uploadTextures(waiting, budget))
            waiting.State = ReadyToAdd;
        break;
    case ReadyToAdd:
        add(lowerName, std::exchange(waiting.ShapePtr, nullptr));
        waiting.State = Added;
        break;
    default:
        --waiting.RefCount;
    }
}

void CShapeBank::processWaitingShapes()
{
    CUploadBudget budget{.Limit = _UploadBudget};
    for (auto entry = _WaitingShapes.begin(); entry != _WaitingShapes.end();)
    {
        advanceLoad(entry->first, entry->second, budget);
        entry = entry->second.RefCount == 0 ? endWaiting(entry) : std::next(entry);
    }
}

} // namespace KV3D
