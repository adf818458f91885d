/*
 * Renders a water environment map one cube face per call, by pointing a camera along an axis
 * direction. A request goes to the map's renderer, which looks up the axes of the face and hands a
 * camera matrix to doRender; the scene version draws a scene through its own camera there. The
 * scene's camera and viewport and the driver's culling are put back after the drawing.
 */
#include "wyx/3d/user/water_env_map_user.h"

#include "wyx/3d/scene/scene.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/scene_user.h"
#include "wyx/3d/user/u_scene.h"
#include "wyx/misc/log/debug.h"

#include <array>

namespace KV3D
{

namespace
{

struct CFaceAxes
{
    CVector I;
    CVector J;
    CVector K;
};

/// The camera of each face looks along J.
const std::array<CFaceAxes, CWaterEnvMap::FaceCount> FaceAxes{{{CVector::J, -CVector::I, -CVector::K},
                                                               {-CVector::J, CVector::I, -CVector::K},
                                                               {CVector::I, CVector::J, -CVector::K},
                                                               {-CVector::I, -CVector::J, -CVector::K},
                                                               {-CVector::I, CVector::K, -CVector::J},
                                                               {-CVector::I, -CVector::K, CVector::J}}};

// Swaps the two windings, so a second call after the drawing undoes the first, provided that the
// drawing leaves the driver's mode as it found it.
IDriver::TCullMode invertedCullMode(UDriver &driver)
{
    return driver.getCullMode() == IDriver::CCW ? IDriver::CW : IDriver::CCW;
}

} // namespace

void CWaterEnvMapUser::CWaterEnvMapInternal::render(uint32 cubeFace, double time)
{
    kvassertAs(Driver, "Driver");
    if (Driver && Renderer)
        Renderer->render(cubeFace, time, *Driver);
}

// The driver user has to drop its reference to this map. Driver is null when that user went first.
CWaterEnvMapUser::~CWaterEnvMapUser()
{
    if (EnvMap.Driver)
        EnvMap.Driver->forgetWaterEnvMap(*this);
}

void CWaterEnvMapUser::init(uint32 cubeMapSize, uint32 projection2DSize, double updatePeriod)
{
    if (!EnvMap.Driver)
    {
        kvwarning("CWaterEnvMapUser::init: the driver user that made the map is gone");
        return;
    }
    EnvMap.init(cubeMapSize, projection2DSize, updatePeriod, *EnvMap.Driver->getDriver());
}

void CWaterEnvMapRenderHelper::render(uint32 cubeFace, double time, UDriver &driver)
{
    if (cubeFace >= FaceAxes.size())
    {
        kvassertAs(false, "0");
        return;
    }
    const CFaceAxes &axes = FaceAxes[cubeFace];
    CMatrix cameraMatrix;
    cameraMatrix.setRot(axes.I, axes.J, axes.K);
    doRender(cameraMatrix, time, driver);
}

// A null scene switches the drawing off. A scene needs a camera with it, which doRender moves and
// reshapes for each face.
void CWaterEnvMapRenderFromUScene::setScene(UScene *scene, UCameraRef camera)
{
    _Scene = scene;
    _Cam = camera;
    if (scene)
        kvassertAs(!_Cam.empty(), "!_Cam.empty()");
}

void CWaterEnvMapRenderFromUScene::setZRange(float znear, float zfar)
{
    _ZNear = znear;
    _ZFar = zfar;
}

void CWaterEnvMapRenderFromUScene::doRender(const CMatrix &cameraMatrix, double time, UDriver &driver)
{
    if (!_Scene)
        return;
    preRender(time, driver);
    const UCameraRef sceneCamera = _Scene->getCam();
    if (_Cam.empty())
        return;
    _Scene->setCam(_Cam);
    _Cam.setMode(ITransformable::DirectMatrix, CMatrix::ZXY);
    // The half width equals the near distance, so each side opens by 45 degrees: with _ZNear 0.1
    // the edge lies 0.1 aside at 0.1 ahead. Six such views of 90 degrees fill the whole sphere
    // without overlap.
    _Cam.setFrustum(-_ZNear, _ZNear, -_ZNear, _ZNear, _ZNear, _ZFar, true);

    // The faces of the cube are seen mirrored, which turns every face's winding round.
    driver.setCullMode(invertedCullMode(driver));
    CMatrix placed = cameraMatrix;
    placed.setPos(CamPos);
    _Cam.setMatrix(placed);

    const CViewRect viewport = _Scene->getViewRect();
    _Scene->setViewRect(CViewRect());
    _Scene->beginPartRender();
    _Scene->renderPart(_RenderParts);
    _Scene->endPartRender(true, true);
    _Scene->setViewRect(viewport);

    driver.setCullMode(invertedCullMode(driver));
    // A scene without a camera of its own goes back to none, rather than keep showing what the face saw.
    if (sceneCamera.empty())
        static_cast<CSceneUser *>(_Scene)->getScene().setCam(nullptr);
    else
        _Scene->setCam(sceneCamera);
    postRender(time, driver);
}

} // namespace KV3D
