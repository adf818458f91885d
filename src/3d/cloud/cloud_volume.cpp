/*
 * Turns animated noise into a lit cloud and shows it as a flat billboard. `generate` writes the
 * density, one grid cell for each depth slice, `light` carries the light down through those
 * slices, and `renderBillboard` flattens them into the newest of two billboards, which `display`
 * fades between. The three steps must run in that order for one cloud before another begins,
 * because the density and light textures are shared between clouds. The quad buffer and the clear
 * material belong to the sky and are shared too, so each draw sets up its own quad or relies on
 * the one set just before.
 */
#include "wyx/3d/cloud/cloud_volume.h"

#include "wyx/3d/cloud/cloud_render_targets.h"
#include "wyx/3d/cloud/cloud_scape.h"
#include "wyx/3d/cloud/cloud_shape_mask.h"
#include "wyx/3d/cloud/sliced_noise.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <cmath>

using namespace KVMISC;

namespace KV3D
{
namespace
{

// In the same order as the corners of `cellCorners` and of the quads drawn here; another order
// would turn or mirror the texture.
constexpr std::array UnitCorners{CUV(0, 0), CUV(1, 0), CUV(1, 1), CUV(0, 1)};

double drawUnit()
{
    return double(nextRandom()) / double(CRandom::Max);
}

// A cell's right edge is computed just as its neighbour's left edge is, so the two match exactly.
// With cells 0.25 wide, column 1 runs from 0.25 to 0.5.
std::array<CUV, 4> cellCorners(uint32 column, uint32 row, float cellWidth, float cellHeight)
{
    const float left = float(column) * cellWidth;
    const float bottom = float(row) * cellHeight;
    const float right = float(column + 1) * cellWidth;
    const float top = float(row + 1) * cellHeight;
    return {CUV(left, bottom), CUV(right, bottom), CUV(right, top), CUV(left, top)};
}

CMatrix makeRotation(const CVector &i, const CVector &j, const CVector &k)
{
    CMatrix rotation;
    rotation.setRot(i, j, k, true);
    return rotation;
}

} // namespace

// The sky must have a driver by now; `CCloudScape::init` returns before it makes any cloud when
// there is none.
CCloudVolume::CCloudVolume(CCloudScape *scape) : _Scape(scape), _Driver(&scape->getDriver()) {}

void CCloudVolume::init(uint32 width, uint32 height, uint32 depth, float noiseScale, uint32 octaves)
{
    // The noise starts double as the mark of an initialised cloud, so a second call leaves its
    // noise and its size alone.
    if (!_NoiseStart[0].empty())
        return;
    _NoiseScale = noiseScale;
    _Billboards[0].Size = _Billboards[1].Size = 0;
    _OctaveCount = octaves;
    for (std::vector<double> &start : _NoiseStart)
        start.resize(octaves);
    for (uint32 octave = 0; octave < octaves; ++octave)
        for (std::vector<double> &start : _NoiseStart)
            start[octave] = drawUnit();

    _SliceWidth = nextPowerOf2(width);
    _SliceHeight = nextPowerOf2(height);
    _Depth = nextPowerOf2(depth);
    _Grid = CSliceGrid::forDepth(_Depth);
    // Each side is drawn as 20 to 30 units for every `_Depth` cells: 64 cells at a depth of 32
    // give 40 to 60. `CCloudScape::placeClouds` replaces this size.
    const auto scaled = [this](uint32 side)
    { return float(side) * (float(nextRandom()) * 10.f / float(CRandom::Max) + 20.f) / float(_Depth); };
    Size.x = scaled(_SliceWidth);
    Size.y = scaled(_SliceHeight);
    Size.z = scaled(_Depth);
}

bool CCloudVolume::holdsDriverData() const
{
    // Both billboards count, since `display` needs the two. After a driver reset the sky keeps
    // remaking clouds until this holds for each active one.
    return std::ranges::all_of(_Billboards, [](const CBillboard &billboard)
                               { return billboard.Texture && billboard.Texture->getDriverTexture(); });
}

void CCloudVolume::makeBillboardTexture(CBillboard &billboard, uint32 size)
{
    billboard.Size = size;
    const uint32 length = size * size * 4;
    // The parentheses fill the image with zeros, so a billboard not drawn yet is transparent.
    billboard.Texture = new CTextureMem(new uint8[length](), length, true, false, size, size);
    billboard.Texture->setWrapS(ITexture::Clamp);
    billboard.Texture->setWrapT(ITexture::Clamp);
    billboard.Texture->setFilterMode(ITexture::Linear, ITexture::LinearNoMipMap);
    billboard.Texture->setReleasable(false);
    billboard.Texture->setRenderTarget(true);
    billboard.Texture->generate();
}

// Leaves the texture coordinates of an earlier quad in the buffer, so it suits draws whose
// material reads no texture.
void CCloudVolume::setQuadPositions(const std::array<CVector, 4> &positions)
{
    CVertexBuffer &quad = _Scape->getQuadBuffer();
    {
        // The inner block ends the vertex access before the buffer is made active.
        CVertexBufferReadWrite vertices(quad);
        for (uint32 corner = 0; corner < 4; ++corner)
            vertices.setVertexCoord(corner, positions[corner]);
    }
    _Driver->activeVertexBuffer(quad);
}

void CCloudVolume::setQuad(const std::array<CVector, 4> &positions, const std::array<CUV, 4> &uvs)
{
    CVertexBuffer &quad = _Scape->getQuadBuffer();
    {
        CVertexBufferReadWrite vertices(quad);
        for (uint32 corner = 0; corner < 4; ++corner)
        {
            vertices.setVertexCoord(corner, positions[corner]);
            // Both sets get the same coordinates, so the two billboards of a fade are read at the
            // same place.
            vertices.setTexCoord(corner, 0, uvs[corner]);
            vertices.setTexCoord(corner, 1, uvs[corner]);
        }
    }
    _Driver->activeVertexBuffer(quad);
}

void CCloudVolume::setupOrthoMatrices()
{
    _Driver->setScissor({});
    _Driver->setViewport({});
    // Sends a point (x, y, 0) to (x, 0, y). The projections look along y with z upwards, so quads
    // given in x and y lie flat before the view, at depth 0 and within the range of -1 to 1.
    _Driver->setViewMatrix(makeRotation(CVector::I, CVector::K, -CVector::J));
    _Driver->setModelMatrix(CMatrix::Identity);
}

// Relies on `reset` to have set the clear colour and the quad, and draws into the 4 by 4 texels
// that `reset` gives each billboard.
void CCloudVolume::clearBillboard(const CBillboard &billboard)
{
    _Driver->setRenderTarget(billboard.Texture, 0, 0, 4, 4);
    setupOrthoMatrices();
    _Driver->setFrustumProjection(0, 4, 0, 4, -1, 1, false);
    _Driver->drawQuads(_Scape->getClearMaterial(), 0, 1);
}

// Called when a cloud enters the schedule with no earlier entry. Both billboards become empty, so
// the cloud fades in from nothing instead of from an image of its former place.
void CCloudVolume::reset()
{
    for (CBillboard &billboard : _Billboards)
        if (billboard.Size != 4)
            makeBillboardTexture(billboard, 4);
    _Scape->getClearMaterial().setColor({0, 0, 0, 0});
    // Five units on a side, more than the four the projection shows, so that the whole target is
    // covered.
    setQuadPositions({CVector(0, 0, 0), CVector(5, 0, 0), CVector(5, 5, 0), CVector(0, 5, 0)});
    for (const CBillboard &billboard : _Billboards)
        clearBillboard(billboard);
    _Driver->setRenderTarget(nullptr);

    _BillboardViewer = CVector::Null;
    // With both centres equal, the quad does not slide in from wherever the cloud was last shown.
    _NewCentre = _OldCentre = getCentre();
}

// Each octave moves twice as far as the one before: a step of 10 moves octave 0 by 0.002 and
// octave 3 by 0.016. `generate` doubles the frequency in the same way, so the octaves shift
// together by the same share of the cloud. The second parameter is not used.
void CCloudVolume::animNoise(double shapeStep, double)
{
    for (uint32 octave = 0; octave < _OctaveCount; ++octave)
        for (std::vector<double> &start : _NoiseStart)
            start[octave] += double(1u << octave) * shapeStep / 5000;
}

void CCloudVolume::wrapNoiseStarts(const CSliceGrid &grid)
{
    // The noise repeats over each whole depth and over its columns and rows of slices. Starts kept within one repeat
    // keep their precision however long the sky runs, and stay within a float at any shape speed.
    const std::array repeats{double(grid.Columns), double(grid.Rows), 1.0};
    for (uint32 axis = 0; axis < 3; ++axis)
        for (double &start : _NoiseStart[axis])
        {
            // `std::fmod` keeps the sign of its first operand, so -0.25 with a repeat of 1 stays
            // -0.25 and needs the addition to become 0.75.
            start = std::fmod(start, repeats[axis]);
            if (start < 0)
                start += repeats[axis];
        }
}

void CCloudVolume::generate(CSlicedNoise &noise)
{
    CTextureMem &density = *_RenderTargets->DensityTexture;
    const uint32 width = _SliceWidth * _Grid.Columns;
    const uint32 height = _SliceHeight * _Grid.Rows;
    _Driver->setRenderTarget(&density, 0, 0, width, height);
    // One unit is one texel of the whole texture, so the corners below can be given in texels even
    // where the grid fills just a part of it.
    _Driver->setFrustumProjection(0, float(density.getWidth()), 0, float(density.getHeight()), -1, 1, false);
    setupOrthoMatrices();

    const std::array corners{CVector(0, 0, 0), CVector(float(width), 0, 0), CVector(float(width), float(height), 0),
                             CVector(0, float(height), 0)};
    // Starts from zero because the mask is added to what is already there.
    _Scape->getClearMaterial().setColor({0, 0, 0, 0});
    setQuadPositions(corners);
    _Driver->drawQuads(_Scape->getClearMaterial(), 0, 1);

    wrapNoiseStarts(noise.getGrid());
    for (uint32 octave = 0; octave < _OctaveCount; ++octave)
    {
        const auto frequency = float(1u << octave);
        // The share of the noise that one slice spans: 64 cells at a scale of 0.122 over noise 64
        // wide give 0.122 in octave 0 and 0.976 in octave 3. The last argument of `renderGrid`
        // halves with each octave, from 1/2 to 1/16 for four of them, 15/16 in all.
        const float du = float(_SliceWidth) * _NoiseScale / float(noise.getWidth()) * frequency;
        const float dv = float(_SliceHeight) * _NoiseScale / float(noise.getHeight()) * frequency;
        const float dw = float(_Depth) * _NoiseScale / float(noise.getDepth()) * frequency;
        noise.renderGrid(_Grid.Columns, _Grid.Rows, _SliceWidth, _SliceHeight, float(_NoiseStart[0][octave]),
                         float(_NoiseStart[1][octave]), float(_NoiseStart[2][octave]), du, dv, dw,
                         1.f / float(2u << octave));
        noise.flush();
    }

    // Hidden or faded clouds become empty through the same addition.
    const uint32 visible = uint32{Alpha} * (255 - DistanceFade) / 255;
    // An `Alpha` of 255 with a `DistanceFade` of 51 leaves 204 visible, so 51 is added everywhere.
    // An `Alpha` of 0 adds 255, which drives every texel to the value for empty.
    _ShapeMask->Material.setColor({255, 255, 255, uint8(255 - visible)});
    setQuad(corners, UnitCorners);
    _Driver->drawQuads(_ShapeMask->Material, 0, 1);

    // The density texture is read next, so it must no longer be the target.
    _Driver->setRenderTarget(nullptr);
    // So that `light` reads each cell without bleeding into its neighbours.
    density.setFilterMode(ITexture::Nearest, ITexture::NearestNoMipMap);
}

// The colour of the light texture holds the light that reaches the current slice, and its alpha
// holds that slice's density. Each finished slice is copied to its own cell of
// `LightSlicesTexture`. Slice 0 is the top of the cloud, so the light travels downwards.
void CCloudVolume::light()
{
    CCloudRenderTargets &targets = *_RenderTargets;
    CTextureMem &lightTexture = *targets.LightTexture;
    const float cellWidth = 1.f / float(_Grid.Columns);
    const float cellHeight = 1.f / float(_Grid.Rows);
    const std::array unitQuad{CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0), CVector(0, 1, 0)};

    _Driver->setRenderTarget(&lightTexture, 0, 0, _SliceWidth, _SliceHeight);
    setupOrthoMatrices();
    _Driver->setFrustumProjection(0, 1, 0, 1, -1, 1, false);
    _Driver->setViewport({});
    DiffuseColor.A = 255;
    setQuadPositions(unitQuad);
    // The first slice gets the full diffuse colour, as nothing lies above it.
    _Driver->clearColorBuffer(DiffuseColor);

    uint32 previousColumn = 0;
    uint32 previousRow = 0;
    for (uint32 row = 0; row < _Grid.Rows; ++row)
        for (uint32 column = 0; column < _Grid.Columns; ++column)
        {
            // Set again for each slice, because the drawn copy below switches to another target.
            _Driver->setRenderTarget(&lightTexture, 0, 0, _SliceWidth, _SliceHeight);
            _Driver->setViewport({});
            if (column != 0 || row != 0)
            {
                // Dims the light by the density of the slice before. Alpha is masked off here and
                // colour in the next draw, so neither step disturbs the other's channels.
                _Driver->setColorWriteMask(true, true, true, false);
                setQuad(unitQuad, cellCorners(previousColumn, previousRow, cellWidth, cellHeight));
                _Driver->drawQuads(targets.LightAttenuationMaterial, 0, 1);
            }
            _Driver->setColorWriteMask(false, false, false, true);
            setQuad(unitQuad, cellCorners(column, row, cellWidth, cellHeight));
            _Driver->drawQuads(targets.DensityCopyMaterial, 0, 1);
            _Driver->setColorWriteMask(true, true, true, true);

            const uint32 x = column * _SliceWidth;
            const uint32 y = row * _SliceHeight;
            // Where the driver cannot copy from the target, the slice is drawn into its cell as a
            // quad instead.
            if (!_Driver->copyTargetToTexture(*targets.LightSlicesTexture, x, y, 0, 0, _SliceWidth, _SliceHeight))
            {
                _Driver->setRenderTarget(targets.LightSlicesTexture, x, y, _SliceWidth, _SliceHeight);
                CViewRect cell;
                cell.init(float(column) * cellWidth, float(row) * cellHeight, cellWidth, cellHeight);
                _Driver->setViewport(cell);
                setQuad(unitQuad, UnitCorners);
                _Driver->drawQuads(targets.LightCopyMaterial, 0, 1);
            }
            // Kept as a pair because the slice before the first of a row is the last of the row
            // above.
            previousColumn = column;
            previousRow = row;
        }

    _Driver->setRenderTarget(nullptr);
    // Undoes the nearest filtering that `generate` set for the reads above.
    targets.DensityTexture->setFilterMode(ITexture::Linear, ITexture::LinearNoMipMap);
}

CCloudVolume::CBillboardView CCloudVolume::computeBillboard(const CVector &viewer, const CVector &centre,
                                                            const CVector &size)
{
    CBillboardView view;
    view.Forward = (centre - viewer).normalized();
    // The hint must not be parallel to `Forward`, or the cross product would vanish. A cloud
    // overhead takes J; one mostly along y takes K; one straight along x has both differences 0
    // and takes J.
    const CVector hint = std::abs(centre.z - viewer.z) < std::abs(centre.y - viewer.y) ? CVector::K : CVector::J;
    view.Right = view.Forward.cross(hint).normalized();
    view.Up = view.Right.cross(view.Forward).normalized();

    // Right, forward and up become x, y and z, so y is the depth in view space.
    CMatrix camera = makeRotation(view.Right, view.Forward, view.Up);
    camera.setPos(viewer);
    const CMatrix toView = camera.inverted();

    std::array<CVector, 8> corners;
    for (uint32 corner = 0; corner < 8; ++corner)
    {
        // The three bits of the number choose the side on each axis: corner 5 is +x, -y, +z.
        const CVector sign((corner & 1) ? 1.f : -1.f, (corner & 2) ? 1.f : -1.f, (corner & 4) ? 1.f : -1.f);
        corners[corner] = toView.mulPoint(centre + CVector(sign.x * size.x, sign.y * size.y, sign.z * size.z) / 2);
    }
    // These starting values must lie beyond any corner, which the radius of the sky ensures.
    view.Near = 1000;
    view.Far = -1000;
    for (const CVector &corner : corners)
    {
        view.Near = std::min(view.Near, corner.y);
        view.Far = std::max(view.Far, corner.y);
    }
    view.Left = view.Bottom = 1000;
    view.RightEdge = view.Top = -1000;
    for (const CVector &corner : corners)
    {
        // Projects the corner onto the near plane, so the loop above must have found `Near` first.
        // A corner 20 to the side at depth 200, with `Near` at 100, lands at 10.
        const float horizontal = corner.x * view.Near / corner.y;
        const float vertical = corner.z * view.Near / corner.y;
        view.Left = std::min(view.Left, horizontal);
        view.RightEdge = std::max(view.RightEdge, horizontal);
        view.Bottom = std::min(view.Bottom, vertical);
        view.Top = std::max(view.Top, vertical);
    }
    return view;
}

void CCloudVolume::renderBillboard(uint32 size)
{
    // The billboard shown as newest becomes the older one, and the texture of the oldest image is
    // drawn over.
    std::swap(_Billboards[0], _Billboards[1]);
    CBillboard &newest = _Billboards[0];
    if (size != newest.Size)
        makeBillboardTexture(newest, size);

    _Driver->setRenderTarget(newest.Texture, 0, 0, size, size);
    CViewRect viewport;
    viewport.init(0, 0, float(size + 1) / float(newest.Texture->getWidth()),
                  float(size + 1) / float(newest.Texture->getHeight()));
    _Driver->setViewport(viewport);

    const CVector centre = getCentre();
    const CBillboardView view = computeBillboard(CVector::Null, centre, Size);
    const CMatrix viewMatrix = makeRotation(view.Right, view.Forward, view.Up).inverted();

    _Driver->setFrustumProjection(0, 1, 0, 1, -1, 1, false);
    _Driver->setViewMatrix(CMatrix::Identity);
    _Driver->setModelMatrix(CMatrix::Identity);
    _Scape->getClearMaterial().setColor({0, 0, 0, 0});
    // This quad lies in x and z because the view here is the identity, unlike in
    // `setupOrthoMatrices`.
    setQuadPositions({CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 0, 1), CVector(0, 0, 1)});
    _Driver->drawQuads(_Scape->getClearMaterial(), 0, 1);

    // The frustum fits the box tightly, so the cloud fills the billboard whatever its distance.
    _Driver->setFrustumProjection(view.Left, view.RightEdge, view.Bottom, view.Top, view.Near, view.Far, true);
    _Driver->setViewMatrix(viewMatrix);
    _Driver->setModelMatrix(CMatrix::Identity);
    _RenderTargets->SliceShadingMaterial.setColor(AmbientColor);
    renderSlices(&_RenderTargets->SliceShadingMaterial);

    _Driver->setRenderTarget(nullptr);
    _Driver->setViewport({});

    // The centres move along with the swapped billboards, so that each image keeps the place it
    // was drawn for.
    _OldCentre = _NewCentre;
    _BillboardViewer = CVector::Null;
    _NewCentre = centre;
    // `makeSecondHalf` sets this to 2 just before the call that draws the first image on the other
    // side of the sky. It is then 1, and reaches 0 with the next image, when both billboards show
    // the new side. Until then `display` hides the cloud, which would otherwise sweep across the
    // whole sky.
    if (WrapCountdown != 0)
        --WrapCountdown;
    LastX = Position.x;
}

void CCloudVolume::renderSlices(CMaterial *material)
{
    const uint32 sliceCount = _Grid.Columns * _Grid.Rows;
    const float cellWidth = 1.f / float(_Grid.Columns);
    const float cellHeight = 1.f / float(_Grid.Rows);
    _Driver->activeVertexBuffer(_Scape->getQuadBuffer());
    if (!material)
        return;
    // Slice 0 lies at the top and the last one a slice's thickness above the bottom. The clouds
    // are laid out above the viewer, so going down draws the far slices first and the near ones
    // over them.
    for (uint32 row = 0; row < _Grid.Rows; ++row)
        for (uint32 column = 0; column < _Grid.Columns; ++column)
        {
            const uint32 slice = row * _Grid.Columns + column;
            const float z = Position.z + float(sliceCount - slice) * Size.z / float(sliceCount);
            setQuad({CVector(Position.x, Position.y, z), CVector(Position.x + Size.x, Position.y, z),
                     CVector(Position.x + Size.x, Position.y + Size.y, z), CVector(Position.x, Position.y + Size.y, z)},
                    cellCorners(column, row, cellWidth, cellHeight));
            _Driver->drawQuads(*material, 0, 1);
        }
}

// Repeats the view in which the billboard was drawn and places its near rectangle in the world, so
// that the image covers the same directions as the box did.
std::array<CVector, 4> CCloudVolume::computeCorners(const CVector &centre) const
{
    const CBillboardView view = computeBillboard(_BillboardViewer, centre, Size);
    const CVector base = _BillboardViewer + view.Forward * view.Near;
    const auto corner = [&](float horizontal, float vertical)
    { return base + view.Right * horizontal + view.Up * vertical; };
    return {corner(view.Left, view.Bottom), corner(view.RightEdge, view.Bottom), corner(view.RightEdge, view.Top),
            corner(view.Left, view.Top)};
}

void CCloudVolume::display()
{
    if (!_Billboards[0].Texture || !_Billboards[1].Texture || WrapCountdown != 0)
        return;
    // A cloud whose next billboard comes late stays at its newest image instead of fading past it.
    const double time = std::min(BillboardTime, BillboardPeriod);
    // A cloud that has had no period yet shows its newest billboard.
    const auto fade = BillboardPeriod > 0 ? float(time / BillboardPeriod) : 1.f;

    const std::array newCorners = computeCorners(_NewCentre);
    const std::array oldCorners = computeCorners(_OldCentre);
    // The quad slides from the old place to the new one along with the fade: at 0.25 it has gone a
    // quarter of the way.
    std::array<CVector, 4> corners;
    for (uint32 corner = 0; corner < 4; ++corner)
        corners[corner] = newCorners[corner] * fade + oldCorners[corner] * (1 - fade);

    CMaterial &material = _Scape->getBillboardMaterial();
    material.setTexture(0, _Billboards[1].Texture);
    material.setTexture(1, _Billboards[0].Texture);
    material.setColor({255, 255, 255, uint8(fade * 255)});
    setQuad(corners, UnitCorners);
    _Driver->drawQuads(material, 0, 1);

    if (!_Scape->DebugWireframe)
        return;
    const struct
    {
        // The first band that holds the period gives the colour: 10 s falls in the band up to 12.
        // The infinite last band takes whatever is longer.
        double Period;
        CRGBA Color;
    } bands[] = {{4, {0, 127, 0, 255}},    {8, {0, 255, 0, 255}},    {12, {127, 255, 0, 255}},
                 {16, {255, 255, 0, 255}}, {20, {255, 127, 0, 255}}, {HUGE_VAL, {255, 0, 0, 255}}};
    CMaterial &wireframe = _Scape->getWireframeMaterial();
    for (const auto &[period, color] : bands)
        if (BillboardPeriod <= period)
        {
            wireframe.setColor(color);
            break;
        }
    // The view drawn next may be a wireframe one too.
    const IDriver::TPolygonMode polygonMode = _Driver->getPolygonMode();
    _Driver->setPolygonMode(IDriver::Line);
    // Uses the quad set for the billboard, which is still the active one.
    _Driver->drawQuads(wireframe, 0, 1);
    _Driver->setPolygonMode(polygonMode);
}

void CCloudVolume::displayNoiseDebug()
{
    CViewRect whole;
    _Driver->setViewport(whole);
    _Driver->setScissor({});
    _Driver->setFrustumProjection(0, 1, 0, 1, -1, 1, false);
    _Driver->setViewMatrix(makeRotation(CVector::I, CVector::K, -CVector::J));
    _Driver->setModelMatrix(CMatrix::Identity);
    CMaterial &material = _Scape->getNoiseDebugMaterial();
    // The density texture is shared, so this shows the cloud that was generated last, not
    // necessarily this one.
    material.setTexture(0, _RenderTargets->DensityTexture);
    // The view is one unit wide, so in a window of 800 by 600 a texel covers one pixel: a grid 512
    // texels wide takes 0.64 of the width.
    const float width = float(_Grid.Columns * _SliceWidth) / 800;
    const float height = float(_Grid.Rows * _SliceHeight) / 600;
    setQuad({CVector(0, 0, 0), CVector(width, 0, 0), CVector(width, height, 0), CVector(0, height, 0)}, UnitCorners);
    _Driver->drawQuads(material, 0, 1);
}

} // namespace KV3D
