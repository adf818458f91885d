/*
 * Draws one flare as additive textured quads: the first at the flare's own place in the world, the
 * others along the screen line from the flare through the middle of the window. The constructor
 * projects the flare to pixels once, and both the fade towards the border and the placing of the
 * later quads start from that result. paint() puts one colour into the shared material and sets
 * the model matrix before each group of quads, as the two groups may give their corners in
 * different spaces.
 */
#include "flare_painter.h"

#include "fixed_pipeline.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/effect/flare_shape.h"
#include "wyx/3d/scene/transform.h"
#include "wyx/3d/traversal/render_trav.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

using KVMISC::CVec2;

namespace KV3D
{

namespace
{

/// Shared by all flares.
struct CFlareQuad
{
    CMaterial Material;
    CVertexBuffer Vertices{"CFlareModel"};

    CFlareQuad()
    {
        Material.setBlend(true);
        // Quads add their light to the picture, so their order does not change the result. As the
        // depth test always passes and no depth is written, they show over the scene without
        // hiding what is drawn later.
        Material.setBlendFunc(CMaterial::TBlend::One, CMaterial::TBlend::One);
        Material.setZWrite(false);
        Material.setZFunc(CMaterial::TZFunc::Always);
        Material.setLighting(false);
        Material.setDoubleSided(true);

        Vertices.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
        Vertices.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
        Vertices.setNumVertices(4);
    }
};

CFlareQuad &getSharedQuad()
{
    static CFlareQuad quad;
    return quad;
}

} // namespace

CFlarePainter::CFlarePainter(const CRenderTrav &view, const CTransform &model, const CFlareShape &shape,
                             const CVector &viewPos, float intensity)
    : _View(view), _Driver(*view.getDriver()), _Model(model), _Shape(shape), _Depth(viewPos.y), _Intensity(intensity)
{
    uint32 width = 0;
    uint32 height = 0;
    _Driver.getWindowSize(width, height);
    _WindowSize = {static_cast<float>(width), static_cast<float>(height)};
    _WindowCenter = {std::floor(_WindowSize.x / 2), std::floor(_WindowSize.y / 2)};

    // Projects an offset onto the near plane and measures it from the middle of the view. With
    // Near 1, bounds -1 and 1, offset 5, depth 10 and 800 pixels, it gives 800 * 0.5 / 2 = 200
    // pixels. The depth must not be zero.
    const auto pixelsFromCenter = [&](float offset, float pixels, float low, float high)
    { return std::trunc(pixels * (view.Near * offset / _Depth - (low + high) / 2) / (high - low)); };
    _ScreenPos = {_WindowCenter.x + pixelsFromCenter(viewPos.x, _WindowSize.x, view.Left, view.Right),
                  _WindowCenter.y - pixelsFromCenter(viewPos.z, _WindowSize.y, view.Bottom, view.Top)};
}

float CFlarePainter::getDistanceFactor() const
{
    const float ratio = _Depth / _Shape.getMaxViewDist();
    const float fadeStart = _Shape.getFadeStartRatio();
    if (_Shape.getNoViewDistLimit() || ratio <= fadeStart)
        return 1;
    // Falls in a straight line from 1 at the start ratio to 0 at the greatest distance: with a
    // start of 0.5 and a ratio of 0.75 it is 0.5. Beyond that distance it is negative, which
    // paint() clamps to black.
    return 1 - (ratio - fadeStart) / (1 - fadeStart);
}

float CFlarePainter::getBorderFactor() const
{
    if (!_Shape.getScreenAttenuation())
        return 1;
    const float range = _Shape.getScreenAttenuationRange();
    const float distance = (_ScreenPos - _WindowCenter).norm() / _WindowCenter.x;
    // Distance counts in half window widths, vertically too. At a range of 0.5, a flare 100 pixels
    // from the centre of an 800-pixel window gets 1 - 0.25 / 0.5 = 0.5.
    return range > 0 && distance <= range ? 1 - distance / range : -1;
}

void CFlarePainter::paint() const
{
    const float borderFactor = getBorderFactor();
    if (borderFactor < 0)
        return;

    const sint32 brightness = KVMISC::truncateToInt(borderFactor * getDistanceFactor() * 255 * _Intensity);
    CRGBA color;
    color.modulateFromScalar(_Shape.getColor(), std::clamp(brightness, 0, 255));
    color.modulate(color, _Model.getUserColor());
    getSharedQuad().Material.setColor(color);

    useFixedPipeline(_Driver);
    _Driver.setModelMatrix(_Shape.getFirstFlareFacesViewer() ? CMatrix::Identity : _Model.getWorldMatrix());
    paintFirstFlare();
    _Driver.setModelMatrix(CMatrix::Identity);
    paintOtherFlares();
}

void CFlarePainter::paintFirstFlare() const
{
    float size = _Shape.getSize(0);
    if (_Shape.getShrinkOnFade())
        size = _Intensity * size + (1 - _Intensity) * _Shape.getFadedSize();
    // The factor cancels the division by depth in the projection, so the quad keeps its extent on
    // screen at any distance.
    if (_Shape.getFirstFlareDepthScaled())
        size = size * _View.Near * (_Model.getWorldPos() - _View.CamPos).dot(_View.CamMatrix.getJ());

    const bool facesViewer = _Shape.getFirstFlareFacesViewer();
    const CMatrix &frame = facesViewer ? _View.CamMatrix : CMatrix::Identity;
    const float angle = (1 - _Intensity) * _Shape.getFadeRotation() * std::numbers::pi_v<float> / 180;
    const CVector right = frame.getI() * std::cos(angle) + frame.getK() * std::sin(angle);
    const CVector up = frame.getK() * std::cos(angle) - frame.getI() * std::sin(angle);
    paintQuad(0, facesViewer ? _Model.getWorldPos() : CVector::Null, right * size, up * size);
}

/// They lie in a plane halfway down the view, where neither end of it clips them.
void CFlarePainter::paintOtherFlares() const
{
    const float depth = (_View.Near + _View.Far) / 2;
    const float scale = depth / _View.Near;
    const CVec2 topLeft(_View.Left * scale, _View.Top * scale);
    const CVec2 pixel((_View.Right - _View.Left) / _WindowSize.x * scale,
                      (_View.Bottom - _View.Top) / _WindowSize.y * scale);
    // With a spacing of 1, relative position 0 is the flare, 1 the window's centre and 2 the
    // mirrored point: from x 600 around centre 400, position 2 lands at 200.
    const CVec2 spread = (_WindowCenter - _ScreenPos) * _Shape.getFlareSpacing();
    const CMatrix &camera = _View.CamMatrix;

    for (uint32 flare = 1; flare < MaxFlareNum; ++flare)
    {
        const CVec2 point = _ScreenPos + spread * _Shape.getRelativePos(flare);
        const CVector center = camera.mulPoint({point.x * pixel.x + topLeft.x, depth, point.y * pixel.y + topLeft.y});
        const float size = _Shape.getSize(flare) * depth * _View.Near;
        paintQuad(flare, center, camera.getI() * size, camera.getK() * size);
    }
}

void CFlarePainter::paintQuad(uint32 flare, const CVector &center, const CVector &right, const CVector &up) const
{
    ITexture *texture = _Shape.getTexture(flare);
    if (!texture)
        return;

    constexpr std::array<CUV, 4> corners{{{1, 0}, {1, 1}, {0, 1}, {0, 0}}};
    CFlareQuad &quad = getSharedQuad();
    CVertexBufferReadWrite vertices(quad.Vertices);
    for (uint32 i = 0; i < corners.size(); ++i)
    {
        vertices.setVertexCoord(i, center + right * (2 * corners[i].u - 1) + up * (1 - 2 * corners[i].v));
        vertices.setTexCoord(i, 0, corners[i]);
    }
    vertices.unlock();

    quad.Material.setTexture(0, texture);
    _Driver.activeVertexBuffer(quad.Vertices);
    _Driver.drawQuads(quad.Material, 0, 1);
    // The shared material must not keep a shape's texture alive.
    quad.Material.setTexture(0, nullptr);
}

} // namespace KV3D
