#pragma once

#include "wyx/misc/types.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace KVMISC
{

class CColorF;
class CRGBA;
class IStream;

/// Most levels that a bitmap holds.
inline constexpr uint32 MAX_MIPMAP = 16;

/// The side of the next mip map.
constexpr uint32 halfSide(uint32 side)
{
    return side / 2 + side % 2;
}

/// A picture in memory: level 0 and its mip maps, in one pixel format, top row first.
///
/// A level may own more bytes than its pixels need, but its rows are always `getWidth(level)` pixels long: take sizes
/// from `getWidth`, `getHeight` and `getSize`, never from a byte count.
class CBitmap
{
public:
    enum TPixelFormat : uint32
    {
        RGBA = 0,
        Luminance,
        Alpha,
        AlphaLuminance, ///< Luminance, then alpha.
        DXTC1,
        DXTC1Alpha,
        DXTC3,
        DXTC5,
        DsDt, ///< Two bytes a pixel, for bump maps; only allocated and copied here.
        DonTKnow = 0xFFFFFFFF
    };

    using TLevel = std::vector<uint8>;

    /// 0 for `DonTKnow`.
    static constexpr uint32 bitsPerPixel(TPixelFormat format)
    {
        constexpr std::array<uint32, 9> bits = {32, 8, 8, 16, 4, 4, 8, 8, 16};
        return format < bits.size() ? bits[format] : 0;
    }

    static constexpr bool isCompressed(TPixelFormat format) { return format >= DXTC1 && format <= DXTC5; }

    CBitmap() = default;
    CBitmap(const CBitmap &) = default;
    CBitmap(CBitmap &&other) noexcept { swap(other); }
    CBitmap &operator=(const CBitmap &) = default;
    CBitmap &operator=(CBitmap &&other) noexcept;
    virtual ~CBitmap() = default;

    void swap(CBitmap &other) noexcept;

    // Size and storage

    /// Each level halves the one above, rounding up; 0 past the level that reaches 1 x 1. The level count plays no
    /// part.
    virtual uint32 getWidth(uint32 mipMap = 0) const;
    virtual uint32 getHeight(uint32 mipMap = 0) const;

    /// Pixels in the level.
    uint32 getSize(uint32 mipMap = 0) const { return getWidth(mipMap) * getHeight(mipMap); }

    TPixelFormat getPixelFormat() const { return PixelFormat; }
    uint32 getMipMapCount() const { return _MipMapCount; }

    /// The caller fills the levels.
    void setMipMapCount(uint8 count) { _MipMapCount = count; }

    TLevel &getPixels(uint32 mipMap = 0) { return _Data[mipMap]; }
    const TLevel &getPixels(uint32 mipMap = 0) const { return _Data[mipMap]; }

    /// The `getSize(mipMap)` pixels of a level of an RGBA picture.
    std::span<CRGBA> getColors(uint32 mipMap = 0);
    std::span<const CRGBA> getColors(uint32 mipMap = 0) const;

    /// Drops the mip maps and the old pixels. `DonTKnow` keeps the format.
    void resize(uint32 width, uint32 height, TPixelFormat type = DonTKnow, bool zeroFill = true);

    /// Allocates one level, both sides rounded up to multiples of 4. Size and level count stay as they are.
    void resizeMipMap(uint32 numMipMap, uint32 width, uint32 height, bool zeroFill = true);

    /// Leaves an empty picture of the given format.
    void reset(TPixelFormat type = RGBA);

    /// Hands up to `maxLevels` levels over and leaves a new, empty bitmap. Does nothing without a destination.
    void detachPixels(TLevel *levelsOut, uint32 maxLevels = MAX_MIPMAP);

    /// Copy level 0 of an RGBA, luminance or alpha picture to a buffer that is large enough; `getDibData` puts the
    /// bottom row first.
    void getData(uint8 *dest) const;
    void getDibData(uint8 *dest) const;

    /// The 32 x 32 pictures that stand in for a missing texture and for one whose sides are not powers of two.
    void makePlaceholder();
    void makeNonPowerOf2Placeholder();

    // Formats and mip maps

    /// Converts every level. Nothing is ever compressed, and DXTC only becomes RGBA; false leaves the picture as it
    /// was.
    bool convertToType(TPixelFormat type);

    /// Only for a one-level RGBA picture whose sides are powers of two; otherwise does nothing.
    void buildMipMaps();
    void releaseMipMaps();

    /// The level count that `buildMipMaps` would reach.
    uint32 countMipMapLevels() const;

    // Files

    /// Whether grey pictures load as `Alpha` (the default) or as `Luminance`.
    void setLoadGreyAsAlpha(bool asAlpha) { _LoadGreyAsAlpha = asAlpha; }
    bool getLoadGreyAsAlpha() const { return _LoadGreyAsAlpha; }

    /// Reads a DDS, PNG, JPEG or TGA picture that starts at position 0, and returns its depth in bits. Returns 0 for
    /// another format or a corrupt PNG or JPEG, and throws EStream for other bad data; the bitmap is then unchanged.
    /// A DDS loses up to `skipLevels` of its largest levels.
    uint8 load(IStream &stream, uint32 skipLevels = 0);

    /// Reads only the size, 0 x 0 when it cannot be told, and rewinds the stream.
    static void loadSize(IStream &stream, uint32 &width, uint32 &height);
    static void loadSize(const std::string &fileName, uint32 &width, uint32 &height);

    /// The readers behind `load`. DDS and PNG expect the stream to stand after the first four bytes. Grey TGA and PNG
    /// pictures with alpha become `AlphaLuminance`.
    uint8 readDDS(IStream &stream, uint32 skipLevels = 0);
    uint8 readPNG(IStream &stream);
    uint8 readJPG(IStream &stream);
    uint8 readTGA(IStream &stream);

    /// Writes RGBA at 8 (red only), 16, 24 or 32 bits, luminance and alpha at 8; depth 0 is the format's own. False,
    /// with nothing written, for anything else or a side above 65535. Rows always go bottom first, so `topLeftFlag`
    /// turns the picture over.
    bool writeTGA(IStream &stream, uint32 depth = 0, bool topLeftFlag = false) const;

    /// Depth 8 is grey, 16 grey with alpha, 24 RGB, 32 RGBA, 0 the format's own. False for DXTC or no pixels.
    bool writePNG(IStream &stream, uint32 depth = 0) const;

    /// Drops alpha. `quality` goes up to 100. False for DXTC or no pixels.
    bool writeJPG(IStream &stream, uint8 quality = 90) const;

    // Pixels

    /// Scales an RGBA picture, and rebuilds its mip maps if it had any.
    void resample(sint32 newWidth, sint32 newHeight);

    /// Box filter along an axis that shrinks, linear interpolation along one that grows.
    static void resamplePicture32(const CRGBA *source, CRGBA *dest, sint32 nSrcWidth, sint32 nSrcHeight,
                                  sint32 nDestWidth, sint32 nDestHeight);

    /// Exact halving of both sides.
    static void resamplePicture32Fast(const CRGBA *source, CRGBA *dest, sint32 nSrcWidth, sint32 nSrcHeight,
                                      sint32 nDestWidth, sint32 nDestHeight);

    /// Copies level 0 of a picture of the same format, clipped. DXTC positions must be multiples of 4.
    bool blit(const CBitmap *src, sint32 x, sint32 y);

    /// Copies a rectangle between RGBA pictures, clipped to both.
    void blit(const CBitmap &src, sint32 srcX, sint32 srcY, sint32 srcWidth, sint32 srcHeight, sint32 destX,
              sint32 destY);

    /// Becomes the RGBA mix of two pictures of one size: `factor` 0 gives `Bm0`, 256 gives `Bm1`. With
    /// `inputsMayChange` the inputs themselves are converted to RGBA, which saves copying them.
    void blend(CBitmap &Bm0, CBitmap &Bm1, uint16 factor, bool inputsMayChange = false);

    /// Bilinear sample of level 0 at coordinates from 0 to 1, clamped unless the axis tiles. Channels go from 0 to 1,
    /// and are all 0 for an empty, alpha-luminance or bump picture.
    CColorF getColor(float x, float y, bool tileU = false, bool tileV = false) const;

    /// One pixel of an RGBA or DXTC picture; black outside the level.
    CRGBA getPixelColor(sint32 x, sint32 y, uint32 mipMap = 0) const;

    /// Mirror RGBA pictures, and DXTC pictures whose sides are powers of two; leave the others as they are.
    void flipHorizontal();
    void flipVertical();
    void flipDXTC(bool vertical);

    /// `type` is 1, 3 or 5, as in the format's name.
    void flipDXTCMipMap(bool vertical, uint32 mm, uint32 type);

    /// Quarter turn of an RGBA or grey picture; leaves the other formats as they are.
    void rotateCounterClockwise();

    /// Quarter turns that only act on RGBA pictures.
    void rotateRgbaClockwise();
    void rotateRgbaCounterClockwise();

    TPixelFormat PixelFormat = RGBA;

protected:
    std::array<TLevel, MAX_MIPMAP> _Data;
    uint8 _MipMapCount = 1;
    bool _LoadGreyAsAlpha = true;
    uint32 _Width = 0;
    uint32 _Height = 0;

private:
    bool convertToRGBA();
    bool convertToLuminance();
    bool convertToAlpha();
    bool convertToAlphaLuminance();

    /// Replaces every pixel of an uncompressed picture by the bytes that `convert(pixel)` returns.
    template <class TConvert>
    bool convertLevels(TPixelFormat target, TConvert convert);

    bool decompressDXT1(bool alpha);
    bool decompressDXT3();
    bool decompressDXT5();
    bool decompress(TPixelFormat source);

    /// Becomes a one-level picture of these pixels.
    void adopt(uint32 width, uint32 height, TPixelFormat format, TLevel pixels);

    /// Replaces level 0, and rebuilds the mip maps if there were any.
    void replaceTopLevel(uint32 width, uint32 height, TLevel pixels);

    TPixelFormat greyFormat() const { return _LoadGreyAsAlpha ? Alpha : Luminance; }
    bool hasPlainPixels() const
    {
        return _Width > 0 && _Height > 0 && !isCompressed(PixelFormat) && PixelFormat <= DsDt;
    }
    void flip(bool vertical);
    void rotate(bool clockwise);
};

} // namespace KVMISC
