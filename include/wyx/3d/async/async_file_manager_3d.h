#pragma once

#include "wyx/3d/async/load_slot.h"
#include "wyx/3d/types.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

class CInstanceGroup;
class CTextureFile;
class IDriver;
class IShape;

/// Reads 3D files on the worker thread of CAsyncFileManager.
/// A failure is a warning, and is reported in the slot.
///
/// Cancelling answers false when the load is no longer waiting. It has then run to its end by the time of the answer.
class CAsyncFileManager3D
{
public:
    static CAsyncFileManager3D &getInstance();
    static void destroyInstance();

    /// Also generates the textures that `driver` lacks. The driver may be null, and must outlive the load.
    void loadMesh(const std::string &shapeName, std::shared_ptr<CLoadSlot<IShape>> slot, IDriver *driver,
                  const CVector &position, uint32 selectedTexture);
    /// Withdraws the load queued for that slot only: another owner may be loading the same name.
    bool cancelMeshLoad(const std::string &shapeName, const CLoadSlot<IShape> &slot);

    void loadInstanceGroup(const std::string &groupName, std::shared_ptr<CLoadSlot<CInstanceGroup>> slot);

    /// Generates the texture, then sets `done`; after a failure too, which leaves it empty. Until then, or until the
    /// load is cancelled, both must last and the texture must be left alone.
    void loadTexture(CTextureFile &texture, std::atomic<bool> &done, const CVector &position);
    bool cancelTextureLoad(const CTextureFile &texture);

    // As in CAsyncFileManager.

    void loadFile(const std::string &fileName, std::atomic<uint8 *> *destination);
    void loadFiles(const std::vector<std::string> &fileNames, const std::vector<std::atomic<uint8 *> *> &destinations);
    void signal(std::atomic<bool> *flag);
    void cancelSignal(std::atomic<bool> *flag);
};

} // namespace KV3D
