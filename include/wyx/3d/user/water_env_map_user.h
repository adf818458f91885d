#pragma once

#include "wyx/3d/user/u_water_env_map.h"
#include "wyx/3d/water/water_env_map.h"

namespace KV3D
{

class CDriverUser;

class CWaterEnvMapUser final : public UWaterEnvMap
{
public:
    /// The map that hands its faces to the renderer.
    class CWaterEnvMapInternal final : public CWaterEnvMap
    {
    public:
        CDriverUser *Driver = nullptr;
        IWaterEnvMapRender *Renderer = nullptr;

        void render(uint32 cubeFace, double time) override;
    };

    explicit CWaterEnvMapUser(CDriverUser &driver) { EnvMap.Driver = &driver; }
    /// Leaves the driver user that made it, and its scenes, however it is deleted.
    ~CWaterEnvMapUser() override;

    void init(uint32 cubeMapSize, uint32 projection2DSize, double updatePeriod) override;
    void setRenderer(IWaterEnvMapRender *renderer) override { EnvMap.Renderer = renderer; }
    IWaterEnvMapRender *getRenderer() const override { return EnvMap.Renderer; }
    void invalidate() override { EnvMap.invalidate(); }
    void setAlpha(uint8 alpha) override { EnvMap.setAlpha(alpha); }
    uint8 getAlpha() const override { return EnvMap.getAlpha(); }
    CWaterEnvMap &getWaterEnvMap() override { return EnvMap; }

    CWaterEnvMapInternal EnvMap;
};

} // namespace KV3D
