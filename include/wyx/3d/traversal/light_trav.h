#pragma once

#include "wyx/3d/container/fast_ptr_list.h"
#include "wyx/3d/light/lighting_manager.h"
#include "wyx/3d/traversal/model_list.h"

namespace KV3D
{

class CPointLightModel;
class IDriver;

/// Gathers the dynamic lights of the frame, then lets the visible models choose among them.
class CLightTrav
{
public:
    bool LightingSystemEnabled = false;
    CLightingManager LightingManager;

    explicit CLightTrav(bool smallScene) : LightingManager(smallScene) {}

    /// `driver` may be null.
    void traverse(IDriver *driver);

    void clearLightedList() { _LightedList.clear(); }
    void addLightedModel(CTransform *model) { _LightedList.push_back(model); }
    void reserveLightedList(uint32 modelCount) { _LightedList.reserveFor(modelCount); }

    /// It stays until it is destroyed.
    void addPointLightModel(CPointLightModel *model);
    const CFastPtrList<CPointLightModel> &getPointLightModels() const { return _PointLightModels; }

private:
    CModelList _LightedList;
    CFastPtrList<CPointLightModel> _PointLightModels;
};

} // namespace KV3D
