// The faces at the tile level and below, as ground for shadows and as an obstacle for the camera.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/shadow/shadow_poly_receiver.h"

#include <utility>

namespace KV3D
{

void CLandscape::appendToShadowReceiver(CTessFace *face)
{
    face->Render->ShadowMapTriId = static_cast<sint32>(
        _ShadowReceiver->addTriangle({face->VBase->EndPos, face->VLeft->EndPos, face->VRight->EndPos}));
}

void CLandscape::removeFromShadowReceiver(CTessFace *face)
{
    if (face->Render->ShadowMapTriId != -1)
        _ShadowReceiver->removeTriangle(std::exchange(face->Render->ShadowMapTriId, -1));
}

void CLandscape::receiveShadowMap(IDriver *driver, const CShadowMap *map, const CVector &casterPos, CMaterial &material,
                                  const CVector &pzb)
{
    // The triangles are not geomorphed, and so may lie a little below those that were drawn.
    constexpr float ShadowZBias = -0.02f;
    const float zBias = material.getZBias();
    material.setZBias(ShadowZBias);
    _ShadowReceiver->render(driver, material, map, casterPos, -pzb);
    material.setZBias(zBias);
}

float CLandscape::getCameraCollision(const CVector &start, const CVector &end, float radius, bool cone)
{
    requireRenderData();
    return _ShadowReceiver->getCameraCollision(
        start, end, cone ? CShadowPolyReceiver::Cone : CShadowPolyReceiver::Cylinder, radius);
}

float CLandscape::getSegmentCollision(const CVector &start, const CVector &end)
{
    requireRenderData();
    return _ShadowReceiver->getCameraCollision(start, end, CShadowPolyReceiver::Segment, 0);
}

} // namespace KV3D
