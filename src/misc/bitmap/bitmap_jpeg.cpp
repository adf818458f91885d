/*
 * Reads and writes JPEG pictures with libjpeg, joined to the stream by callbacks that pass data
 * through one fixed buffer. `CJpegCall` holds what both directions share, and the callbacks find
 * it again through `client_data`. Errors inside the library end in `fail`, which does not come
 * back, so reading and writing have to take place inside `run`. The reader and writer live outside
 * it, and their destructors release the codec however the call ended. A read picture is handed to
 * the bitmap only once it is complete.
 */
#include "level.h"
#include "library_call.h"
#include "reading.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/late_library.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include <jpeglib.h>

#include <jerror.h>

namespace KVMISC
{

namespace
{

/// The functions of libjpeg that pictures call, from the library loaded by the first JPEG picture read or written.
struct CJpegLibrary : CLateLibrary
{
    CJpegLibrary() : CLateLibrary(WYX_JPEG_LIBRARY) {}

    KV_LATE_FUNCTION(CreateCompress, jpeg_CreateCompress);
    KV_LATE_FUNCTION(CreateDecompress, jpeg_CreateDecompress);
    KV_LATE_FUNCTION(DestroyCompress, jpeg_destroy_compress);
    KV_LATE_FUNCTION(DestroyDecompress, jpeg_destroy_decompress);
    KV_LATE_FUNCTION(FinishCompress, jpeg_finish_compress);
    KV_LATE_FUNCTION(FinishDecompress, jpeg_finish_decompress);
    KV_LATE_FUNCTION(ReadHeader, jpeg_read_header);
    KV_LATE_FUNCTION(ReadScanlines, jpeg_read_scanlines);
    KV_LATE_FUNCTION(ResyncToRestart, jpeg_resync_to_restart);
    KV_LATE_FUNCTION(SetDefaults, jpeg_set_defaults);
    KV_LATE_FUNCTION(SetQuality, jpeg_set_quality);
    KV_LATE_FUNCTION(StartCompress, jpeg_start_compress);
    KV_LATE_FUNCTION(StartDecompress, jpeg_start_decompress);
    KV_LATE_FUNCTION(StdError, jpeg_std_error);
    KV_LATE_FUNCTION(WriteScanlines, jpeg_write_scanlines);
};

const CJpegLibrary &libjpeg()
{
    // Built on the first pass through here, and only once even if several threads arrive together.
    static const CJpegLibrary functions;
    return functions;
}

/// Huffman coding spends at least one bit on each block of 8 x 8 pixels.
constexpr uint64 MostPixelsPerByte = 8 * 64;

/// Arithmetic coding can spend almost nothing on a block like the one before it, so that a few bytes could claim a
/// picture of gigabytes; data squeezed further than this is refused.
constexpr uint64 MostArithmeticPixelsPerByte = 8192;

/// What the callbacks find behind the library's `client_data`.
struct CJpegCall : CLibraryCall
{
    explicit CJpegCall(IStream &stream);
    // The codec keeps pointers to this object and to `Errors`, which a copy would not take over.
    CJpegCall(const CJpegCall &) = delete;
    CJpegCall &operator=(const CJpegCall &) = delete;

    template <class TCodec>
    static CJpegCall &of(TCodec *codec)
    {
        // The cast is exact because `attach` stores the pointer as a `CJpegCall`, not as the
        // derived reader or writer.
        return *static_cast<CJpegCall *>(codec->client_data);
    }

    // Has to come before the codec is created, since creation can already report an error. libjpeg
    // keeps these two fields when it clears the rest of the structure.
    template <class TCodec>
    void attach(TCodec &codec)
    {
        codec.err = &Errors;
        codec.client_data = this;
    }

    [[noreturn]] void fail()
    {
        kvwarning("error while processing JPEG image");
        abandon();
    }

    jpeg_error_mgr Errors{};
    void (*DefaultEmitMessage)(j_common_ptr, int) = nullptr;
    // Holds input while reading and output while writing.
    std::array<uint8, 4096> Buffer{};
    // Input not yet fetched from the stream; `readJPG` sets it before the reader runs.
    sint64 BytesLeft = 0;
};

/// The library takes damaged pixel data for a mere warning, and makes the rest of the picture up.
void emitMessage(j_common_ptr codec, int level)
{
    CJpegCall::of(codec).DefaultEmitMessage(codec, level);
    const int code = codec->err->msg_code;
    // These three stand for data that ends early, a bad Huffman code and a missing restart marker.
    // Other warnings pass with the default handling.
    if (code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC)
        CJpegCall::of(codec).fail();
}

CJpegCall::CJpegCall(IStream &stream) : CLibraryCall(stream)
{
    // Fills the whole structure with defaults, so the replacements have to follow it. The default
    // `error_exit` would end the process.
    libjpeg().StdError(&Errors);
    Errors.error_exit = [](j_common_ptr codec) { of(codec).fail(); };
    DefaultEmitMessage = std::exchange(Errors.emit_message, emitMessage);
}

/// False when no byte is left, or the stream fails.
bool readChunk(CJpegCall &call, jpeg_source_mgr &source)
{
    source.next_input_byte = call.Buffer.data();
    // With 5000 bytes left, the calls fetch 4096, then 904, then none.
    source.bytes_in_buffer = std::min(size_t(call.BytesLeft), call.Buffer.size());
    call.BytesLeft -= sint64(source.bytes_in_buffer);
    try
    {
        call.Stream.serialArray(call.Buffer.data(), source.bytes_in_buffer);
        return source.bytes_in_buffer > 0;
    }
    catch (...)
    {
        // An exception must not pass through the C frames of the library. `bytes_in_buffer` stays
        // above 0 here, which lets the caller tell a failing stream from a plain end of data.
        return false;
    }
}

boolean jpgDecompressFill(j_decompress_ptr codec)
{
    CJpegCall &call = CJpegCall::of(codec);
    if (!readChunk(call, *codec->src))
    {
        if (codec->src->bytes_in_buffer > 0)
            kvwarning("error while reading JPEG image");
        // Ending here keeps the library from waiting for more input or filling up the picture
        // after the data has run out.
        call.fail();
    }
    return TRUE;
}

void jpgDecompressSkip(j_decompress_ptr codec, long count)
{
    jpeg_source_mgr &source = *codec->src;
    size_t left = count > 0 ? size_t(count) : 0;
    // Skipping 5000 bytes with 1000 in the buffer leaves 4000; after a refill of 4096 the reader
    // stands 96 bytes before the buffer's end. The loop also ends when data runs out, as the
    // refill then does not return.
    while (left > source.bytes_in_buffer)
    {
        left -= source.bytes_in_buffer;
        jpgDecompressFill(codec);
    }
    source.next_input_byte += left;
    source.bytes_in_buffer -= left;
}

void jpgCompressInit(j_compress_ptr codec)
{
    codec->dest->next_output_byte = CJpegCall::of(codec).Buffer.data();
    codec->dest->free_in_buffer = CJpegCall::of(codec).Buffer.size();
}

boolean jpgCompressEmpty(j_compress_ptr codec)
{
    CJpegCall &call = CJpegCall::of(codec);
    // libjpeg expects the whole buffer to be written here, whatever `free_in_buffer` says at this
    // moment.
    call.transfer(call.Buffer.data(), call.Buffer.size());
    jpgCompressInit(codec);
    return TRUE;
}

void jpgCompressTerm(j_compress_ptr codec)
{
    CJpegCall &call = CJpegCall::of(codec);
    // Only the used part goes out: with 1000 bytes free, the first 3096.
    call.transfer(call.Buffer.data(), call.Buffer.size() - codec->dest->free_in_buffer);
}

/// Logs `failure` unless the step went well.
bool succeeded(bool result, const char *failure)
{
    if (!result)
        kvwarning("%s", failure);
    return result;
}

class CJpegReader : public CJpegCall
{
public:
    using CJpegCall::CJpegCall;
    // Does no harm if the codec was never created, because libjpeg skips a structure whose memory
    // manager is still null.
    ~CJpegReader() { libjpeg().DestroyDecompress(&Codec); }

    // Means something only after the header has been read.
    bool isGrey() const { return Codec.jpeg_color_space == JCS_GRAYSCALE; }

    /// To be called inside `run`.
    bool read()
    {
        attach(Codec);
        libjpeg().CreateDecompress(&Codec, JPEG_LIB_VERSION, sizeof(Codec));
        // Set after creation, which clears the structure.
        Codec.src = &_Source;
        if (!succeeded(libjpeg().ReadHeader(&Codec, TRUE) == JPEG_HEADER_OK, "failed to read header"))
            return false;

        // Both checks have to precede `readRows`, which allocates from the sizes the header
        // claims. With Huffman coding, 1024 x 1024 pixels call for 2048 bytes.
        checkPixelCount(Stream, Codec.image_width, Codec.image_height);
        Stream.checkStreamSize(uint64(Codec.image_width) * Codec.image_height /
                               (Codec.arith_code ? MostArithmeticPixelsPerByte : MostPixelsPerByte));

        // Goes between header and start: reading the header sets a default, and starting fixes the
        // output layout.
        Codec.out_color_space = isGrey() ? JCS_GRAYSCALE : JCS_RGB;
        return succeeded(libjpeg().StartDecompress(&Codec), "failed to start decompressing") && readRows() &&
               succeeded(libjpeg().FinishDecompress(&Codec), "failed to finish decompressing");
    }

    jpeg_decompress_struct Codec{};
    CBitmap::TLevel Pixels;

private:
    bool readRows()
    {
        const size_t width = Codec.output_width;
        Pixels = allocateLevel(width * Codec.output_height * (isGrey() ? 1 : sizeof(CRGBA)));
        // A member like `Pixels`, so that it is freed with the reader even when `fail` leaves a
        // row unfinished.
        _Row = allocateLevel(width * size_t(Codec.output_components));
        for (size_t y = 0; y < Codec.output_height; ++y)
        {
            // Grey rows are decoded straight into place. Colour rows come as 3 bytes per pixel and
            // are widened from `_Row`.
            JSAMPROW row = isGrey() ? &Pixels[y * width] : _Row.data();
            if (!succeeded(libjpeg().ReadScanlines(&Codec, &row, 1) == 1, "failed to read scanline"))
                return false;
            if (!isGrey())
                for (size_t x = 0; x < width; ++x)
                    asColors(Pixels)[y * width + x] = CRGBA(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        }
        return true;
    }

    // Starts with an empty buffer, so that the library asks for the first chunk by itself.
    jpeg_source_mgr _Source{nullptr,
                            0,
                            [](j_decompress_ptr) {},
                            jpgDecompressFill,
                            jpgDecompressSkip,
                            libjpeg().ResyncToRestart,
                            [](j_decompress_ptr) {}};
    CBitmap::TLevel _Row;
};

class CJpegWriter : public CJpegCall
{
public:
    using CJpegCall::CJpegCall;
    ~CJpegWriter() { libjpeg().DestroyCompress(&_Codec); }

    /// To be called inside `run`.
    bool write(const CBitmap &bitmap, uint8 quality)
    {
        attach(_Codec);
        libjpeg().CreateCompress(&_Codec, JPEG_LIB_VERSION, sizeof(_Codec));
        const bool color = bitmap.getPixelFormat() == CBitmap::RGBA;
        _Codec.dest = &_Destination;
        _Codec.image_width = bitmap.getWidth();
        _Codec.image_height = bitmap.getHeight();
        // The alpha of RGBA is not written, and one-byte formats go out as grey, be they luminance
        // or alpha.
        _Codec.input_components = color ? 3 : 1;
        _Codec.in_color_space = color ? JCS_RGB : JCS_GRAYSCALE;
        // The defaults depend on the colour space set above and include a quality, so `SetQuality`
        // has to come afterwards.
        libjpeg().SetDefaults(&_Codec);
        libjpeg().SetQuality(&_Codec, quality, TRUE);

        libjpeg().StartCompress(&_Codec, TRUE);
        if (!writeRows(bitmap))
            return false;
        libjpeg().FinishCompress(&_Codec);
        return true;
    }

private:
    bool writeRows(const CBitmap &bitmap)
    {
        const auto components = size_t(_Codec.input_components);
        const uint8 *pixel = bitmap.getPixels().data();
        _Row = allocateLevel(_Codec.image_width * components);
        for (uint32 y = 0; y < _Codec.image_height; ++y)
        {
            JSAMPROW row = _Row.data();
            // `pixel` runs on from row to row, stepping 4 bytes for RGBA while 3 are copied.
            for (size_t x = 0; x < _Codec.image_width; ++x, pixel += bytesPerPixel(bitmap.getPixelFormat()))
                std::copy_n(pixel, components, row + x * components);
            if (!succeeded(libjpeg().WriteScanlines(&_Codec, &row, 1) == 1, "failed to write scanline"))
                return false;
        }
        return true;
    }

    jpeg_compress_struct _Codec{};
    jpeg_destination_mgr _Destination{nullptr, 0, jpgCompressInit, jpgCompressEmpty, jpgCompressTerm};
    CBitmap::TLevel _Row;
};

} // namespace

// Returns the bits per pixel of the file, or 0 on failure. The picture is read from the start of
// the stream, wherever its position was before.
uint8 CBitmap::readJPG(IStream &stream)
{
    if (!stream.isReading() || !succeeded(stream.seek(0, IStream::End), "can't get JPEG stream size"))
        return 0;

    CJpegReader reader(stream);
    reader.BytesLeft = stream.getPosition();
    rewindStream(stream);

    bool whole = false;
    // `run` tells whether the library got through without an error, and `whole` whether each step
    // of `read` succeeded; both are needed.
    if (!succeeded(reader.run([&] { whole = reader.read(); }), "failed to setjump") || !whole)
        return 0;

    adopt(reader.Codec.output_width, reader.Codec.output_height, reader.isGrey() ? greyFormat() : RGBA,
          std::move(reader.Pixels));
    return reader.isGrey() ? 8 : 24;
}

// On failure, part of the file may already have reached the stream, since full buffers are written
// as they come.
bool CBitmap::writeJPG(IStream &stream, uint8 quality) const
{
    if (stream.isReading() || !hasPlainPixels())
        return false;

    CJpegWriter writer(stream);
    bool whole = false;
    return succeeded(writer.run([&] { whole = writer.write(*this, quality); }), "failed to setjump") && whole;
}

} // namespace KVMISC
