/*
 * Holds the texture, the fades and the projection volume of one caster's shadow. Textures are
 * borrowed from the manager's pool and go back to it on a change of size, on a full fade or on
 * destruction. The projection matrix maps the unit cube onto the shadow volume, relative to the
 * caster's position, and the clip planes and the local box are derived from it.
 */
#include "wyx/3d/shadow/shadow_map.h"

#include "wyx/3d/shadow/shadow_map_manager.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <cmath>

using KVMISC::CAxisBox;

namespace KV3D
{

CShadowMap::CShadowMap(CShadowMapManager *smm) : _Manager(smm)
{
    kvassert(smm);
}

CShadowMap::~CShadowMap()
{
    dropTexture();
}

void CShadowMap::initTexture(uint32 size)
{
    // Without a pool, which the constructor reported, the map never has a texture and casts no shadow.
    if (!_Manager)
        return;
    size = KVMISC::nextPowerOf2(std::max(size, 2u));
    if (size == _TextureSize)
        return;

    dropTexture();
    _TextureSize = size;
    _Texture = _Manager->allocateTexture(size);
    // The manager ranks maps by their age since this frame, so a map with a new, still empty
    // texture counts as very old and comes up early.
    LastGenerationFrame = 0;
}

void CShadowMap::dropTexture()
{
    if (_Texture)
        _Manager->releaseTexture(_Texture);
    _Texture = nullptr;
    _TextureSize = 0;
}

void CShadowMap::clampFades()
{
    // A fade that is not a number hides the shadow, as the projection would.
    for (float *fade : {&DistanceFade, &OutScreenFade, &InScreenFade})
        *fade = *fade >= 0 ? std::min(*fade, 1.f) : std::isnan(*fade) ? 1.f : 0.f;
    _FadeAround = std::max(DistanceFade, OutScreenFade);
    FinalFade = std::max(_FadeAround, InScreenFade);
    // Only the distance and off-screen fades give the texture back. A map hidden by InScreenFade
    // alone keeps its own.
    if (_FadeAround == 1)
        dropTexture();
}

void CShadowMap::computeProjection(const CVector &lightDirection, const CMatrix &casterRotation,
                                   const CAxisBox &casterBox, CMatrix &projection) const
{
    projection.identity();
    projection.setRotFromAxisJ(lightDirection);

    const CAxisBox box = CAxisBox::transformAxisBox(projection.inverted() * casterRotation, casterBox);
    const auto texels = static_cast<float>(_TextureSize);
    // Leaves about one texel free on each side of the caster: 64 texels give 66 / 64, so the box
    // grows by 1/64 of its width at either edge. The depth along j needs no such border.
    const float margin = texels > 0 ? (texels + 2) / texels : 1;
    const CVector half(box.getHalfSize().x * margin, box.getHalfSize().y, box.getHalfSize().z * margin);

    // Moves to the box's lowest corner and stretches the axes to its full size. A side from -1 to
    // 3 has centre 1 and half size 2, so it starts at -1 with an axis of length 4.
    projection.translate(box.getCenter() - half);
    projection.setRot(projection.getI() * (2 * half.x), projection.getJ() * (2 * half.y),
                      projection.getK() * (2 * half.z));
}

void CShadowMap::setProjectionFromCamera(const CMatrix &projection, const CVector &foot, float depth)
{
    const CVector along = projection.getJ().normalized();
    const CVector origin = projection.getPos();
    ProjectionMatrix.setRot(projection.getI(), along * depth, projection.getK());
    // Slides the origin along the light until it is level with the foot. With the light straight
    // down, an origin at height 5 and a foot at 0, the dot products are -5 and 0, and the origin
    // moves 5 down.
    ProjectionMatrix.setPos(origin + along * (foot.dot(along) - origin.dot(along)));
    buildClipVolume();
}

void CShadowMap::buildClipVolume()
{
    const CVector origin = ProjectionMatrix.getPos();
    const CVector i = ProjectionMatrix.getI();
    const CVector j = ProjectionMatrix.getJ();
    const CVector k = ProjectionMatrix.getK();

    ClipPlanes.clear();
    // All six normals point out of the volume: three planes pass through its origin, the other
    // three through the far ends of the axes. Inside is therefore behind every plane.
    for (const CVector &axis : {j, i, k})
        ClipPlanes.emplace_back().make(-axis, origin);
    for (const CVector &axis : {i, k, j})
        ClipPlanes.emplace_back().make(axis, origin + axis);

    CAxisBox unitCube;
    unitCube.setFromMinMax(CVector::Null, {1, 1, 1});
    LocalBox = CAxisBox::transformAxisBox(ProjectionMatrix, unitCube);
}

CAxisBox CShadowMap::getWorldBox(const CVector &casterPos) const
{
    CAxisBox box = LocalBox;
    box.setCenter(box.getCenter() + casterPos);
    return box;
}

} // namespace KV3D
