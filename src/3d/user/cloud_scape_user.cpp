#include "wyx/3d/user/cloud_scape_user.h"

#include "wyx/3d/cloud/cloud_scape.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/misc/log/debug.h"

namespace KV3D
{

CCloudScapeUser::CCloudScapeUser(CScene *scene, CDriverUser *driverUser) : _Scene(scene), _DriverUser(driverUser)
{
    kvassertAs(scene, "scene");
    _CloudScape = std::make_unique<CCloudScape>(scene ? scene->getDriver() : nullptr);
}

CCloudScapeUser::~CCloudScapeUser() = default;

CCamera *CCloudScapeUser::getCamera() const
{
    return _Scene ? _Scene->getCam() : nullptr;
}

void CCloudScapeUser::init(const CCloudScapeParams *params)
{
    // Making the sky already draws its first clouds.
    _CloudScape->init(params, getCamera());
    restoreDriverUser();
}

void CCloudScapeUser::setParams(const CCloudScapeParams &params)
{
    _CloudScape->setParams(params);
}

void CCloudScapeUser::anim(double dt)
{
    _CloudScape->anim(dt, getCamera());
    restoreDriverUser();
}

void CCloudScapeUser::render()
{
    _CloudScape->render();
    restoreDriverUser();
}

void CCloudScapeUser::restoreDriverUser()
{
    // The application's next draw through the user driver would otherwise take the sky's frustum, matrices and whole
    // viewport as its own.
    if (_DriverUser)
        _DriverUser->restoreDriverMatrices();
}

uint32 CCloudScapeUser::computeMemorySize() const
{
    return _CloudScape->computeMemorySize();
}

void CCloudScapeUser::setBillboardQuality(float quality)
{
    _CloudScape->BillboardQuality = quality;
}

void CCloudScapeUser::setHalfCloudRate(uint32 rate)
{
    // The half clouds of a frame grow with the rate: past the largest they only make again clouds that no frame
    // shows, and a rate in the billions keeps one frame going for hours.
    if (rate > CCloudScape::MaxHalfCloudRate)
    {
        kvwarning("UCloudScape::setHalfCloudRate: a rate of %u is above the largest, %u; the rate stays %u", rate,
                  CCloudScape::MaxHalfCloudRate, _CloudScape->HalfCloudRate);
        return;
    }
    _CloudScape->HalfCloudRate = rate;
}

bool CCloudScapeUser::isDebugWireframe() const
{
    return _CloudScape->DebugWireframe;
}

void CCloudScapeUser::setDebugWireframe(bool on)
{
    _CloudScape->DebugWireframe = on;
}

} // namespace KV3D
