/*
 * Turns the contents of a bit stream into text for the log, either as raw bits or as single values
 * described by a serial item. Values are decoded through a copy of the stream switched to reading,
 * so the position and direction of the inspected stream stay as they are. The raw dumps look at
 * the buffer directly and only use the position to choose or mark what is shown.
 */
#include "wyx/misc/container/bit_set.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/stream/bit_mem_stream.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

namespace KVMISC
{
namespace
{

// Shows letters and digits as they are and the rest as '?', so that control bytes cannot upset the
// log: "a b1" gives "[a?b1]".
std::string describeBuffer(CBitMemStream &reader, uint32 byteCount)
{
    std::string text = "[";
    for (uint32 i = 0; i < byteCount; ++i)
    {
        const auto character = reader.read<char>();
        text += isAsciiLetter(character) || isAsciiDigit(character) ? character : '?';
    }
    return text + "]";
}

// `T` selects the 32-bit or the 64-bit `serial`, and with it the largest count accepted.
template <class T>
std::string describeUnsigned(CBitMemStream &reader, uint32 bitCount)
{
    T value = 0;
    reader.serial(value, bitCount);
    return toString(value);
}

std::string describeBitField(CBitMemStream &reader, uint32 bitCount)
{
    // The size given here also decides how many bits `readBits` takes.
    CBitSet bits(bitCount);
    reader.readBits(bits);
    return bits.toString();
}

} // namespace

void CBitMemStream::displayStream(const char *title, CLog &log) const
{
    constexpr size_t BytesPerLine = 8;

    const std::span<const uint8> data = getBuffer();
    kvassertAs(_Pos <= data.size(), "_Buffer.Pos <= _Buffer.getBuffer().size()");
    const std::string prefix = std::string(isReading() ? "I" : "O") + "BMS " + title + ": ";
    if (_Pos == 0)
        return log.displayLine("%sEmpty", prefix.c_str());

    log.displayLine("%sBitPos=%d Pos=%u FreeBits=%u Size=%u ", prefix.c_str(), int(getBitPosition()), _Pos, _FreeBits,
                    uint32(data.size()));
    // A writing stream shows its bytes up to and including the one in progress; the rest of the
    // array is spare room. The limit covers a position just past the array.
    const size_t byteCount = isReading() ? data.size() : std::min<size_t>(data.size(), size_t(_Pos) + 1);
    std::string line;
    for (size_t byte = 0; byte < byteCount; ++byte)
    {
        for (uint32 bitsLeft = 8; bitsLeft > 0; --bitsLeft)
        {
            // The mark stands before the next bit to be used: with 3 bits free it follows the
            // fifth digit, as in 10110<P>000.
            if (byte == _Pos && bitsLeft == _FreeBits)
                line += "<P>";
            line += (data[byte] >> (bitsLeft - 1)) & 1 ? '1' : '0';
        }
        line += ' ';
        // The second condition prints a last line of fewer than eight bytes.
        if ((byte + 1) % BytesPerLine == 0 || byte + 1 == byteCount)
        {
            log.displayRawLine("%s", line.c_str());
            line.clear();
        }
    }
}

// A `bitPos` of -1 stands for the current position. With an end of 20 and 12 bits, bits 8 to 19
// are shown; a count reaching before the start is cut to 0.
void CBitMemStream::displayTrailingBits(sint64 bitCount, sint64 bitPos, CLog &log) const
{
    const sint64 end = bitPos == -1 ? getBitPosition() : bitPos;
    displayBitStream(*this, std::max<sint64>(end - bitCount, 0), end - 1, log);
}

std::string CBitMemStream::describeSerialItem(const CSerialItem &item) const
{
    // The sum is made in 64 bits, so a large position cannot wrap round and pass the test.
    if (uint64(item.BitPos) + item.BitSize > 8 * getBuffer().size())
        return "<Stream Overflow>";

    CBitMemStream reader = *this;
    reader.setReading(true);
    reader.setBitPosition(item.BitPos);
    switch (item.Kind)
    {
    case CSerialItem::Bit:
        return reader.read<bool>() ? "TRUE" : "FALSE";
    case CSerialItem::Unsigned32:
        return describeUnsigned<uint32>(reader, item.BitSize);
    case CSerialItem::Unsigned64:
        return describeUnsigned<uint64>(reader, item.BitSize);
    case CSerialItem::Float:
        return KVMISC::toString("%g", reader.read<float>());
    case CSerialItem::BitField:
        return describeBitField(reader, item.BitSize);
    case CSerialItem::Buffer:
        // Bits beyond the last whole byte are left out.
        return describeBuffer(reader, item.BitSize / 8);
    }
    return {};
}

// Both bit numbers are inclusive, and whole bytes are printed. For `firstBit` 13 the dump starts
// at byte 1 and passes 3 as the position within it.
void displayBitStream(const CBitMemStream &stream, sint64 firstBit, sint64 lastBit, CLog &log)
{
    const sint64 firstByte = firstBit / 8;
    const sint64 lastByte = lastBit / 8;
    kvinfo("BMS: beginpos %d endpos %d beginbitpos %d endbitpos %d", int(firstByte), int(lastByte), int(firstBit),
           int(lastBit));

    const std::span<const uint8> data = stream.getBuffer();
    // The larger of the two bytes is used, so a range whose last bit precedes its first still
    // shows the first byte, if the buffer has it.
    const sint64 end = std::min(std::max(firstByte, lastByte) + 1, sint64(data.size()));
    for (sint64 byte = std::max<sint64>(firstByte, 0); byte < end; ++byte)
        displayByteBits(data[size_t(byte)], 8, uint32(8 - firstBit % 8), byte == firstByte, log);
}

} // namespace KVMISC
