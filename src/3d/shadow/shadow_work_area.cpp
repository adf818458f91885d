/*
 * Draws several shadows as cells of one work texture, blurs them together and copies them out one
 * by one. resizeWorkTextures must come first, since it sets the column count and cell size on
 * which the later arithmetic rests. A pass then runs beginPass, beginCell ahead of each cell's
 * drawing, blur once, and copyCell for each cell wanted. Two work textures of equal size take
 * turns as source and target of the blur, which ends by binding the one written last for the copy.
 */
#include "wyx/3d/shadow/shadow_work_area.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/shadow/shadow_texture_pool.h"

#include <algorithm>

namespace KV3D
{

namespace
{

constexpr uint32 BlurSamples = 4;

void setUpQuadBuffer(CVertexBuffer &buffer, uint32 texCoordSets, uint32 quadCount)
{
    uint32 format = CVertexBuffer::PositionFlag;
    for (uint32 set = 0; set < texCoordSets; ++set)
        format |= CVertexBuffer::TexCoord0Flag << set;
    buffer.setVertexFormat(format);
    buffer.setPreferredMemory(CVertexBuffer::RAMVolatile, true);
    buffer.setNumVertices(4 * quadCount);
}

void setUpOverlayMaterial(CMaterial &material)
{
    material.initUnlit();
    material.setZWrite(false);
    material.setZFunc(CMaterial::TZFunc::Always);
    material.setDoubleSided(true);
}

/// Each stage mixes its sample into the mean of those before it, so that all count alike.
void setUpBlurStages(CMaterial &material)
{
    using enum CMaterial::TTexSource;
    // Stage 0 has no earlier mean to mix with, so the loop starts at 1.
    for (uint32 stage = 1; stage < BlurSamples; ++stage)
    {
        material.texEnvOpRGB(stage, CMaterial::TTexOperator::MixByConstant);
        material.texEnvArg0RGB(stage, Texture, CMaterial::SrcColor);
        material.texEnvArg1RGB(stage, Previous, CMaterial::SrcColor);
        material.texEnvOpAlpha(stage, CMaterial::TTexOperator::MixByConstant);
        material.texEnvArg0Alpha(stage, Texture, CMaterial::SrcAlpha);
        material.texEnvArg1Alpha(stage, Previous, CMaterial::SrcAlpha);
        // The shares come to 128, 85 and 64, or about 1/2, 1/3 and 1/4. At stage 2, for instance,
        // a third of the new sample joins two thirds of the mean of the first two.
        const auto share = static_cast<uint8>(256 / (stage + 1));
        material.texConstantColor(stage, CRGBA(share, share, share, share));
    }
}

/// Makes x and z run from 0 to `width` and `height` over the whole render target.
void setUpFlatView(IDriver &driver, uint32 width, uint32 height)
{
    // Replaces the viewport and scissor that beginCell leaves set for the last cell drawn.
    driver.setScissor({});
    driver.setViewport({});
    driver.setFrustumProjection(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1, false);
    driver.setViewMatrix(CMatrix::Identity);
    driver.setModelMatrix(CMatrix::Identity);
}

} // namespace

std::array<CVector, 4> CShadowWorkArea::CQuad::getCorners() const
{
    // Quads lie in the plane y = 0, within the depth range of -1 to 1 that setUpFlatView sets. The
    // corners run round the quad, so 0 and 2 are opposite, on which beginCell relies.
    const auto corner = [](uint32 x, uint32 y) { return CVector(static_cast<float>(x), 0, static_cast<float>(y)); };
    return {corner(X, Y), corner(X + Width, Y), corner(X + Width, Y + Height), corner(X, Y + Height)};
}

CShadowWorkArea::CShadowWorkArea()
{
    // The fill buffer starts empty because clearCellBorders sizes it for the cells in use. The
    // blur needs at most two quads, and the copy one.
    setUpQuadBuffer(_FillQuads, 0, 0);
    setUpQuadBuffer(_BlurQuads, BlurSamples, 2);
    setUpQuadBuffer(_CopyQuads, 1, 1);

    setUpOverlayMaterial(_FillMaterial);
    _FillMaterial.setColor(CRGBA(0, 0, 0, 0));
    for (CMaterial &material : _BlurMaterials)
    {
        setUpOverlayMaterial(material);
        setUpBlurStages(material);
    }
    setUpOverlayMaterial(_CopyMaterial);
    // One and Zero make the copy replace the target's texels, alpha included, instead of blending
    // with them.
    _CopyMaterial.setBlendFunc(CMaterial::TBlend::One, CMaterial::TBlend::Zero);
}

void CShadowWorkArea::resizeWorkTextures(IDriver &driver, const CShadowTexturePool &pool, uint32 columns, uint32 rows,
                                         uint32 cellSize)
{
    // Both are stored before the early return, since the same texture size can come from another
    // layout: 4 columns of 64 are as wide as 2 of 128.
    _Columns = columns;
    _CellSize = cellSize;
    // The lower bound keeps the inverse sizes finite when there are no cells.
    const uint32 width = std::max(columns * cellSize, 2u);
    const uint32 height = std::max(rows * cellSize, 2u);
    // The scene's driver may have changed since the textures were made.
    uint32 litStages = 0;
    uint32 unlitStages = 0;
    driver.getStageConstantCount(litStages, unlitStages);
    const bool resized = width != _WorkWidth || height != _WorkHeight;
    // A changed stage count alone keeps the textures and only binds them to the blur stages anew.
    if (!resized && unlitStages == _BlurStages)
        return;

    if (resized)
    {
        _WorkWidth = width;
        _WorkHeight = height;
        _WorkInvWidth = 1 / static_cast<float>(width);
        _WorkInvHeight = 1 / static_cast<float>(height);
        _WorkHalfTexelU = _WorkInvWidth / 2;
        _WorkHalfTexelV = _WorkInvHeight / 2;
        for (CCountedPtr<ITexture> &texture : _WorkTextures)
            texture = pool.createRenderTarget(width, height);
    }

    // Stages for which the driver has no constant get no texture, as their share could not be set.
    _BlurStages = unlitStages;
    for (size_t i = 0; i < _WorkTextures.size(); ++i)
        for (uint32 stage = 0; stage < BlurSamples; ++stage)
            _BlurMaterials[i].setTexture(stage, stage < unlitStages ? _WorkTextures[i].get() : nullptr);
}

CShadowWorkArea::CQuad CShadowWorkArea::getCell(uint32 cell) const
{
    // Cells are numbered row by row. With 4 columns of size 128, cell 6 lies in column 2 and row
    // 1, so at x = 256 and y = 128. _Columns must not be 0.
    return {cell % _Columns * _CellSize, cell / _Columns * _CellSize, _CellSize, _CellSize};
}

uint32 CShadowWorkArea::getUsedColumns() const
{
    return std::min(_CellCount, _Columns);
}

uint32 CShadowWorkArea::getUsedRows() const
{
    // Rounds up, so that a partly filled row counts: 6 cells in 4 columns need (6 + 3) / 4 = 2
    // rows.
    return (_CellCount + _Columns - 1) / _Columns;
}

void CShadowWorkArea::drawInto(IDriver &driver, uint32 workTexture) const
{
    driver.setRenderTarget(_WorkTextures[workTexture], 0, 0, getUsedColumns() * _CellSize, getUsedRows() * _CellSize);
}

void CShadowWorkArea::beginPass(IDriver &driver, uint32 cellCount)
{
    // Must be set before drawInto, which derives the region to draw from it.
    _CellCount = cellCount;
    drawInto(driver, 0);
}

void CShadowWorkArea::beginCell(IDriver &driver, uint32 cell) const
{
    const std::array corners = getCell(cell).getCorners();
    const CUV origin = toUV(corners[0]);
    const CUV size = toUV(corners[2] - corners[0]);
    // Both are set ahead of the clear, which is for this cell alone: its neighbours may already
    // hold their shadows.
    driver.setViewport({origin.u, origin.v, size.u, size.v});
    driver.setScissor({origin.u, origin.v, size.u, size.v});
    driver.clearColorBuffer(CRGBA(0, 0, 0, 0));
}

void CShadowWorkArea::blur(IDriver &driver, uint32 passCount)
{
    setUpFlatView(driver, _WorkWidth, _WorkHeight);
    // A blur sample reaches one texel past the cell's edge. With an empty border round each cell,
    // it finds nothing of the neighbour's shadow there. Blurring spreads shadow into the border
    // again, so it is cleared after each pass too, which also leaves the copied shadows with an
    // empty edge.
    clearCellBorders(driver);

    uint32 current = 0;
    // Source and target swap after each pass. Three passes read textures 0, 1 and 0, and the
    // result is in 1; with no pass it stays in 0.
    for (uint32 pass = 0; pass < passCount; ++pass, current = 1 - current)
    {
        drawInto(driver, 1 - current);
        blurPass(driver, current);
        clearCellBorders(driver);
    }
    _CopyMaterial.setTexture(0, _WorkTextures[current]);
}

void CShadowWorkArea::clearCellBorders(IDriver &driver)
{
    // For 6 cells in 4 columns, fullRows is 1 and rest is 2. There are 2 used rows and 4 used
    // columns with two lines each, so 2 * (2 + 4) = 12 quads.
    const uint32 fullRows = _CellCount / _Columns;
    const uint32 rest = _CellCount % _Columns;
    const uint32 quadCount = 2 * (getUsedRows() + getUsedColumns());
    _FillQuads.setNumVertices(4 * quadCount);

    CVertexBufferReadWrite vertices(_FillQuads);
    uint32 vertex = 0;
    const auto addQuad = [&](const CQuad &quad)
    {
        for (const CVector &corner : quad.getCorners())
            vertices.setVertexCoord(vertex++, corner);
    };
    // Two lines one texel thick per row, at its first and last texel. The last, partly filled row
    // gets lines only as long as its cells.
    for (uint32 row = 0; row < getUsedRows(); ++row)
        for (const uint32 y : {row * _CellSize, (row + 1) * _CellSize - 1})
            addQuad({0, y, (row < fullRows ? _Columns : rest) * _CellSize, 1});
    // The same for columns: those below `rest` reach one cell further down than the others.
    for (uint32 column = 0; column < getUsedColumns(); ++column)
        for (const uint32 x : {column * _CellSize, (column + 1) * _CellSize - 1})
            addQuad({x, 0, 1, (column < rest ? fullRows + 1 : fullRows) * _CellSize});
    vertices.unlock();

    driver.activeVertexBuffer(_FillQuads);
    driver.drawQuads(_FillMaterial, 0, quadCount);
}

void CShadowWorkArea::blurPass(IDriver &driver, uint32 source)
{
    // Each bilinear sample lies between four texels.
    const float u = _WorkHalfTexelU;
    const float v = _WorkHalfTexelV;
    // With linear filtering each sample is the mean of a 2 by 2 block. The four together weigh the
    // centre texel 1/4, its side neighbours 1/8 and its corner neighbours 1/16. The first two
    // offsets are opposite, so a driver with only two stages still blurs evenly about the centre.
    const std::array<CUV, BlurSamples> offsets{{{-u, -v}, {u, v}, {-u, v}, {u, -v}}};

    const uint32 fullHeight = _CellCount / _Columns * _CellSize;
    const CQuad fullRows{0, 0, _Columns * _CellSize, fullHeight};
    // The used cells form at most two rectangles. For 6 cells of size 128 in 4 columns, these are
    // 512 by 128 for the full row and 256 by 128 below it.
    const CQuad lastRow{0, fullHeight, _CellCount % _Columns * _CellSize, _CellSize};

    CVertexBufferReadWrite vertices(_BlurQuads);
    uint32 vertex = 0;
    for (const CQuad &quad : {fullRows, lastRow})
    {
        // With 3 cells in 4 columns there is no full row, and with 8 no partial one. `vertex`
        // counts only what was written, so the draw call below covers one quad or two.
        if (quad.Width == 0 || quad.Height == 0)
            continue;
        for (const CVector &corner : quad.getCorners())
        {
            vertices.setVertexCoord(vertex, corner);
            for (uint32 set = 0; set < BlurSamples; ++set)
                vertices.setTexCoord(vertex, set, toUV(corner) + offsets[set]);
            ++vertex;
        }
    }
    vertices.unlock();

    driver.activeVertexBuffer(_BlurQuads);
    driver.drawQuads(_BlurMaterials[source], 0, vertex / 4);
}

void CShadowWorkArea::copyCell(IDriver &driver, uint32 cell, ITexture &target)
{
    // The unit quad fills the view of 1 by 1 set below, whatever the cell size.
    const std::array positions = CQuad{0, 0, 1, 1}.getCorners();
    const std::array texels = getCell(cell).getCorners();
    CVertexBufferReadWrite vertices(_CopyQuads);
    for (uint32 i = 0; i < positions.size(); ++i)
    {
        vertices.setVertexCoord(i, positions[i]);
        vertices.setTexCoord(i, 0, toUV(texels[i]));
    }
    vertices.unlock();

    // The region is as large as the cell, so texels are copied one to one. The target must be at
    // least that large.
    driver.setRenderTarget(&target, 0, 0, _CellSize, _CellSize);
    driver.clearColorBuffer(CRGBA(0, 0, 0, 0));
    setUpFlatView(driver, 1, 1);
    driver.activeVertexBuffer(_CopyQuads);
    driver.drawQuads(_CopyMaterial, 0, 1);
    driver.setRenderTarget(nullptr);
}

} // namespace KV3D
