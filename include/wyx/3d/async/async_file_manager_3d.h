#pragma once

#include "wyx/3d/types.h"

#include <memory>
#include <string>

namespace KV3D
{

class CShapeLoadSlot;
class IDriver;

/// Reads 3D files on the worker thread of CAsyncFileManager. A failure is a warning, and is reported in the slot.
class CAsyncFileManager3D
{
public:
    static CAsyncFileManager3D &getInstance();
    static void destroyInstance();

    /// Also generates the textures that `driver` lacks. The driver may be null, and must outlive the load.
    void loadMesh(const std::string &shapeName, std::shared_ptr<CShapeLoadSlot> slot, IDriver *driver,
                  const CVector &position, uint32 selectedTexture);
    /// False when the load is no longer waiting; its slot is then filled all the same.
    bool cancelMeshLoad(const std::string &shapeName);
};

} // namespace KV3D
