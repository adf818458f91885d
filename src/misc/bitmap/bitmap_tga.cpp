/*
 * Reads and writes TGA pictures, plain or run-length packed on reading and plain on writing.
 * `readTGA` parses the header, skips what lies before the pixels, and has `readPixels` pull stored
 * rows from a `CRowReader` and place them top row first, with true colour decoded to RGBA.
 * `writeTGA` does the reverse row by row. Sizes in the header are checked against the stream
 * before memory is allocated for them.
 */
#include "level.h"
#include "little_endian.h"
#include "reading.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/bitmap/tga_header.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace KVMISC
{

namespace
{

constexpr uint32 MaxPacketPixels = 128;

/// Hands out the stored pixels row by row. A run-length packet may span rows; what it holds past the last is dropped.
class CRowReader
{
public:
    CRowReader(IStream &stream, bool runLength, uint32 pixelBytes)
        : _Stream(stream), _RunLength(runLength), _PixelBytes(pixelBytes)
    {
    }

    /// The fewest bytes that can hold so many pixels.
    uint64 leastBytesFor(uint64 pixels) const
    {
        // A run packet holds 128 pixels in one head byte and one pixel, so 1024 pixels of 3 bytes
        // may take just 8 * 4 = 32 bytes. A remainder below 128 pixels is not counted, which keeps
        // this a lower bound.
        return _RunLength ? pixels / MaxPacketPixels * (1 + _PixelBytes) : pixels * _PixelBytes;
    }

    void read(std::span<uint8> row)
    {
        if (!_RunLength)
            return _Stream.serialArray(row.data(), row.size());

        // What a row leaves of a packet stays in `_Pending` for the next call.
        while (!row.empty())
        {
            if (_Pending.empty())
                readPacket();
            const size_t count = std::min(row.size(), _Pending.size());
            std::copy_n(_Pending.begin(), count, row.begin());
            row = row.subspan(count);
            _Pending = _Pending.subspan(count);
        }
    }

private:
    void readPacket()
    {
        // The low seven bits hold the pixel count less one, and the top bit marks a run. A head of
        // 130 means one stored pixel repeated 3 times; a head of 2 means 3 separate pixels.
        const auto head = _Stream.read<uint8>();
        const uint32 bytes = (head % MaxPacketPixels + 1) * _PixelBytes;
        const uint32 storedBytes = head >= MaxPacketPixels ? _PixelBytes : bytes;
        _Stream.serialBuffer(_Packet.data(), storedBytes);
        // Copies from one pixel back, so the stored pixel spreads forward through the packet.
        // Separate pixels skip this loop.
        for (uint32 byte = storedBytes; byte < bytes; ++byte)
            _Packet[byte] = _Packet[byte - _PixelBytes];
        _Pending = std::span(_Packet).first(bytes);
    }

    IStream &_Stream;
    bool _RunLength;
    uint32 _PixelBytes;
    std::array<uint8, MaxPacketPixels * sizeof(CRGBA)> _Packet{};
    // Points into `_Packet`, which may therefore be refilled only once this is empty.
    std::span<const uint8> _Pending;
};

CRGBA decodePixel(const uint8 *stored, uint32 pixelBytes)
{
    // TGA stores blue first.
    if (pixelBytes > 2)
        return {stored[2], stored[1], stored[0], pixelBytes == 4 ? stored[3] : uint8(255)};

    const uint64 packed = loadLittleEndian(stored, 2);
    // Repeats the upper bits of a 5-bit channel in the lower ones, so that 31 becomes 255 rather
    // than 248, and 16 becomes 132.
    const auto widen = [](uint64 bits) { return uint8((bits & 31) << 3 | (bits & 31) >> 2); };
    return {widen(packed >> 10), widen(packed >> 5), widen(packed)};
}

void encodePixel(CRGBA color, uint8 *stored, uint32 pixelBytes)
{
    // One byte keeps red alone.
    if (pixelBytes == 1)
        *stored = color.R;
    else if (pixelBytes == 2)
        storeLittleEndian(stored, 2, (color.R >> 3) << 10 | (color.G >> 3) << 5 | color.B >> 3);
    else
        std::copy_n(std::array{color.B, color.G, color.R, color.A}.begin(), pixelBytes, stored);
}

void skipToPixels(IStream &stream, const CTgaHeader &header)
{
    skipBytes(stream, header.IdentificationLength);
    if (header.ColorMapType != 0)
    {
        kvinfo("readTga : color-map not supported");
        // Entries take whole bytes, so 15 bits count as 2. The map is passed over to reach the
        // pixels, not applied.
        skipBytes(stream, header.ColorMapLength * ((header.ColorMapEntryBits + 7U) / 8));
    }
}

/// Grey pixels stay as they are stored; true-colour ones become RGBA.
CBitmap::TLevel readPixels(IStream &stream, const CTgaHeader &header, uint32 pixelBytes, bool keepBytes)
{
    const size_t width = header.Width;
    const size_t height = header.Height;
    CRowReader reader(stream, header.isRunLength(), pixelBytes);
    checkPixelCount(stream, header.Width, header.Height);
    stream.checkStreamSize(reader.leastBytesFor(width * height));

    CBitmap::TLevel level = allocateLevel(width * height * (keepBytes ? pixelBytes : sizeof(CRGBA)));
    CBitmap::TLevel stored = allocateLevel(width * pixelBytes);
    for (size_t row = 0; row < height; ++row)
    {
        reader.read(stored);
        // Without the flag the file starts with the bottom row: of 4 rows, stored row 0 goes to
        // row 3.
        const size_t first = (header.Descriptor & CTgaHeader::TopRowFirst ? row : height - 1 - row) * width;
        if (keepBytes)
            std::ranges::copy(stored, level.data() + first * pixelBytes);
        else
            for (size_t x = 0; x < width; ++x)
                asColors(level)[first + x] = decodePixel(&stored[x * pixelBytes], pixelBytes);
    }
    return level;
}

} // namespace

void CTgaHeader::serial(IStream &stream)
{
    stream.serial(IdentificationLength, ColorMapType, ImageType);
    // The type is tested before the remaining fields are read, as a stream that is no TGA may also
    // arrive here. Callers must check the type before using those fields.
    if (!hasKnownType())
        return;
    stream.serial(ColorMapFirstEntry, ColorMapLength, ColorMapEntryBits);
    stream.serial(XOrigin, YOrigin, Width, Height, Depth, Descriptor);
}

uint8 CBitmap::readTGA(IStream &stream)
{
    if (!stream.isReading())
        return 0;

    // `load` has already consumed four bytes of the header.
    rewindStream(stream);
    const auto header = stream.read<CTgaHeader>();
    if (!header.isSupported())
        return 0;
    skipToPixels(stream, header);

    // A true-colour picture of 8 bits is taken for grey, there being no colour in one byte.
    const bool grey = header.isGrey() || header.Depth == 8;
    const uint32 pixelBytes = header.Depth / 8U;
    const TPixelFormat format = !grey ? RGBA : pixelBytes == 1 ? greyFormat() : AlphaLuminance;
    // The pixels are read before `adopt` is entered, so an exception while reading leaves the
    // bitmap as it was.
    adopt(header.Width, header.Height, format, readPixels(stream, header, pixelBytes, grey));
    // This is the depth in the file: 24 for a picture that is now held as 32-bit RGBA.
    return header.Depth;
}

bool CBitmap::writeTGA(IStream &stream, uint32 depth, bool topLeftFlag) const
{
    if (depth == 0)
        depth = bitsPerPixel(PixelFormat);

    const bool grey = PixelFormat == Luminance || PixelFormat == Alpha;
    // Grey pictures are stored as they are. RGBA can be reduced to 8, 16 or 24 bits; in the 8-bit
    // case `readTGA` takes the result for grey. The header has 16 bits for each side, hence the
    // size limit below.
    const bool canStore = grey ? depth == 8 : PixelFormat == RGBA && depth % 8 == 0 && depth <= 32;
    if (stream.isReading() || !canStore || std::max(_Width, _Height) > std::numeric_limits<uint16>::max())
        return false;

    stream.write(CTgaHeader{.ImageType = grey ? CTgaHeader::Grey : CTgaHeader::TrueColor,
                            .Width = uint16(_Width),
                            .Height = uint16(_Height),
                            .Depth = uint8(depth),
                            .Descriptor = topLeftFlag ? CTgaHeader::TopRowFirst : uint8(0)});

    const uint32 pixelBytes = depth / 8;
    TLevel stored = allocateLevel(uint64(_Width) * pixelBytes);
    // Rows leave bottom first, the order that `readPixels` expects when the descriptor is 0. The
    // test comes before the decrement, so the unsigned counter runs down to row 0 and an empty
    // picture writes no rows.
    for (size_t row = _Height; row-- > 0;)
    {
        if (grey)
            std::copy_n(_Data[0].data() + row * _Width, _Width, stored.data());
        else
            for (size_t x = 0; x < _Width; ++x)
                encodePixel(asColors(_Data[0])[row * _Width + x], &stored[x * pixelBytes], pixelBytes);
        stream.serialArray(stored.data(), stored.size());
    }
    return true;
}

} // namespace KVMISC
