#include "level.h"
#include "library_call.h"
#include "reading.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/log/debug.h"

#include <png.h>

#include <array>
#include <utility>

namespace KVMISC
{

namespace
{

constexpr double ScreenGamma = 2.2;

/// No deflate stream is smaller than its content divided by this.
constexpr uint64 BestDeflateRatio = 1032;

void setPNGWarning(png_structp /*png*/, png_const_charp message)
{
    kvwarning("%s", message);
}

[[noreturn]] void setPNGError(png_structp png, png_const_charp message)
{
    setPNGWarning(png, message);
    static_cast<CLibraryCall *>(png_get_error_ptr(png))->abandon();
}

void transferPNGData(png_structp png, png_bytep data, size_t length)
{
    static_cast<CLibraryCall *>(png_get_io_ptr(png))->transfer(data, length);
}

/// The library's state for one picture, read or written according to the stream.
class CPngCodec : public CLibraryCall
{
public:
    using CLibraryCall::CLibraryCall;
    CPngCodec(const CPngCodec &) = delete;
    CPngCodec &operator=(const CPngCodec &) = delete;

    ~CPngCodec()
    {
        if (Stream.isReading())
            png_destroy_read_struct(&Png, &Info, nullptr);
        else
            png_destroy_write_struct(&Png, &Info);
    }

    /// Leaves null what could not be created.
    void create()
    {
        const auto createStruct = Stream.isReading() ? png_create_read_struct : png_create_write_struct;
        run(
            [&]
            {
                Png =
                    createStruct(PNG_LIBPNG_VER_STRING, static_cast<CLibraryCall *>(this), setPNGError, setPNGWarning);
                Info = png_create_info_struct(Png);
            });
    }

    png_structp Png = nullptr;
    png_infop Info = nullptr;
};

/// Asks for 8 bits a channel, and for RGBA unless the picture is grey.
void chooseTransforms(png_structp png, png_infop info)
{
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png);

    double fileGamma = 0;
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, ScreenGamma, fileGamma);
    if (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR)
        png_set_filler(png, 255, PNG_FILLER_AFTER);
}

void readPixels(CPngCodec &codec, CBitmap::TLevel &pixels)
{
    png_set_read_fn(codec.Png, static_cast<CLibraryCall *>(&codec), transferPNGData);
    png_set_sig_bytes(codec.Png, 4);
    png_read_info(codec.Png, codec.Info);

    const uint32 height = png_get_image_height(codec.Png, codec.Info);
    checkPixelCount(codec.Stream, png_get_image_width(codec.Png, codec.Info), height);
    codec.Stream.checkStreamSize(png_get_rowbytes(codec.Png, codec.Info) * height / BestDeflateRatio);

    chooseTransforms(codec.Png, codec.Info);
    const int passes = png_set_interlace_handling(codec.Png);
    png_read_update_info(codec.Png, codec.Info);
    if (png_get_channels(codec.Png, codec.Info) == 3)
        png_error(codec.Png, "unknown iColorType");

    const size_t rowBytes = png_get_rowbytes(codec.Png, codec.Info);
    pixels = allocateLevel(rowBytes * height);
    for (int pass = 0; pass < passes; ++pass)
        for (size_t row = 0; row < height; ++row)
            png_read_row(codec.Png, &pixels[row * rowBytes], nullptr);
    png_read_end(codec.Png, nullptr);
}

void writeHeader(CPngCodec &codec, const CBitmap &bitmap, uint32 channels)
{
    constexpr std::array<int, 4> colorTypes = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                               PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_write_fn(codec.Png, static_cast<CLibraryCall *>(&codec), transferPNGData, [](png_structp) {});
    png_set_IHDR(codec.Png, codec.Info, bitmap.getWidth(), bitmap.getHeight(), 8, colorTypes[channels - 1],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    // The library stores only those that the colour type has.
    const png_color_8 significantBits{8, 8, 8, 8, 8};
    png_set_sBIT(codec.Png, codec.Info, &significantBits);
    png_write_info(codec.Png, codec.Info);
}

/// A pixel of one byte is an opaque grey.
CRGBA colorOf(const uint8 *pixel, uint32 pixelBytes)
{
    if (pixelBytes == sizeof(CRGBA))
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    return {pixel[0], pixel[0], pixel[0], pixelBytes == 2 ? pixel[1] : uint8(255)};
}

void convertRow(const CBitmap &bitmap, size_t y, uint32 channels, uint8 *row)
{
    const uint32 pixelBytes = bytesPerPixel(bitmap.getPixelFormat());
    const size_t width = bitmap.getWidth();
    for (size_t x = 0; x < width; ++x)
    {
        const CRGBA color = colorOf(&bitmap.getPixels()[(y * width + x) * pixelBytes], pixelBytes);
        if (channels <= 2)
            *row++ = color.greyLevel();
        else
            for (const uint8 channel : {color.R, color.G, color.B})
                *row++ = channel;
        if (channels % 2 == 0)
            *row++ = color.A;
    }
}

} // namespace

uint8 CBitmap::readPNG(IStream &stream)
{
    if (!stream.isReading())
        return 0;

    CPngCodec codec(stream);
    codec.create();
    if (!codec.Info)
    {
        kvwarning("%s", codec.Png ? "failed to create the png info struct" : "failed to create the png read struct");
        return 0;
    }

    TLevel pixels;
    if (!codec.run([&] { readPixels(codec, pixels); }))
    {
        kvwarning("failed to setjump");
        return 0;
    }

    const uint8 channels = png_get_channels(codec.Png, codec.Info);
    const TPixelFormat grey = channels == 1 ? greyFormat() : AlphaLuminance;
    adopt(png_get_image_width(codec.Png, codec.Info), png_get_image_height(codec.Png, codec.Info),
          channels <= 2 ? grey : RGBA, std::move(pixels));
    return uint8(channels * 8);
}

bool CBitmap::writePNG(IStream &stream, uint32 depth) const
{
    if (depth == 0)
        depth = bitsPerPixel(PixelFormat);
    if (stream.isReading() || !hasPlainPixels() || depth % 8 != 0 || depth > 32)
        return false;

    CPngCodec codec(stream);
    codec.create();
    if (!codec.Info)
    {
        kvwarning("couldn't save PNG image.");
        return false;
    }

    const uint32 channels = depth / 8;
    TLevel row = allocateLevel(uint64(_Width) * channels);
    const bool written = codec.run(
        [&]
        {
            writeHeader(codec, *this, channels);
            for (uint32 y = 0; y < _Height; ++y)
            {
                convertRow(*this, y, channels, row.data());
                png_write_row(codec.Png, row.data());
            }
            png_write_end(codec.Png, codec.Info);
        });
    if (!written)
        kvwarning("couldn't set setjmp");
    return written;
}

} // namespace KVMISC
