/*
 * Builds the texture that cuts a box of noise down to an ellipsoid, one cell of a grid for each
 * depth slice, and the material that adds it to the density. The mask grows from the centre
 * outwards and high density values stand for empty space, so adding it clears the edges of the
 * box.
 */
#include "wyx/3d/cloud/cloud_shape_mask.h"

#include "wyx/misc/runtime/common.h"

using namespace KVMISC;

namespace KV3D
{
namespace
{

/// 0 at the centre, 1 on the surface of the ellipsoid that fills the box.
float measureFromCentre(uint32 x, uint32 y, uint32 z, uint32 width, uint32 height, uint32 depth)
{
    // Measured at the middle of the cell: of 64 cells, the first gives 31.5² / 32², about 0.97.
    const auto axis = [](uint32 position, uint32 size)
    {
        const float offset = (float(position) + 0.5f) - float(size) / 2;
        return offset * offset / (float(size) * float(size) / 4);
    };
    // The corners of the box come close to 3, far outside the ellipsoid.
    return axis(z, depth) + axis(x, width) + axis(y, height);
}

} // namespace

CCloudShapeMask::CCloudShapeMask()
{
    Material.initUnlit();
    Material.setShader(CMaterial::Normal);
    Material.setZFunc(CMaterial::TZFunc::Always);
    Material.setZWrite(false);
    Material.setColor(CRGBA::White);
    // The diffuse alpha raises the whole mask evenly, which is how `CCloudVolume::generate` fades
    // a cloud.
    Material.texEnvOpAlpha(0, CMaterial::TTexOperator::Add);
    Material.texEnvArg0Alpha(0, CMaterial::TTexSource::Texture, CMaterial::SrcAlpha);
    Material.texEnvArg1Alpha(0, CMaterial::TTexSource::Diffuse, CMaterial::SrcAlpha);
    Material.setBlend(true);
    Material.setBlendFunc(CMaterial::TBlend::One, CMaterial::TBlend::One);
}

void CCloudShapeMask::init(uint32 width, uint32 height, uint32 depth, const std::string &)
{
    // The first call fixes the sizes; later ones change nothing.
    if (Texture)
        return;
    Width = nextPowerOf2(width);
    Height = nextPowerOf2(height);
    Depth = nextPowerOf2(depth);
    Grid = CSliceGrid::forDepth(Depth);

    const uint32 imageWidth = Width * Grid.Columns;
    const uint32 length = imageWidth * Height * Grid.Rows;
    auto *data = new uint8[length];
    for (uint32 row = 0; row < Grid.Rows; ++row)
        for (uint32 column = 0; column < Grid.Columns; ++column)
            for (uint32 y = 0; y < Height; ++y)
                for (uint32 x = 0; x < Width; ++x)
                {
                    // Slices run along the rows of the grid, the same order in which
                    // `CCloudVolume` walks them.
                    const float measure = measureFromCentre(x, y, column + row * Grid.Columns, Width, Height, Depth);
                    // The centre gives 32, a measure of 0.5 gives 143, and everything from the
                    // surface outwards gives 255.
                    data[(y + Height * row) * imageWidth + x + Width * column] =
                        measure < 1 ? uint8(measure * 223 + 32) : 255;
                }

    Texture = new CTextureMem(data, length, true, false, imageWidth, Height * Grid.Rows, CBitmap::Alpha);
    Texture->setWrapS(ITexture::Repeat);
    Texture->setWrapT(ITexture::Repeat);
    Texture->setFilterMode(ITexture::Linear, ITexture::LinearNoMipMap);
    Texture->touch();
    Texture->setReleasable(false);
    Texture->generate();
    Material.setTexture(0, Texture);
}

} // namespace KV3D
