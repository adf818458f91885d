#pragma once

#include "wyx/3d/user/u_cloud_scape.h"

#include <memory>

namespace KV3D
{

class CCamera;
class CCloudScape;
class CDriverUser;
class CScene;

/// Draws with its scene's driver and looks with its scene's current camera. Without a scene it has neither, and its
/// sky warns that it cannot be made and does nothing. `init`, `anim` and `render` give `driverUser`, when there is one,
/// its frustum, matrices, viewport and scissor back.
class CCloudScapeUser final : public UCloudScape
{
public:
    explicit CCloudScapeUser(CScene *scene, CDriverUser *driverUser = nullptr);
    ~CCloudScapeUser() override;

    CCloudScape &getCloudScape() { return *_CloudScape; }

    void init(const CCloudScapeParams *params = nullptr) override;
    void setParams(const CCloudScapeParams &params) override;
    void anim(double dt) override;
    void render() override;
    uint32 computeMemorySize() const override;
    void setBillboardQuality(float quality) override;
    void setHalfCloudRate(uint32 rate) override;
    bool isDebugWireframe() const override;
    void setDebugWireframe(bool on) override;

private:
    /// The scene's current camera, or none.
    CCamera *getCamera() const;

    /// After the sky drew with its own frustum and matrices.
    void restoreDriverUser();

    std::unique_ptr<CCloudScape> _CloudScape;
    CScene *_Scene;
    CDriverUser *_DriverUser;
};

} // namespace KV3D
