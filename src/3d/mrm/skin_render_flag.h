#pragma once

#include "wyx/3d/driver/driver.h"

namespace KV3D
{

/// Raises the driver's skin flag while it lives. Blended normals need it as much as skinned ones.
class CSkinRenderFlagScope
{
public:
    explicit CSkinRenderFlagScope(IDriver &driver) : _Driver(driver), _Saved(driver.getSkinRenderFlag())
    {
        driver.setSkinRenderFlag(true);
    }
    CSkinRenderFlagScope(const CSkinRenderFlagScope &) = delete;
    CSkinRenderFlagScope &operator=(const CSkinRenderFlagScope &) = delete;
    ~CSkinRenderFlagScope() { _Driver.setSkinRenderFlag(_Saved); }

private:
    IDriver &_Driver;
    bool _Saved;
};

} // namespace KV3D
