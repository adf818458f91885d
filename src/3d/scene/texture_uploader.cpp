#include "wyx/3d/scene/texture_uploader.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/texture/texture.h"
#include "wyx/3d/texture/texture_cube.h"

#include <algorithm>

namespace KV3D
{

namespace
{

constexpr uint32 NumCubeFaces = 6;
/// Compressed formats cannot be cut finer.
constexpr uint64 LinesPerBlock = 4;

/// A cube has no pixels of its own: the driver takes its faces, which all have the size and format of the first.
const KVMISC::CBitmap &pictureOf(const ITexture &texture)
{
    const ITexture *face = texture.isTextureCube() ? static_cast<const CTextureCube &>(texture).getTexture(0) : nullptr;
    return face ? *face : texture;
}

uint64 getUploadSize(const ITexture &texture, uint64 pixels)
{
    const uint64 bytes = pixels * KVMISC::CBitmap::bitsPerPixel(pictureOf(texture).getPixelFormat()) / 8;
    return std::max<uint64>(texture.isTextureCube() ? bytes * NumCubeFaces : bytes, 1);
}

} // namespace

bool CTextureUploader::allocateStorage(IDriver &driver, ITexture &texture)
{
    // The pixels are still needed for the bands.
    const bool releasable = texture.getReleasable();
    texture.setReleasable(false);
    bool allUploaded = false;
    driver.prepareTexture(texture, false, allUploaded);
    texture.setReleasable(releasable);
    return !allUploaded;
}

void CTextureUploader::uploadBand(IDriver &driver, ITexture &texture, CUploadBudget &budget)
{
    const KVMISC::CBitmap &picture = pictureOf(texture);
    const uint32 width = picture.getWidth(_MipLevel);
    const uint32 linesLeft = picture.getHeight(_MipLevel) - _Line;
    const uint64 bytesLeft = getUploadSize(texture, uint64{width} * linesLeft);

    uint64 lines = linesLeft;
    if (budget.Spent + bytesLeft > budget.Limit)
    {
        const uint64 affordable = (budget.Limit - budget.Spent) / getUploadSize(texture, width);
        lines = std::min(lines, std::max(affordable - affordable % LinesPerBlock, LinesPerBlock));
    }

    const KVMISC::CIntRect band(0, static_cast<sint32>(_Line), width, static_cast<uint32>(lines));
    if (texture.isTextureCube())
        for (uint32 face = 0; face < NumCubeFaces; ++face)
            driver.uploadCubeFaceRect(texture, band, _MipLevel, face);
    else
        driver.uploadTextureRect(texture, band, _MipLevel);

    // Charging for the whole level ends the frame's uploads whenever a level had to be cut.
    budget.Spent += bytesLeft;
    _Line += band.Height;
    if (lines == linesLeft)
    {
        _Line = 0;
        ++_MipLevel;
    }
}

bool CTextureUploader::upload(IDriver &driver, ITexture &texture, CUploadBudget &budget)
{
    if (isUnderWay() || (!driver.hasDriverTexture(texture) && allocateStorage(driver, texture)))
    {
        const uint32 levelCount = texture.mipMapOn() ? pictureOf(texture).getMipMapCount() : 1;
        while (_MipLevel < levelCount && !budget.isExceeded())
            uploadBand(driver, texture, budget);
        if (budget.isExceeded())
            return false;
    }
    texture.releaseIfReleasable();
    *this = {};
    return true;
}

} // namespace KV3D
