/*
 * Converts pictures to and from the form in which a texture description stores them, and reads or
 * writes that description. The base picture is kept as the bytes of a compressed DDS file, a mask
 * as plain bytes with its size. Each serial function handles both directions, so the order of its
 * fields is the file format.
 */
#include "hls_bank_texture_info.h"

#include "3d/image_lib/dxtc_encoder.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/stream/mem_stream.h"

#include <algorithm>
#include <span>

using namespace KVMISC;

namespace
{

bool checkIsRGBA(const CBitmap &src)
{
    kvassertAs(src.getPixelFormat() == CBitmap::RGBA, "src.getPixelFormat()==CBitmap::RGBA");
    return src.getPixelFormat() == CBitmap::RGBA;
}

} // namespace

void CHLSBankTextureInfo::CDXTCBitmap::build(const CBitmap &src)
{
    // Any other pixel format leaves the earlier contents as they were, and the caller is not told.
    if (!checkIsRGBA(src))
        return;
    CMemStream stream;
    CDxtcEncoder::writeDds(src, true, CDxtcEncoder::DXT5, stream);
    Bytes.assign(stream.bytes().begin(), stream.bytes().end());
}

void CHLSBankTextureInfo::CDXTCBitmap::buildBitmap(CBitmap &bitmap) const
{
    // Clears what the caller's bitmap held, so that an old picture is not taken for the loaded
    // one.
    bitmap.reset(CBitmap::RGBA);
    CMemStream stream{std::span<const uint8>(Bytes)};
    bitmap.load(stream);
}

void CHLSBankTextureInfo::CDXTCBitmap::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Bytes);
}

void CHLSBankTextureInfo::CMaskBitmap::build(const CBitmap &src)
{
    if (!checkIsRGBA(src))
        return;
    Width = src.getWidth();
    Height = src.getHeight();
    Pixels.resize(src.getSize());
    std::ranges::transform(src.getColors(), Pixels.begin(), &CRGBA::R);
}

void CHLSBankTextureInfo::CMaskBitmap::buildBitmap(CBitmap &bitmap) const
{
    bitmap.resize(Width, Height, CBitmap::RGBA);
    const std::span<CRGBA> colors = bitmap.getColors();
    // The fields are public and may disagree, so the loop stops at the shorter of the two.
    for (size_t pixel = 0; pixel < std::min(colors.size(), Pixels.size()); ++pixel)
        colors[pixel] = CRGBA(Pixels[pixel], Pixels[pixel], Pixels[pixel], Pixels[pixel]);
}

void CHLSBankTextureInfo::CMaskBitmap::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Width, Height, Pixels);
    // The product is taken in 64 bits: in 32 bits a mask of 65536 by 65536 would wrap to 0 and
    // pass with no pixels at all.
    if (stream.isReading())
        stream.checkData(Pixels.size() == uint64(Width) * Height, "a mask does not have one byte for each pixel");
}

void CHLSBankTextureInfo::CShift::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Hue, Lightness, Saturation);
}

void CHLSBankTextureInfo::CInstance::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Name, Shifts);
}

void CHLSBankTextureInfo::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Flag, Base, Masks, Instances);
}
