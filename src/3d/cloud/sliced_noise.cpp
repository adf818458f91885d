/*
 * Draws slices of a repeating 3D noise as alpha-only quads. One random texture serves all depths:
 * a slice is that texture shifted by its own random offset, and a depth between two slices is a
 * weighted mix of both. init must run first, since drawing does nothing until it has built the
 * material. renderGrid starts a new batch, renderQuad adds to the current one, and flush draws and
 * empties it. The mix is made either in one quad with two texture stages or by adding two quads.
 */
#include "wyx/3d/cloud/sliced_noise.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace KVMISC;

namespace KV3D
{
namespace
{

constexpr uint32 SmallestSide = 4;
constexpr uint32 LargestSide = 64;

// Both bounds are powers of two, so the clamped side stays one, as forDepth needs: 5 becomes 8,
// and 100 goes to 128 and then down to 64.
uint32 toNoiseSide(uint32 size)
{
    return std::clamp(nextPowerOf2(size), SmallestSide, LargestSide);
}

float drawUnit()
{
    return float(nextRandom()) / float(CRandom::Max);
}

// Clamps before converting, as a float outside the range of uint8 has no defined result. The
// fraction is dropped: 127.5 gives 127.
uint8 toAlpha(float value)
{
    return uint8(std::clamp(value, 0.f, 255.f));
}

} // namespace

CSlicedNoise::CSlicedNoise(IDriver *driver)
    : _Driver(driver), _SinglePass(driver && driver->supportsTwoTextureCloudShader())
{
}

CSlicedNoise::~CSlicedNoise() = default;

void CSlicedNoise::init(uint32 width, uint32 height, uint32 depth)
{
    // Later calls change nothing, even with other sizes.
    if (_Texture)
        return;
    _Width = toNoiseSide(width);
    _Height = toNoiseSide(height);
    _Depth = toNoiseSide(depth);
    _Grid = CSliceGrid::forDepth(_Depth);
    _InverseColumns = 1.f / float(_Grid.Columns);
    _InverseRows = 1.f / float(_Grid.Rows);

    const uint32 length = _Width * _Height * _Depth;
    auto *data = new uint8[length];
    // The largest draw gives 256, which wraps to 0.
    for (uint32 index = 0; index < length; ++index)
        data[index] = uint8(uint32(float(nextRandom()) * 256.f / float(CRandom::Max)) % 256);
    _SliceOffsets.resize(_Depth);
    for (CUV &offset : _SliceOffsets)
    {
        offset.u = drawUnit();
        offset.v = drawUnit();
    }

    _Texture = new CTextureMem(data, length, true, false, _Width * _Grid.Columns, _Height * _Grid.Rows, CBitmap::Alpha);
    // An offset plus a corner may pass 1, as 0.9 + 0.25 does, so the texture has to repeat.
    _Texture->setWrapS(ITexture::Repeat);
    _Texture->setWrapT(ITexture::Repeat);
    _Texture->setFilterMode(ITexture::Linear, ITexture::LinearNoMipMap);
    _Texture->touch();
    _Texture->generate();

    CMaterial &material = _Material.emplace();
    material.initUnlit();
    material.setColor(CRGBA::White);
    material.setTexture(0, _Texture);
    uint16 format = CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::PrimaryColorFlag;
    if (_SinglePass)
    {
        material.setShader(CMaterial::Cloud);
        material.setTexture(1, _Texture);
        format |= CVertexBuffer::TexCoord1Flag;
    }
    // In two passes the quads of a cell must add up to the mix; without blending the second would
    // replace the first.
    material.setBlend(true);
    material.setBlendFunc(CMaterial::TBlend::One, CMaterial::TBlend::One);
    material.setZFunc(CMaterial::TZFunc::Always);
    material.setZWrite(false);
    _VertexBuffer.setVertexFormat(format);
    _VertexBuffer.setName("CSlicedNoise");
}

// Depth repeats with period 1. With 16 slices, w = 2.3 leaves 0.3, which falls at 4.8: slices 4
// and 5, with a weight of about 0.2 for the first.
CSlicedNoise::CSlicePair CSlicedNoise::findSlices(float w) const
{
    // A depth that is no number, or an infinite one, has no place within the noise; it is drawn from the first slice.
    const float fraction = std::isfinite(w) ? w - std::floor(w) : 0.f;
    // A fraction just below 1 rounds to it; the last slice then takes it.
    const uint32 first = std::min(uint32(float(_Depth) * fraction), _Depth - 1);
    // The last slice mixes into slice 0, which avoids a jump where w wraps.
    const uint32 second = first + 1 == _Depth ? 0 : first + 1;
    return {first, second, 1 - float(_Depth) * (fraction - float(first) / float(_Depth))};
}

// Only ever grows the buffer, so it may hold more vertices than are pending.
void CSlicedNoise::reserveVertices(uint32 count)
{
    if (_VertexBuffer.getNumVertices() < count)
        _VertexBuffer.setNumVertices(count);
}

// Writes at _PendingVertices and moves it on by 4, or by 8 with two quads; the caller must have
// reserved the room.
void CSlicedNoise::writeQuad(CVertexBufferReadWrite &vertices, const std::array<CVector, 4> &positions,
                             const std::array<CUV, 4> &corners, const CSlicePair &slices, float intensity)
{
    const CUV &first = _SliceOffsets[slices.First];
    const CUV &second = _SliceOffsets[slices.Second];
    const auto write = [&](const CUV &offset, uint8 alpha, bool bothStages)
    {
        for (uint32 corner = 0; corner < 4; ++corner)
        {
            const uint32 index = _PendingVertices + corner;
            vertices.setVertexCoord(index, positions[corner]);
            vertices.setTexCoord(index, 0, offset + corners[corner]);
            if (bothStages)
                vertices.setTexCoord(index, 1, second + corners[corner]);
            vertices.setColor(index, {0, 0, 0, alpha});
        }
        _PendingVertices += 4;
    };

    // Intensity is left out here because flush puts it in the material colour.
    if (_SinglePass)
        return write(first, toAlpha(slices.Weight * 255), true);
    // The weight splits the intensity between the two alphas: 0.25 at intensity 0.5 gives 31 and
    // 95.
    write(first, toAlpha(slices.Weight * 255 * intensity), false);
    write(second, toAlpha(intensity * (1 - slices.Weight) * 255), false);
}

void CSlicedNoise::renderGrid(uint32 cellsX, uint32 cellsY, uint32 cellW, uint32 cellH, float uStart, float vStart,
                              float wStart, float du, float dv, float dw, float intensity)
{
    if (!_Material)
        return;
    const uint32 quadsEach = _SinglePass ? 1 : 2;
    // Vertices are counted in 32 bits: a count that wrapped would leave the grid written past the end of the buffer.
    if (uint64(cellsX) * cellsY * 4 * quadsEach > std::numeric_limits<uint32>::max())
    {
        kvwarning("CSlicedNoise::renderGrid: a grid of %u x %u cells has more vertices than a buffer can count; it is "
                  "not drawn",
                  cellsX, cellsY);
        _PendingVertices = 0;
        return;
    }
    const uint32 cellCount = cellsX * cellsY;
    reserveVertices(4 * quadsEach * cellCount);
    _Intensity = intensity;
    _PendingVertices = 0;

    // One unit of u spans one column of the grid, so with 4 columns it is 0.25 of the texture.
    const float uA = uStart * _InverseColumns;
    const float vA = vStart * _InverseRows;
    const float uB = (uStart + du) * _InverseColumns;
    const float vB = (vStart + dv) * _InverseRows;
    const std::array corners{CUV(uA, vA), CUV(uB, vA), CUV(uB, vB), CUV(uA, vB)};

    CVertexBufferReadWrite vertices(_VertexBuffer);
    for (uint32 row = 0; row < cellsY; ++row)
        for (uint32 column = 0; column < cellsX; ++column)
        {
            const uint32 cell = column + row * cellsX;
            // Depth advances cell by cell, row after row: in a 4 x 2 grid with dw = 1, cell 5 lies
            // at wStart + 0.625.
            const float w = wStart + float(cell) * dw / float(cellCount);
            const float left = float(cellW * column);
            const float right = float(cellW * (column + 1));
            const float bottom = float(cellH * row);
            const float top = float(cellH * (row + 1));
            const std::array positions{CVector(left, bottom, 0), CVector(right, bottom, 0), CVector(right, top, 0),
                                       CVector(left, top, 0)};
            writeQuad(vertices, positions, corners, findSlices(w), intensity);
        }
}

// In a single pass the intensity of the last call before flush applies to the whole batch, as only
// one value is stored.
void CSlicedNoise::renderQuad(const std::array<CVector, 4> &positions, const std::array<CUV, 4> &uvs, float w,
                              float intensity)
{
    if (!_Material)
        return;
    const uint32 quadsEach = _SinglePass ? 1 : 2;
    reserveVertices(_PendingVertices + 4 * quadsEach);
    _Intensity = intensity;
    std::array<CUV, 4> corners;
    for (uint32 corner = 0; corner < 4; ++corner)
        corners[corner] = CUV(uvs[corner].u * _InverseColumns, uvs[corner].v * _InverseRows);
    CVertexBufferReadWrite vertices(_VertexBuffer);
    writeQuad(vertices, positions, corners, findSlices(w), intensity);
}

void CSlicedNoise::flush()
{
    if (!_Material)
        return;
    if (_SinglePass)
        _Material->setColor({0, 0, 0, toAlpha(_Intensity * 255)});
    _Driver->activeVertexBuffer(_VertexBuffer);
    _Driver->drawQuads(*_Material, 0, _PendingVertices / 4);
    _PendingVertices = 0;
}

} // namespace KV3D
