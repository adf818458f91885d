/*
 * Loads a picture by file name into a bitmap: it looks up the path, reads the file, applies an
 * optional user colour mask and then deals with sides that are not powers of two. A picture that
 * cannot be found or loaded becomes a placeholder with a warning, not an error for the caller.
 * buildBitmapFromFile runs these steps on the bitmap it is given, and doGenerate passes it the
 * texture itself, with the settings stored in the object.
 */
#include "wyx/3d/texture/texture_file.h"

#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <atomic>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

// One flag for all textures; atomic, so that setting it while another thread builds a picture is
// no data race.
std::atomic<bool> NonPowerOfTwoSupported = false;

void showAsMissing(CBitmap &dest, const std::string &name)
{
    KV_TIMED_SCOPE("KV3D_makeDummyBitmap");
    dest.makePlaceholder();
    kvwarning("Missing textureFile: %s", name.c_str());
}

std::string findPicture(const std::string &fileName)
{
    KV_TIMED_SCOPE("KV3D_buildBitmapPathLookup");
    return CPath::lookup(fileName, false, true, true);
}

bool openPicture(CIFile &file, const std::string &path, bool async)
{
    {
        // A picture is read once from start to end, and levels that are skipped need not be read at all.
        KV_TIMED_SCOPE("KV3D_buildBitmapFileCache");
        file.setAsyncLoading(async);
        file.setCacheFileOnOpen(false);
        file.allowArchiveCacheFileOnOpen(false);
    }
    KV_TIMED_SCOPE("KV3D_openBitmapFile");
    return file.open(path);
}

/// False when the file cannot be opened or holds no picture.
bool loadPicture(CBitmap &dest, const std::string &path, bool async, uint8 mipMapSkip)
{
    CIFile file;
    if (!openPicture(file, path, async))
        return false;
    KV_TIMED_SCOPE("KV3D_loadBitmap");
    return dest.load(file, mipMapSkip) != 0;
}

std::string getMaskName(const std::string &fileName)
{
    std::string name = CFile::getFilename(fileName);
    // For skin.tga this gives skin_usercolor.tga. Without a dot rfind returns npos, which min
    // turns into the length, so the suffix goes at the end.
    return name.insert(std::min(name.rfind('.'), name.size()), "_usercolor");
}

/// Where the mask is 0 the user's colour shows through, the more so the brighter the picture was.
void applyMask(CBitmap &picture, const CBitmap &mask)
{
    // The caller makes sure that the mask has the picture's size and the Alpha format, as one
    // index serves both.
    const std::span<CRGBA> pixels = picture.getColors();
    for (size_t index = 0; index < pixels.size(); ++index)
    {
        if (mask.getPixels()[index] != 0)
            continue;
        const CColorF color = pixels[index];
        const float luminance = 0.3f * color.R + 0.56f * color.G + 0.14f * color.B;
        // White gives alpha 0 and black 255; a luminance of 0.25 gives 191.75, which is cut to
        // 191.
        const int alpha = static_cast<int>((1 - luminance) * 255 + 0.5f);
        pixels[index] = {0, 0, 0, static_cast<uint8>(std::clamp(alpha, 0, 255))};
    }
}

void applyUserColor(CBitmap &picture, const std::string &fileName, const std::string &path, bool async)
{
    KV_TIMED_SCOPE("KV3D_buildBitmapUserColor");
    const std::string maskPath = CPath::lookup(getMaskName(fileName), false, false, true);
    // The mask is optional: if none is found, the picture stays as it is, without a message. One
    // that is found but cannot be opened turns the whole picture into a placeholder.
    if (maskPath.empty())
        return;

    CIFile file;
    file.setAsyncLoading(async);
    file.setCacheFileOnOpen(async);
    if (!file.open(maskPath))
        return showAsMissing(picture, maskPath);
    CBitmap mask;
    mask.load(file);

    if (mask.getWidth() != picture.getWidth() || mask.getHeight() != picture.getHeight())
        kvinfo("User color texture is not the same size than the texture. (Tex : %s, Usercolor : %s)", path.c_str(),
               maskPath.c_str());
    else if (!mask.convertToType(CBitmap::Alpha))
        kvinfo("Can't convert the usercolor texture %s in alpha mode", maskPath.c_str());
    else
        applyMask(picture, mask);
}

void fitToPowerOf2(CBitmap &picture, const std::string &fileName, bool enlarge)
{
    const uint32 width = picture.getWidth();
    const uint32 height = picture.getHeight();
    if (isPowerOf2(width) && isPowerOf2(height))
        return;

    KV_TIMED_SCOPE("KV3D_buildBitmapPowerOf2");
    if (enlarge)
    {
        CBitmap enlarged;
        enlarged.setLoadGreyAsAlpha(picture.getLoadGreyAsAlpha());
        enlarged.resize(nextPowerOf2(width), nextPowerOf2(height), picture.getPixelFormat());
        // The picture is copied to the origin, not stretched: 300 x 200 goes into 512 x 256, so
        // its right edge lies at U = 300 / 512, about 0.59.
        enlarged.blit(&picture, 0, 0);
        picture.swap(enlarged);
    }
    else if (!NonPowerOfTwoSupported || picture.getMipMapCount() > 1)
    {
        // Sides such as 300 x 200 pass only when support is switched on and the picture has no
        // further mipmap levels.
        kvwarning("TextureFile: %s is not a Power Of 2: %d,%d", fileName.c_str(), width, height);
        picture.makeNonPowerOf2Placeholder();
    }
}

} // namespace

void CTextureFile::setSupportNonPowerOfTwo(bool supported)
{
    // Affects pictures built from now on; those already built are not looked at again.
    NonPowerOfTwoSupported = supported;
}

void CTextureFile::buildBitmapFromFile(CBitmap &dest, const std::string &fileName, bool async, uint8 mipMapSkip,
                                       bool enlarge)
{
    KV_TIMED_SCOPE("KV3D_buildBitmapFromFile");
    const std::string path = findPicture(fileName);
    if (path.empty() || !loadPicture(dest, path, async, mipMapSkip))
        return showAsMissing(dest, fileName);
    // applyMask writes RGBA colours, so pictures in other formats skip the mask.
    if (dest.getPixelFormat() == RGBA)
        applyUserColor(dest, fileName, path, async);
    fitToPowerOf2(dest, fileName, enlarge);
}

void CTextureFile::setFileName(std::string fileName)
{
    _FileName = std::move(fileName);
    touch();
}

std::string CTextureFile::getShareName() const
{
    // Wall.TGA and wall.tga thus get the same share name.
    return toLower(_FileName);
}

void CTextureFile::doGenerate(bool async)
{
    KV_TIMED_SCOPE("KV3D_TextureFileDoGenerate");
    buildBitmapFromFile(*this, _FileName, async, _LoadMipMapSkip, _EnlargeToPowerOf2);
}

void CTextureFile::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    ITexture::serial(stream);
    stream.serial(_FileName);
    if (version >= 1)
        stream.serial(_AllowDegradation);
    else
        _AllowDegradation = true;
    if (stream.isReading())
        touch();
}

} // namespace KV3D
