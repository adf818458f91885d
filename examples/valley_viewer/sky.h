#pragma once

#include "wyx/3d/driver/frustum.h"
#include "wyx/3d/user/u_transformable.h"
#include "wyx/3d/user/u_water_env_map.h"
#include "wyx/misc/math/rgba.h"

namespace KV3D
{
class UCloudScape;
class UDriver;
class UScene;
} // namespace KV3D

namespace VALLEY
{

/// The sky over the valley: a blue dome and the engine's clouds, in a scene of their own so that the clouds are seen
/// from the origin whatever the view. It draws behind the main view, and into each face of the water's environment
/// map, which is why it is also that map's renderer.
class CSky final : public KV3D::CWaterEnvMapRenderHelper
{
public:
    static constexpr KVMISC::CRGBA Blue{110, 160, 215, 255};

    /// Borrows the driver, which must outlive the sky. The clouds are made at once, from the engine's generator.
    explicit CSky(KV3D::UDriver &driver);
    ~CSky() override;
    CSky(const CSky &) = delete;
    CSky &operator=(const CSky &) = delete;

    /// Moves the clouds on by `seconds`.
    void animate(double seconds);
    /// Clears the current target to the sky, seen with the rotation of `view` through `frustum`; the depths are
    /// cleared too.
    void draw(const KV3D::CMatrix &view, const KV3D::CFrustum &frustum);

    /// One face of the environment map: a right angle each way.
    void doRender(const KV3D::CMatrix &cameraMatrix, double time, KV3D::UDriver &driver) override;

private:
    KV3D::UDriver &_Driver;
    KV3D::UScene *_Scene = nullptr;
    KV3D::UCameraRef _Camera;
    KV3D::UCloudScape *_Clouds = nullptr;
};

} // namespace VALLEY
