/*
 * Puts the UTexture interface in front of an engine ITexture, casting between two parallel sets of
 * enumerations and forwarding the calls. The file and memory variants create their engine texture
 * in the constructor, hand it to setEngineTexture and later cast it back to its concrete type. The
 * memory variant also works out the byte size of its pixel block from dimensions and format, and
 * lets the caller write into it.
 */
#include "wyx/3d/user/texture_user.h"

#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/log/debug.h"

#include <limits>

namespace KV3D
{

// The setters and getters below cast by number, so both sides must list their entries in the same
// order; these checks catch just a differing count.
static_assert(uint32(UTexture::WrapModeCount) == uint32(ITexture::WrapModeCount));
static_assert(uint32(UTexture::UploadFormatCount) == uint32(ITexture::UploadFormatCount));
static_assert(uint32(UTexture::MagFilterCount) == uint32(ITexture::MagFilterCount));
static_assert(uint32(UTexture::MinFilterCount) == uint32(ITexture::MinFilterCount));

CTextureUser::CTextureUser(ITexture *texture) : _Texture(texture)
{
    kvassertAs(texture, "text");
}

ITexture *CTextureUser::engineTextureOf(UTexture *texture)
{
    // The result is null for a null argument and also for a UTexture that isn't a CTextureUser.
    const auto *user = dynamic_cast<CTextureUser *>(texture);
    return user ? user->getEngineTexture() : nullptr;
}

void CTextureUser::setWrapModeS(TWrapMode mode)
{
    _Texture->setWrapS(ITexture::WrapMode(mode));
}

void CTextureUser::setWrapModeT(TWrapMode mode)
{
    _Texture->setWrapT(ITexture::WrapMode(mode));
}

UTexture::TWrapMode CTextureUser::getWrapModeS() const
{
    return TWrapMode(_Texture->getWrapS());
}

UTexture::TWrapMode CTextureUser::getWrapModeT() const
{
    return TWrapMode(_Texture->getWrapT());
}

void CTextureUser::setUploadFormat(TUploadFormat format)
{
    _Texture->setUploadFormat(ITexture::UploadFormat(format));
}

UTexture::TUploadFormat CTextureUser::getUploadFormat() const
{
    return TUploadFormat(_Texture->getUploadFormat());
}

void CTextureUser::setFilterMode(TMagFilter magFilter, TMinFilter minFilter)
{
    _Texture->setFilterMode(ITexture::MagFilter(magFilter), ITexture::MinFilter(minFilter));
}

UTexture::TMagFilter CTextureUser::getMagFilter() const
{
    return TMagFilter(_Texture->getMagFilter());
}

UTexture::TMinFilter CTextureUser::getMinFilter() const
{
    return TMinFilter(_Texture->getMinFilter());
}

bool CTextureUser::isMipMapOff() const
{
    return !_Texture->mipMapOn();
}

void CTextureUser::setReleasableData(bool releasable)
{
    _Texture->setReleasable(releasable);
}

KVMISC::CRGBA CTextureUser::getPixelColor(sint32 x, sint32 y) const
{
    return _Texture->getPixelColor(x, y, 0);
}

KVMISC::CBitmap *CTextureUser::getGeneratedBitmap()
{
    // Callers must be ready for null, which a cube texture gives before anything is generated.
    if (_Texture->isTextureCube())
        return nullptr;
    _Texture->generate();
    // The bitmap is the engine texture itself, not a copy, so the caller must not delete it.
    // Finish with its pixels before calling releaseGeneratedBitmap.
    return _Texture;
}

void CTextureUser::releaseGeneratedBitmap()
{
    _Texture->release();
}

void CTextureUser::touchWhole()
{
    _Texture->touch();
}

CTextureFileUser::CTextureFileUser(const std::string &fileName)
{
    auto *texture = new CTextureFile(fileName);
    // File textures start with degradation off; setAllowDegradation turns it on.
    texture->setAllowDegradation(false);
    setEngineTexture(texture);
}

CTextureFile &CTextureFileUser::file() const
{
    // The cast is unchecked and relies on the constructor having installed a CTextureFile.
    // Replacing the engine texture by another kind would break each method that uses file().
    return static_cast<CTextureFile &>(*getEngineTexture());
}

void CTextureFileUser::setImageFile(const std::string &fileName)
{
    file().setFileName(fileName);
}

std::string CTextureFileUser::getImageFile() const
{
    return file().getFileName();
}

bool CTextureFileUser::getAllowDegradation() const
{
    return file().allowDegradation();
}

void CTextureFileUser::setAllowDegradation(bool allow)
{
    file().setAllowDegradation(allow);
}

void CTextureFileUser::setPowerOfTwoCanvas(bool on)
{
    file().setEnlargeToPowerOf2(on);
}

bool CTextureFileUser::getPowerOfTwoCanvas() const
{
    return file().getEnlargeToPowerOf2();
}

// Gives the bytes needed for one picture, the largest uint64 if the count overflows, or no value
// for a format not listed.
std::optional<uint64> CTextureMemUser::blockSize(uint32 width, uint32 height, KVMISC::CBitmap::TPixelFormat format)
{
    using enum KVMISC::CBitmap::TPixelFormat;
    // Stops at the largest number rather than wrap to a size that looks small enough.
    const auto times = [](uint64 count, uint64 bytes)
    { return count > std::numeric_limits<uint64>::max() / bytes ? std::numeric_limits<uint64>::max() : count * bytes; };
    // Widening comes before multiplying: 65536 × 65536 would wrap to 0 in 32 bits. The product of
    // two uint32 values fits in 64 bits, so just the later step to bytes can overflow.
    const uint64 pixels = uint64(width) * height;
    switch (format)
    {
    case RGBA:
        return times(pixels, 4);
    case Luminance:
    case Alpha:
        return pixels;
    case AlphaLuminance:
    case DsDt:
        return times(pixels, 2);
    case DXTC1:
    case DXTC1Alpha:
    case DXTC3:
    case DXTC5:
    {
        // A compressed picture is whole blocks of 4 × 4 texels, 8 bytes each in DXTC1 and 16 in the others.
        const uint64 blocks = ((uint64(width) + 3) / 4) * ((uint64(height) + 3) / 4);
        // Sides are rounded up to whole blocks: 5 × 5 texels take 2 × 2 blocks, which is 32 bytes
        // in DXTC1 and 64 in DXTC5.
        return times(blocks, format == DXTC1 || format == DXTC1Alpha ? 8 : 16);
    }
    default:
        return std::nullopt;
    }
}

CTextureMemUser::CTextureMemUser(uint32 width, uint32 height, KVMISC::CBitmap::TPixelFormat format)
    : _Width(width), _Height(height)
{
    const std::optional<uint64> size = blockSize(width, height, format);
    kvassert(size && *size <= std::numeric_limits<uint32>::max());
    // The range is checked before narrowing, since a size of 2^32 + 4 would otherwise turn into 4.
    const uint32 length = size && *size <= std::numeric_limits<uint32>::max() ? uint32(*size) : 0;
    // The empty parentheses zero the block, so pixels not yet written read as 0.
    auto *block = new uint8[length]();
    setEngineTexture(new CTextureMem(block, length, true, false, width, height, size ? format : KVMISC::CBitmap::RGBA));
}

// Writing through this pointer tells the texture nothing; follow it with touchRect for the changed
// part or touchWhole.
uint8 *CTextureMemUser::getPixelData()
{
    // The texture keeps the block as read-only for its own sake; the caller is its writer.
    return const_cast<uint8 *>(static_cast<CTextureMem &>(*getEngineTexture()).getPointer());
}

void CTextureMemUser::touchRect(const KVMISC::CIntRect &rect)
{
    getEngineTexture()->touchRect(rect);
}

} // namespace KV3D
