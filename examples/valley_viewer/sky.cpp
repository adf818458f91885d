#include "sky.h"

#include "wyx/3d/cloud/cloud_scape.h"
#include "wyx/3d/user/u_cloud_scape.h"
#include "wyx/3d/user/u_driver.h"
#include "wyx/3d/user/u_scene.h"

#include <cmath>

using namespace KV3D;

namespace VALLEY
{

namespace
{

/// Near enough for a face's corner, far enough for the farthest cloud.
constexpr float FaceNear = 0.5f;
constexpr float FaceFar = 3000;

/// The scape shortens any longer step after one that the machine was slow to take, which would make the sky depend on
/// the machine; a step this short it takes as it comes.
constexpr double CloudStep = 0.005;
/// The scape's schedule has 512 places, one taken every two half-cloud steps of 0.04 s: the empty places of a start
/// without clouds are all gone after 41 s, and each cloud has been made at least once some 10 s later.
constexpr double CloudWarmUp = 60;

CCloudScapeParams fairWeather()
{
    CCloudScapeParams params;
    params.CloudCount = 120;
    params.AmbientColor = {150, 165, 185, 255};
    params.DiffuseColor = {255, 250, 235, 255};
    // At once, rather than fading in.
    params.TransitionTime = 0;
    return params;
}

} // namespace

CSky::CSky(UDriver &driver) : _Driver(driver)
{
    _Scene = driver.createScene(true);
    _Camera = _Scene->getCam();
    _Camera.setMode(ITransformable::DirectMatrix);
    _Clouds = _Scene->createCloudScape();

    // The scape starts without clouds, which its own start runs through quickly on any machine, and they come in the
    // short steps of `animate`.
    CCloudScapeParams clear = fairWeather();
    clear.CloudCount = 0;
    _Clouds->init(&clear);
    _Clouds->setParams(fairWeather());
    animate(CloudWarmUp);
}

CSky::~CSky()
{
    _Scene->deleteCloudScape(_Clouds);
    _Driver.deleteScene(_Scene);
}

void CSky::animate(double seconds)
{
    for (auto steps = std::lround(seconds / CloudStep); steps > 0; --steps)
        _Clouds->anim(CloudStep);
}

void CSky::draw(const CMatrix &view, const CFrustum &frustum)
{
    CMatrix rotation = view;
    rotation.setPos(CVector::Null);
    _Camera.setMatrix(rotation);
    _Camera.setFrustum(frustum);

    _Driver.clearBuffers(Blue);
    // The empty scene's frame places its camera, which the clouds are seen with.
    _Scene->render();
    _Clouds->render();
    _Driver.clearDepthBuffer();
}

void CSky::doRender(const CMatrix &cameraMatrix, double /*time*/, UDriver & /*driver*/)
{
    CFrustum square;
    square.init(-FaceNear, FaceNear, -FaceNear, FaceNear, FaceNear, FaceFar);
    draw(cameraMatrix, square);
}

} // namespace VALLEY
