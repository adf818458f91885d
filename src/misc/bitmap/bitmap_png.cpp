#include "level.h"
#include "library_call.h"
#include "reading.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/late_library.h"

#include <png.h>

#include <array>
#include <utility>

namespace KVMISC
{

namespace
{

/// The functions of libpng that pictures call, from the library loaded by the first PNG picture read or written.
struct CPngLibrary
{
    decltype(&::png_create_info_struct) CreateInfoStruct;
    decltype(&::png_create_read_struct) CreateReadStruct;
    decltype(&::png_create_write_struct) CreateWriteStruct;
    decltype(&::png_destroy_read_struct) DestroyReadStruct;
    decltype(&::png_destroy_write_struct) DestroyWriteStruct;
    decltype(&::png_error) Error;
    decltype(&::png_get_channels) GetChannels;
    decltype(&::png_get_color_type) GetColorType;
    decltype(&::png_get_error_ptr) GetErrorPtr;
    decltype(&::png_get_gAMA) GetGAMA;
    decltype(&::png_get_image_height) GetImageHeight;
    decltype(&::png_get_image_width) GetImageWidth;
    decltype(&::png_get_io_ptr) GetIoPtr;
    decltype(&::png_get_rowbytes) GetRowbytes;
    decltype(&::png_read_end) ReadEnd;
    decltype(&::png_read_info) ReadInfo;
    decltype(&::png_read_row) ReadRow;
    decltype(&::png_read_update_info) ReadUpdateInfo;
    decltype(&::png_set_IHDR) SetIHDR;
    decltype(&::png_set_expand) SetExpand;
    decltype(&::png_set_filler) SetFiller;
    decltype(&::png_set_gamma) SetGamma;
    decltype(&::png_set_interlace_handling) SetInterlaceHandling;
    decltype(&::png_set_packing) SetPacking;
    decltype(&::png_set_read_fn) SetReadFn;
    decltype(&::png_set_sBIT) SetSBIT;
    decltype(&::png_set_sig_bytes) SetSigBytes;
    decltype(&::png_set_strip_16) SetStrip16;
    decltype(&::png_set_write_fn) SetWriteFn;
    decltype(&::png_write_end) WriteEnd;
    decltype(&::png_write_info) WriteInfo;
    decltype(&::png_write_row) WriteRow;
};

const CPngLibrary &libpng()
{
    static const CPngLibrary functions = []
    {
        const CLateLibrary library(WYX_PNG_LIBRARY);
        CPngLibrary found{};
        library.find(found.CreateInfoStruct, "png_create_info_struct");
        library.find(found.CreateReadStruct, "png_create_read_struct");
        library.find(found.CreateWriteStruct, "png_create_write_struct");
        library.find(found.DestroyReadStruct, "png_destroy_read_struct");
        library.find(found.DestroyWriteStruct, "png_destroy_write_struct");
        library.find(found.Error, "png_error");
        library.find(found.GetChannels, "png_get_channels");
        library.find(found.GetColorType, "png_get_color_type");
        library.find(found.GetErrorPtr, "png_get_error_ptr");
        library.find(found.GetGAMA, "png_get_gAMA");
        library.find(found.GetImageHeight, "png_get_image_height");
        library.find(found.GetImageWidth, "png_get_image_width");
        library.find(found.GetIoPtr, "png_get_io_ptr");
        library.find(found.GetRowbytes, "png_get_rowbytes");
        library.find(found.ReadEnd, "png_read_end");
        library.find(found.ReadInfo, "png_read_info");
        library.find(found.ReadRow, "png_read_row");
        library.find(found.ReadUpdateInfo, "png_read_update_info");
        library.find(found.SetIHDR, "png_set_IHDR");
        library.find(found.SetExpand, "png_set_expand");
        library.find(found.SetFiller, "png_set_filler");
        library.find(found.SetGamma, "png_set_gamma");
        library.find(found.SetInterlaceHandling, "png_set_interlace_handling");
        library.find(found.SetPacking, "png_set_packing");
        library.find(found.SetReadFn, "png_set_read_fn");
        library.find(found.SetSBIT, "png_set_sBIT");
        library.find(found.SetSigBytes, "png_set_sig_bytes");
        library.find(found.SetStrip16, "png_set_strip_16");
        library.find(found.SetWriteFn, "png_set_write_fn");
        library.find(found.WriteEnd, "png_write_end");
        library.find(found.WriteInfo, "png_write_info");
        library.find(found.WriteRow, "png_write_row");
        return found;
    }();
    return functions;
}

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
    static_cast<CLibraryCall *>(libpng().GetErrorPtr(png))->abandon();
}

void transferPNGData(png_structp png, png_bytep data, size_t length)
{
    static_cast<CLibraryCall *>(libpng().GetIoPtr(png))->transfer(data, length);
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
        // Nothing was made, perhaps because the library could not be loaded.
        if (!Png)
            return;
        if (Stream.isReading())
            libpng().DestroyReadStruct(&Png, &Info, nullptr);
        else
            libpng().DestroyWriteStruct(&Png, &Info);
    }

    /// Leaves null what could not be created.
    void create()
    {
        const auto createStruct = Stream.isReading() ? libpng().CreateReadStruct : libpng().CreateWriteStruct;
        run(
            [&]
            {
                Png =
                    createStruct(PNG_LIBPNG_VER_STRING, static_cast<CLibraryCall *>(this), setPNGError, setPNGWarning);
                Info = libpng().CreateInfoStruct(Png);
            });
    }

    png_structp Png = nullptr;
    png_infop Info = nullptr;
};

/// Asks for 8 bits a channel, and for RGBA unless the picture is grey.
void chooseTransforms(png_structp png, png_infop info)
{
    libpng().SetStrip16(png);
    libpng().SetPacking(png);
    libpng().SetExpand(png);

    double fileGamma = 0;
    if (libpng().GetGAMA(png, info, &fileGamma))
        libpng().SetGamma(png, ScreenGamma, fileGamma);
    if (libpng().GetColorType(png, info) & PNG_COLOR_MASK_COLOR)
        libpng().SetFiller(png, 255, PNG_FILLER_AFTER);
}

void readPixels(CPngCodec &codec, CBitmap::TLevel &pixels)
{
    libpng().SetReadFn(codec.Png, static_cast<CLibraryCall *>(&codec), transferPNGData);
    libpng().SetSigBytes(codec.Png, 4);
    libpng().ReadInfo(codec.Png, codec.Info);

    const uint32 height = libpng().GetImageHeight(codec.Png, codec.Info);
    checkPixelCount(codec.Stream, libpng().GetImageWidth(codec.Png, codec.Info), height);
    codec.Stream.checkStreamSize(libpng().GetRowbytes(codec.Png, codec.Info) * height / BestDeflateRatio);

    chooseTransforms(codec.Png, codec.Info);
    const int passes = libpng().SetInterlaceHandling(codec.Png);
    libpng().ReadUpdateInfo(codec.Png, codec.Info);
    if (libpng().GetChannels(codec.Png, codec.Info) == 3)
        libpng().Error(codec.Png, "unknown iColorType");

    const size_t rowBytes = libpng().GetRowbytes(codec.Png, codec.Info);
    pixels = allocateLevel(rowBytes * height);
    for (int pass = 0; pass < passes; ++pass)
        for (size_t row = 0; row < height; ++row)
            libpng().ReadRow(codec.Png, &pixels[row * rowBytes], nullptr);
    libpng().ReadEnd(codec.Png, nullptr);
}

void writeHeader(CPngCodec &codec, const CBitmap &bitmap, uint32 channels)
{
    constexpr std::array<int, 4> colorTypes = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                               PNG_COLOR_TYPE_RGB_ALPHA};
    libpng().SetWriteFn(codec.Png, static_cast<CLibraryCall *>(&codec), transferPNGData, [](png_structp) {});
    libpng().SetIHDR(codec.Png, codec.Info, bitmap.getWidth(), bitmap.getHeight(), 8, colorTypes[channels - 1],
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    // The library stores only those that the colour type has.
    const png_color_8 significantBits{8, 8, 8, 8, 8};
    libpng().SetSBIT(codec.Png, codec.Info, &significantBits);
    libpng().WriteInfo(codec.Png, codec.Info);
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

    const uint8 channels = libpng().GetChannels(codec.Png, codec.Info);
    const TPixelFormat grey = channels == 1 ? greyFormat() : AlphaLuminance;
    adopt(libpng().GetImageWidth(codec.Png, codec.Info), libpng().GetImageHeight(codec.Png, codec.Info),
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
                libpng().WriteRow(codec.Png, row.data());
            }
            libpng().WriteEnd(codec.Png, codec.Info);
        });
    if (!written)
        kvwarning("couldn't set setjmp");
    return written;
}

} // namespace KVMISC
