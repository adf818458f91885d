#pragma once

#include "wyx/3d/user/u_transformable.h"

namespace KV3D
{

class CWaterEnvMap;
class UDriver;
class UScene;

/// Draws what one face of a water environment map sees. The application implements it.
class IWaterEnvMapRender
{
public:
    /// Into the current render target; `cubeFace` 0 to 4 as CWaterEnvMap numbers them.
    virtual void render(uint32 cubeFace, double time, UDriver &driver) = 0;
    virtual ~IWaterEnvMapRender() = default;
};

/// Turns a face into the rotation of a camera that looks along its J axis.
class CWaterEnvMapRenderHelper : public IWaterEnvMapRender
{
public:
    /// A face above 5 is an assertion, and draws nothing.
    void render(uint32 cubeFace, double time, UDriver &driver) override;
    /// `cameraMatrix` holds the rotation only.
    virtual void doRender(const CMatrix &cameraMatrix, double time, UDriver &driver) = 0;
};

/// Renders a scene from a point, with a camera of its own that stands in for the scene's during the face.
class CWaterEnvMapRenderFromUScene : public CWaterEnvMapRenderHelper
{
public:
    /// Where the faces are seen from, in the world. The application sets it before the first face.
    CVector CamPos;

    /// `camera` belongs to `scene`, and may not be empty when a scene is given.
    void setScene(UScene *scene, UCameraRef camera);
    UScene *getScene() const { return _Scene; }
    void setZRange(float znear, float zfar);
    /// The parts given to the scene's `renderPart`.
    void setRenderParts(uint32 parts) { _RenderParts = parts; }

    void doRender(const CMatrix &cameraMatrix, double time, UDriver &driver) override;

protected:
    /// Around each face that is drawn.
    virtual void preRender(double /*time*/, UDriver & /*driver*/) {}
    virtual void postRender(double /*time*/, UDriver & /*driver*/) {}

private:
    UCameraRef _Cam;
    UScene *_Scene = nullptr;
    float _ZNear = 0.1f;
    float _ZFar = 1000;
    uint32 _RenderParts = 7;
};

/// A water environment map made by a user driver, which deletes it on request.
class UWaterEnvMap
{
public:
    /// Releases the textures.
    virtual ~UWaterEnvMap() = default;

    /// Both sizes powers of two; the period is that of a whole refresh, in seconds.
    virtual void init(uint32 cubeMapSize, uint32 projection2DSize, double updatePeriod) = 0;
    /// Not owned. Without one the faces keep what they held.
    virtual void setRenderer(IWaterEnvMapRender *renderer) = 0;
    virtual IWaterEnvMapRender *getRenderer() const = 0;
    virtual void invalidate() = 0;
    virtual void setAlpha(uint8 alpha) = 0;
    virtual uint8 getAlpha() const = 0;
    virtual CWaterEnvMap &getWaterEnvMap() = 0;
};

} // namespace KV3D
