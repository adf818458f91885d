/*
 * Chooses a picture reader by the first four bytes of a stream, or finds just the picture's width
 * and height. `load` passes the stream on with those four bytes consumed, so a reader either
 * continues from there or rewinds. TGA has no leading magic and therefore takes whatever the other
 * cases leave. `loadSize` walks PNG chunks or JPEG segments up to the dimensions without decoding
 * pixels, then rewinds unless the TGA header was turned down.
 */
#include "reading.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/bitmap/dds_header.h"
#include "wyx/misc/bitmap/tga_header.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/log/debug.h"

namespace KVMISC
{

namespace
{

constexpr uint32 PngMagic = fourLetters("\x89PNG");
// The PNG signature has eight bytes. `loadSize` consumes this second half itself, while `readPNG`
// leaves it to libpng.
constexpr uint32 PngSignatureEnd = fourLetters("\r\n\x1A\n");

/// Start of image, then the marker of a JFIF segment.
constexpr uint32 JpegMagic = fourLetters("\xFF\xD8\xFF\xE0");

uint32 readBigEndian(IStream &stream, uint32 byteCount)
{
    uint32 value = 0;
    for (uint32 byte = 0; byte < byteCount; ++byte)
        value = value << 8 | stream.read<uint8>();
    return value;
}

// Expects the stream on the length field of the first chunk and hops from chunk to chunk until
// IHDR, whose data opens with width and height. Both stay untouched if IEND comes first or a seek
// fails.
void findPngSize(IStream &stream, uint32 &width, uint32 &height)
{
    constexpr sint64 checksumBytes = 4;
    for (;;)
    {
        const uint32 length = readBigEndian(stream, 4);
        const auto type = stream.read<uint32>();
        if (type == fourLetters("IHDR"))
            break;
        // `checksumBytes` makes the sum 64 bits wide, so a length close to 4 GiB cannot wrap round
        // to a short hop.
        if (type == fourLetters("IEND") || !stream.seek(length + checksumBytes, IStream::Current))
            return;
    }
    width = readBigEndian(stream, 4);
    height = readBigEndian(stream, 4);
}

// Skips to the next 0xFF, passes over repeated 0xFF fill bytes and returns what follows: 12 FF FF
// C0 gives C0.
uint8 readJpegMarker(IStream &stream)
{
    uint8 byte = 0;
    while (byte != 0xFF)
        stream.serial(byte);
    while (byte == 0xFF)
        stream.serial(byte);
    return byte;
}

/// The stream stands after the JFIF marker.
void findJpegSize(IStream &stream, uint32 &width, uint32 &height)
{
    // 0xC4, just past this range, is a Huffman table and is skipped by its length like other
    // segments.
    const auto isStartOfFrame = [](uint8 marker) { return marker >= 0xC0 && marker <= 0xC3; };
    // A stuffed byte, a restart, the start of the image or that of a scan.
    const auto isPassedOver = [](uint8 marker) { return marker == 0 || (marker >= 0xD0 && marker <= 0xDA); };
    constexpr uint8 endOfImage = 0xD9;

    // Begins with the 0xE0 that `JpegMagic` already consumed, so the first thing read is that
    // segment's length. A length of 16 seeks 14 bytes on.
    for (uint8 marker = 0xE0; !isStartOfFrame(marker); marker = readJpegMarker(stream))
    {
        // Has to come before the next test, whose range 0xD0 to 0xDA includes this marker.
        if (marker == endOfImage)
            return;
        // A segment's length counts its own two bytes.
        if (!isPassedOver(marker) && !stream.seek(sint64(readBigEndian(stream, 2)) - 2, IStream::Current))
            return;
    }
    skipBytes(stream, 3); // The length and the precision.
    height = readBigEndian(stream, 2);
    width = readBigEndian(stream, 2);
}

/// A file that ends early gives what was found until then.
void findSizeIfAny(void (*find)(IStream &, uint32 &, uint32 &), IStream &stream, uint32 &width, uint32 &height)
{
    try
    {
        find(stream, width, height);
    }
    catch (const Exception &)
    {
        return;
    }
}

bool findTgaSize(IStream &stream, uint32 &width, uint32 &height)
{
    // The four bytes taken for a magic number were the start of the TGA header.
    rewindStream(stream);
    const auto header = stream.read<CTgaHeader>();
    if (!header.hasKnownType())
    {
        kvwarning("Invalid TGA format, type %u in not supported (must be 2,3,10 or 11)", header.ImageType);
        return false;
    }
    if (!header.hasKnownDepth())
    {
        kvwarning("Invalid TGA format, bit depth %u in not supported (must be 8,16,24 or 32)", header.Depth);
        return false;
    }
    width = header.Width;
    height = header.Height;
    return true;
}

} // namespace

uint8 CBitmap::load(IStream &stream, uint32 skipLevels)
{
    kvassert(stream.isReading());
    if (!stream.isReading())
        return 0;

    switch (stream.read<uint32>())
    {
    case CDdsHeader::Magic:
        return readDDS(stream, skipLevels);
    case PngMagic:
        return readPNG(stream);
    case JpegMagic:
        return readJPG(stream);
    default:
        return readTGA(stream);
    }
}

void CBitmap::loadSize(IStream &stream, uint32 &width, uint32 &height)
{
    width = 0;
    height = 0;
    kvassert(stream.isReading());
    if (!stream.isReading())
        return;

    switch (stream.read<uint32>())
    {
    case CDdsHeader::Magic:
    {
        CDdsHeader header;
        header.readAnySize(stream);
        width = header.Width;
        height = header.Height;
        break;
    }
    case PngMagic:
        stream.serialMagicCheck(sint32(PngSignatureEnd));
        findSizeIfAny(findPngSize, stream, width, height);
        break;
    case JpegMagic:
        findSizeIfAny(findJpegSize, stream, width, height);
        break;
    default:
        if (!findTgaSize(stream, width, height))
            return;
    }
    rewindStream(stream);
}

void CBitmap::loadSize(const std::string &fileName, uint32 &width, uint32 &height)
{
    width = 0;
    height = 0;
    CIFile file;
    if (file.open(fileName))
        loadSize(file, width, height);
}

} // namespace KVMISC
