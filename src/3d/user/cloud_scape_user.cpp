#include "wyx/3d/user/cloud_scape_user.h"

#include "wyx/3d/cloud/cloud_scape.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/misc/log/debug.h"

namespace KV3D
{

CCloudScapeUser::CCloudScapeUser(CScene *scene) : _Scene(scene)
{
    kvassertAs(scene, "scene");
    _CloudScape = std::make_unique<CCloudScape>(scene ? scene->getDriver() : nullptr);
}

CCloudScapeUser::~CCloudScapeUser() = default;

void CCloudScapeUser::init(const CCloudScapeParams *params)
{
    _CloudScape->init(params, _Scene->getCam());
}

void CCloudScapeUser::setParams(const CCloudScapeParams &params)
{
    _CloudScape->setParams(params);
}

void CCloudScapeUser::anim(double dt)
{
    _CloudScape->anim(dt, _Scene->getCam());
}

void CCloudScapeUser::render()
{
    _CloudScape->render();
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
