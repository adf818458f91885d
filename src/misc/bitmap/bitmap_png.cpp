/*
 * Reads and writes PNG pictures through a libpng that is loaded on first use. A `CPngCodec` owns
 * the library's structures for one picture and runs the library calls inside `run`; the error
 * callback abandons that run, which then reports false. Reading sets up transforms so that rows
 * come out as grey, grey with alpha, or RGBA, and the bitmap adopts them only after the whole
 * picture has been read. Writing converts one row at a time to the requested number of channels.
 */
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
struct CPngLibrary : CLateLibrary
{
    CPngLibrary() : CLateLibrary(WYX_PNG_LIBRARY) {}

    KV_LATE_FUNCTION(CreateInfoStruct, png_create_info_struct);
    KV_LATE_FUNCTION(CreateReadStruct, png_create_read_struct);
    KV_LATE_FUNCTION(CreateWriteStruct, png_create_write_struct);
    KV_LATE_FUNCTION(DestroyReadStruct, png_destroy_read_struct);
    KV_LATE_FUNCTION(DestroyWriteStruct, png_destroy_write_struct);
    KV_LATE_FUNCTION(Error, png_error);
    KV_LATE_FUNCTION(GetChannels, png_get_channels);
    KV_LATE_FUNCTION(GetColorType, png_get_color_type);
    KV_LATE_FUNCTION(GetErrorPtr, png_get_error_ptr);
    KV_LATE_FUNCTION(GetGAMA, png_get_gAMA);
    KV_LATE_FUNCTION(GetImageHeight, png_get_image_height);
    KV_LATE_FUNCTION(GetImageWidth, png_get_image_width);
    KV_LATE_FUNCTION(GetIoPtr, png_get_io_ptr);
    KV_LATE_FUNCTION(GetRowbytes, png_get_rowbytes);
    KV_LATE_FUNCTION(ReadEnd, png_read_end);
    KV_LATE_FUNCTION(ReadInfo, png_read_info);
    KV_LATE_FUNCTION(ReadRow, png_read_row);
    KV_LATE_FUNCTION(ReadUpdateInfo, png_read_update_info);
    KV_LATE_FUNCTION(SetIHDR, png_set_IHDR);
    KV_LATE_FUNCTION(SetExpand, png_set_expand);
    KV_LATE_FUNCTION(SetFiller, png_set_filler);
    KV_LATE_FUNCTION(SetGamma, png_set_gamma);
    KV_LATE_FUNCTION(SetInterlaceHandling, png_set_interlace_handling);
    KV_LATE_FUNCTION(SetPacking, png_set_packing);
    KV_LATE_FUNCTION(SetReadFn, png_set_read_fn);
    KV_LATE_FUNCTION(SetSBIT, png_set_sBIT);
    KV_LATE_FUNCTION(SetSigBytes, png_set_sig_bytes);
    KV_LATE_FUNCTION(SetStrip16, png_set_strip_16);
    KV_LATE_FUNCTION(SetWriteFn, png_set_write_fn);
    KV_LATE_FUNCTION(WriteEnd, png_write_end);
    KV_LATE_FUNCTION(WriteInfo, png_write_info);
    KV_LATE_FUNCTION(WriteRow, png_write_row);
};

// The static is built by the first call and shared by later ones. Should its constructor throw,
// the next call tries again.
const CPngLibrary &libpng()
{
    static const CPngLibrary functions;
    return functions;
}

// Used only for files that state their own gamma. A file gamma of 0.45455 multiplied by this is
// about 1, for which libpng leaves the samples alone.
constexpr double ScreenGamma = 2.2;

/// No deflate stream is smaller than its content divided by this.
constexpr uint64 BestDeflateRatio = 1032;

void setPNGWarning(png_structp /*png*/, png_const_charp message)
{
    kvwarning("%s", message);
}

// libpng requires that an error handler does not return. The error pointer is the codec that
// `create` passed in, so `abandon` leaves the `run` of the picture concerned.
[[noreturn]] void setPNGError(png_structp png, png_const_charp message)
{
    setPNGWarning(png, message);
    static_cast<CLibraryCall *>(libpng().GetErrorPtr(png))->abandon();
}

// Serves as both the read and the write callback. The pointer is the one given to `SetReadFn` or
// `SetWriteFn`.
void transferPNGData(png_structp png, png_bytep data, size_t length)
{
    static_cast<CLibraryCall *>(libpng().GetIoPtr(png))->transfer(data, length);
}

/// The library's state for one picture, read or written according to the stream.
class CPngCodec : public CLibraryCall
{
public:
    using CLibraryCall::CLibraryCall;
    // The destructor frees `Png` and `Info`, so a copy would free them twice.
    CPngCodec(const CPngCodec &) = delete;
    CPngCodec &operator=(const CPngCodec &) = delete;

    ~CPngCodec()
    {
        // Nothing was made, perhaps because the library could not be loaded.
        if (!Png)
            return;
        // Must make the same choice as `create`, because read and write structures have different
        // destroy functions. `Info` may still be null here, which both functions accept.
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
                // libpng compares this version string with its own and returns null if they are
                // incompatible, which matters for a library loaded at run time. The cast fixes the
                // exact pointer type that the callbacks recover from `void *`.
                Png =
                    createStruct(PNG_LIBPNG_VER_STRING, static_cast<CLibraryCall *>(this), setPNGError, setPNGWarning);
                // Given a null `Png` this returns null as well, so callers need to test only
                // `Info`.
                Info = libpng().CreateInfoStruct(Png);
            });
    }

    png_structp Png = nullptr;
    png_infop Info = nullptr;
};

/// Asks for 8 bits a channel, and for RGBA unless the picture is grey.
void chooseTransforms(png_structp png, png_infop info)
{
    // 16-bit samples are cut to 8, samples of 1, 2 or 4 bits get a byte each, and expansion turns
    // palettes into RGB and transparency entries into an alpha channel.
    libpng().SetStrip16(png);
    libpng().SetPacking(png);
    libpng().SetExpand(png);

    double fileGamma = 0;
    if (libpng().GetGAMA(png, info, &fileGamma))
        libpng().SetGamma(png, ScreenGamma, fileGamma);
    // The colour bit is also set for palette pictures. The filler adds an opaque fourth byte to
    // RGB pixels; those that already have alpha keep it.
    if (libpng().GetColorType(png, info) & PNG_COLOR_MASK_COLOR)
        libpng().SetFiller(png, 255, PNG_FILLER_AFTER);
}

// Runs inside `CPngCodec::run`. `pixels` belongs to the caller, outside that run, so its memory is
// still released if an error abandons the work halfway.
void readPixels(CPngCodec &codec, CBitmap::TLevel &pixels)
{
    libpng().SetReadFn(codec.Png, static_cast<CLibraryCall *>(&codec), transferPNGData);
    // The first four signature bytes were consumed before `readPNG`, so libpng must expect just
    // the other four.
    libpng().SetSigBytes(codec.Png, 4);
    libpng().ReadInfo(codec.Png, codec.Info);

    const uint32 height = libpng().GetImageHeight(codec.Png, codec.Info);
    checkPixelCount(codec.Stream, libpng().GetImageWidth(codec.Png, codec.Info), height);
    // Asked before the transforms, while the row size is still that of the stored data. A 1024 by
    // 1024 picture with 4 bytes a pixel needs at least 4194304 / 1032 = 4064 bytes of stream. Both
    // checks precede the allocation, whose size comes from the header alone.
    codec.Stream.checkStreamSize(libpng().GetRowbytes(codec.Png, codec.Info) * height / BestDeflateRatio);

    chooseTransforms(codec.Png, codec.Info);
    // Has to be called before `ReadUpdateInfo`. It gives 7 passes for an interlaced picture and 1
    // otherwise.
    const int passes = libpng().SetInterlaceHandling(codec.Png);
    libpng().ReadUpdateInfo(codec.Png, codec.Info);
    // `readPNG` maps 1, 2 and 4 channels to pixel formats and has none for 3. This call ends in
    // `setPNGError` and does not return.
    if (libpng().GetChannels(codec.Png, codec.Info) == 3)
        libpng().Error(codec.Png, "unknown iColorType");

    // Asked again because the transforms may have changed the row size.
    const size_t rowBytes = libpng().GetRowbytes(codec.Png, codec.Info);
    pixels = allocateLevel(rowBytes * height);
    // Each pass visits all rows and fills in more of their pixels, so the buffer must keep its
    // content between passes.
    for (int pass = 0; pass < passes; ++pass)
        for (size_t row = 0; row < height; ++row)
            libpng().ReadRow(codec.Png, &pixels[row * rowBytes], nullptr);
    libpng().ReadEnd(codec.Png, nullptr);
}

void writeHeader(CPngCodec &codec, const CBitmap &bitmap, uint32 channels)
{
    // Indexed by the channel count less one, which `writePNG` keeps between 1 and 4.
    constexpr std::array<int, 4> colorTypes = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                               PNG_COLOR_TYPE_RGB_ALPHA};
    // The empty function replaces libpng's default flush, which would treat the codec pointer as a
    // C `FILE`.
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

// Writes `width * channels` bytes to `row`. One or two channels start with a grey level, three or
// four with R, G and B; an even count adds alpha. A one-byte pixel of value 90 becomes 90, 90, 90,
// 255 with four channels.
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

    // Counted after the transforms, so the returned depth is that of the pixels in memory: a
    // 24-bit RGB file gives 32.
    const uint8 channels = libpng().GetChannels(codec.Png, codec.Info);
    const TPixelFormat grey = channels == 1 ? greyFormat() : AlphaLuminance;
    adopt(libpng().GetImageWidth(codec.Png, codec.Info), libpng().GetImageHeight(codec.Png, codec.Info),
          channels <= 2 ? grey : RGBA, std::move(pixels));
    return uint8(channels * 8);
}

bool CBitmap::writePNG(IStream &stream, uint32 depth) const
{
    // Zero asks for the bitmap's own depth.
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
    // One buffer serves all rows, since libpng has finished with a row when `WriteRow` returns. It
    // is allocated outside `run` so that an abandoned write still releases it.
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
