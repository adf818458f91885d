/*
 * Packs values into a byte buffer bit by bit, highest bit first, with no alignment between them.
 * The position is shared by all operations as a byte index, `_Pos`, and the number of bits still
 * unused in that byte, `_FreeBits`, which runs from 8 for an untouched byte down to 1. Writing
 * only ORs bits in, so a byte has to be zeroed before its first bit arrives, and later pokes need
 * zero bits under them. The typed serial methods all end in `readValue` or `writeValue`, chosen by
 * the direction of the stream.
 */
#include "wyx/misc/stream/bit_mem_stream.h"

#include "wyx/misc/command/command.h"
#include "wyx/misc/container/bit_set.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace KVMISC
{
namespace
{

constexpr uint32 WordBits = 32;

bool VerboseAllTraffic = false;

/// `count` bits of `value`, at most 8, from bit `lowest` up.
uint32 bitsOf(uint32 value, uint32 lowest, uint32 count)
{
    // For example, 3 bits from bit 2 of 101101 are 011.
    return (value >> lowest) & ((1U << count) - 1);
}

void checkBitCount(uint32 bitCount)
{
    if (bitCount > WordBits)
        throw EMemStream("trying to serial " + toString(bitCount) + " bits");
}

} // namespace

// Called without an argument, or with a word it does not know, it leaves the switch alone and just
// prints its state.
KV_COMMAND(wyx, verboseAllTraffic, "Verbose the all-traffic logs", "")
{
    if (args.size() > 1)
        return false;

    const std::string word = args.empty() ? "" : args[0];
    if (word == "on" || word == "ON" || word == "true" || word == "TRUE" || word == "1")
        VerboseAllTraffic = true;
    else if (word == "off" || word == "OFF" || word == "false" || word == "FALSE" || word == "0")
        VerboseAllTraffic = false;
    kvinfo("BMS: verboseAllTraffic is %s", VerboseAllTraffic ? "ON" : "OFF");
    return true;
}

template <class... T>
void CBitMemStream::logTraffic(const char *format, T... values) const
{
    // The text is formatted only when the switch is on, so the many calls cost little otherwise.
    if (VerboseAllTraffic)
    {
        kvdebug("TRAFFIC/%p/%s: %s", static_cast<const void *>(this), isReading() ? "I" : "O",
                KVMISC::toString(format, values...).c_str());
    }
}

CBitMemStream::CBitMemStream(bool reading, uint32 defaultCapacity) : CMemStream(reading, false, defaultCapacity)
{
    CBitMemStream::resetBufPos();
}

void CBitMemStream::swap(CBitMemStream &other)
{
    CMemStream::swap(other);
    std::swap(_FreeBits, other._FreeBits);
}

// In a writing stream the byte in progress counts once it holds a bit: after 13 bits `_Pos` is 1
// and `_FreeBits` 3, giving 2 bytes; after 16 bits `_Pos` is 2 and `_FreeBits` 8, again 2 bytes.
uint32 CBitMemStream::length() const
{
    const auto size = uint32(getBuffer().size());
    return isReading() ? size : std::min(size, _Pos + (_FreeBits < 8));
}

uint8 *CBitMemStream::bufferToFill(uint32 size)
{
    // The caller fills whole bytes, so a partly used byte is no longer tracked.
    _FreeBits = 8;
    return CMemStream::bufferToFill(size);
}

void CBitMemStream::clear()
{
    CMemStream::clear();
    resetBufPos();
}

void CBitMemStream::resetBufPos()
{
    kvassertAs(isReading() || !getBuffer().empty(), "! ((!isReading()) && _Buffer.getBuffer().empty())");
    setBitPosition(0);
    // Old contents of the first byte would otherwise shine through the ORed bits.
    if (!isReading())
        openCurrentByte();
}

void CBitMemStream::invert()
{
    if (isReading())
    {
        // Writing goes on in the last byte when the reading ended inside it, and after the data otherwise: it only
        // sets bits, so it must not start in a byte that was read whole, nor in one that was not read at all. The bits
        // not read of that byte are cleared.
        const bool inLastByte = _FreeBits < 8 && size_t(_Pos) + 1 == getBuffer().size();
        CMemStream::invert();
        if (!inLastByte)
        {
            _FreeBits = 8;
            return;
        }
        --_Pos;
        // Keeps the bits already read: with `_FreeBits` at 3 the mask is 0xF8, which leaves the
        // upper five.
        detachBuffer()[_Pos] &= uint8(0xFF << _FreeBits);
        return;
    }

    // The byte being filled is kept. One without a bit yet is no data: kept, it would come between what was written
    // so far and what a later turn to writing appends.
    if (_FreeBits < 8)
    {
        if (_Pos >= getBuffer().size())
            openCurrentByte();
        // Steps past the partly filled byte, so that the base class takes it as data when it
        // switches to reading.
        ++_Pos;
    }
    CMemStream::invert();
    _FreeBits = 8;
}

bool CBitMemStream::seek(sint64 offset, TSeekOrigin origin)
{
    if (!CMemStream::seek(offset, origin))
        return false;
    // The end lies after a byte that holds only a few bits, in a byte that nothing has cleared yet.
    if (!isReading() && _Pos == _FurthestPos)
    {
        _FreeBits = 8;
        openCurrentByte();
    }
    return true;
}

// Bit 13 becomes byte 1 with 3 free bits, bit 16 byte 2 with 8. A full byte is thus expressed as
// the next one untouched, and `_FreeBits` does not reach 0.
void CBitMemStream::setBitPosition(sint64 bitPos)
{
    _Pos = uint32(bitPos / 8);
    _FreeBits = uint32(8 - bitPos % 8);
}

void CBitMemStream::openCurrentByte()
{
    // Doubling keeps the number of reallocations low; the minimum of 1 covers position 0, where
    // doubling would give no room. The product is taken in 64 bits so it cannot wrap.
    if (_Pos >= getBuffer().size())
        resizeBuffer(std::max<uint64>(2 * uint64(_Pos), 1));
    detachBuffer()[_Pos] = 0;
}

// Collects the value in runs that end at byte borders. Reading 10 bits at bit 6 takes 2 bits from
// byte 0, shifts them up by 8 and adds the whole of byte 1.
uint32 CBitMemStream::readValue(uint32 bitCount)
{
    const std::span<const uint8> data = getBuffer();
    // Tested for the full count before anything is consumed, so a read that throws leaves the
    // position where it was.
    if (uint64(getBitPosition()) + bitCount > 8 * data.size())
        throw EStreamOverflow("CBitMemStream overflow: Read past %u bytes", uint32(data.size()));

    uint32 value = 0;
    while (bitCount > 0)
    {
        const uint32 run = std::min(bitCount, _FreeBits);
        value = value << run | bitsOf(data[_Pos], _FreeBits - run, run);
        bitCount -= run;
        setBitPosition(getBitPosition() + run);
    }
    return value;
}

// Stores as many of the upper remaining bits of `value` as fit and returns how many are left. With
// 101101, 6 bits and 4 free, it stores 1011 and returns 2; the next call puts 01 at the top of the
// following byte.
uint32 CBitMemStream::setBitsInCurrentByte(uint32 value, uint32 bitCount)
{
    const uint32 run = std::min(bitCount, _FreeBits);
    detachBuffer()[_Pos] |= uint8(bitsOf(value, bitCount - run, run) << (_FreeBits - run));
    setBitPosition(getBitPosition() + run);
    return bitCount - run;
}

void CBitMemStream::writeValue(uint32 value, uint32 bitCount)
{
    // `fill` leaves the position just past the array.
    if (_Pos >= getBuffer().size())
        openCurrentByte();

    while (bitCount > 0)
    {
        bitCount = setBitsInCurrentByte(value, bitCount);
        // The next byte is opened as soon as this one is full, so after a write `_Pos` names a
        // byte that exists and is zero where unwritten.
        if (_FreeBits == 8)
            openCurrentByte();
    }
}

// With `resetValue` false the bits read are ORed into what `value` already holds. A count of 0
// leaves both value and stream untouched.
void CBitMemStream::serial(uint32 &value, uint32 bitCount, bool resetValue)
{
    if (bitCount == 0)
        return;
    checkBitCount(bitCount);
    if (isReading())
        value = readValue(bitCount) | (resetValue ? 0 : value);
    else
        writeValue(value, bitCount);
}

// The upper part goes first: 40 bits are sent as 8 bits of `high`, then 32 of `low`. A count above
// 64 fails in the 32-bit overload, and reading 0 bits sets `value` to 0.
void CBitMemStream::serial(uint64 &value, uint32 bitCount)
{
    uint32 high = isReading() ? 0 : uint32(value >> WordBits);
    uint32 low = isReading() ? 0 : uint32(value);
    if (bitCount > WordBits)
        serial(high, bitCount - WordBits);
    serial(low, std::min(bitCount, WordBits));
    if (isReading())
        value = uint64(high) << WordBits | low;
}

// Passes the scalar on in pieces of up to 4 bytes, in memory order. On a little-endian machine an
// 8-byte scalar therefore sends its low half first, unlike the 64-bit `serial`, so the two layouts
// cannot be mixed.
void CBitMemStream::serialScalar(CScalarRef value)
{
    const uint32 wordSize = std::min<uint32>(value.Size, sizeof(uint32));
    for (uint8 *bytes = value.Bytes; bytes < value.Bytes + value.Size; bytes += wordSize)
    {
        uint32 word = 0;
        if (isReading())
        {
            word = readValue(8 * wordSize);
            std::memcpy(bytes, &word, wordSize);
        }
        else
        {
            std::memcpy(&word, bytes, wordSize);
            writeValue(word, 8 * wordSize);
        }
    }
}

void CBitMemStream::serialBuffer(uint8 *buffer, uint32 length)
{
    // Byte by byte, since the position may lie inside a byte and a plain block copy would not line
    // up.
    for (uint32 i = 0; i < length; ++i)
        serial(buffer[i]);
}

void CBitMemStream::serialBit(bool &bit)
{
    if (isReading())
        bit = readValue(1) != 0;
    else
        writeValue(bit, 1);
}

// Lets readers refuse a size field before they allocate for it. A partly read byte counts as whole
// here; the exact test in bits is left to `readValue`.
void CBitMemStream::checkBytesLeft(uint32 byteCount, const char *format) const
{
    if (isReading() && length() - _Pos < byteCount)
        throw EInvalidDataStream(format, byteCount);
}

void CBitMemStream::serialString(std::string &text)
{
    const int start = int(getBitPosition());
    // Tested before the size goes out, so a refused string leaves nothing in the stream.
    if (!isReading())
        checkStringLength(text.size(), "BMS: Trying to write a string of %u bytes");
    auto size = uint32(text.size());
    serial(size);
    checkBytesLeft(size, "BMS: Trying to read a string of %u bytes, past stream size");
    if (isReading())
        text.resize(size);
    serialBlock(text.data(), size);
    logTraffic("String (size 32+%u*8 bits) at bitpos %d", size, start);
}

void CBitMemStream::serialUcString(ucstring &text)
{
    const int start = int(getBitPosition());
    CMemStream::serialUcString(text);
    logTraffic("Ucstring at bitpos %d", start);
}

void CBitMemStream::serialMemStream(CMemStream &embedded)
{
    const int start = int(getBitPosition());
    uint32 size = embedded.length();
    serial(size);
    checkBytesLeft(size, "BMS: Trying to read a BMS of %u bytes, past stream size");
    serialEmbeddedData(embedded, size);
    logTraffic("Sub-bitmemstream (size 32+%u*8 bits) at bitpos %d", size, start);
}

void CBitMemStream::serialCont(std::vector<bool> &bits)
{
    const int start = int(getBitPosition());
    auto count = uint32(bits.size());
    serial(count);
    // Rounded down on purpose of the count: 3 flags need 0 whole bytes, as they may fit in the
    // byte already begun.
    checkBytesLeft(count / 8, "BMS: Trying to read a vec<bool> of %u bytes, past stream size");
    if (isReading())
        bits.resize(count);
    for (uint32 i = 0; i < count; ++i)
    {
        if (isReading())
            bits[i] = readValue(1) != 0;
        else
            writeValue(bits[i], 1);
    }
    logTraffic("Container (header: 32 bits) at bitpos %d", start);
}

void CBitMemStream::_serialAndLog(const char *name, uint8 &value)
{
    uint32 word = value;
    _serialAndLog(name, word, 8);
    value = uint8(word);
}

void CBitMemStream::_serialAndLog(const char *name, uint32 &value, uint32 bitCount)
{
    const int start = int(getBitPosition());
    serial(value, bitCount);
    logTraffic("%s: %u bits at bitpos %d (%u)", name, bitCount, start, value);
}

void CBitMemStream::_serialAndLog(const char *name, uint64 &value, uint32 bitCount)
{
    const int start = int(getBitPosition());
    serial(value, bitCount);
    // The log shows just the low 32 bits of the value.
    logTraffic("%s: %u bits at bitpos %d (%u)", name, bitCount, start, uint32(value));
}

void CBitMemStream::_serialBitAndLog(const char *name, bool &bit)
{
    const int start = int(getBitPosition());
    serialBit(bit);
    logTraffic("%s: 1 bit at bitpos %d (%hu)", name, start, uint16(bit));
}

// Returns the index of the byte where the space starts, while `poke` expects a position in bits.
sint32 CBitMemStream::reserve(uint32 byteCount)
{
    const auto start = sint32(_Pos);
    reserveBits(8 * byteCount);
    return start;
}

// Writes zeros that a later `poke` can fill. 70 bits go out as 32, 32 and 6.
void CBitMemStream::reserveBits(uint32 bitCount)
{
    logTraffic("Reserving %u bits at bitpos %d", bitCount, int(getBitPosition()));
    uint32 zero = 0;
    for (; bitCount > WordBits; bitCount -= WordBits)
        serial(zero, WordBits);
    serial(zero, bitCount);
}

void CBitMemStream::serialPoke(uint32 value, uint32 bitCount)
{
    // Unlike `writeValue` this opens no byte, which would wipe data already written there. Bits
    // beyond the end of the array are not stored.
    while (bitCount > 0 && _Pos < getBuffer().size())
        bitCount = setBitsInCurrentByte(value, bitCount);
    kvassertAs(_Pos < getBuffer().size(), "_Buffer.Pos < _Buffer.getBuffer().size()");
}

// Fills in bits at an earlier position and then returns to the current one. The target must still
// be zero, as reserved: poking 1 over a stored 2 would leave 3.
void CBitMemStream::poke(uint32 value, uint32 bitPos, uint32 bitCount)
{
    checkBitCount(bitCount);
    const sint64 current = getBitPosition();
    setBitPosition(bitPos);
    serialPoke(value, bitCount);
    setBitPosition(current);
}

// A set of 40 bits becomes a poke of 32 bits at `bitPos` and one of 8 at `bitPos` + 32; `readBits`
// splits the same way.
void CBitMemStream::pokeBits(const CBitSet &bits, uint32 bitPos)
{
    for (uint32 done = 0; done < bits.size(); done += WordBits)
        poke(bits.getWords()[done / WordBits], bitPos + done, std::min(WordBits, bits.size() - done));
}

void CBitMemStream::readBits(CBitSet &bits)
{
    if (bits.size() == 0)
        return;
    logTraffic("Reading %u bits bitfield at bitpos %d", bits.size(), int(getBitPosition()));
    for (uint32 done = 0; done < bits.size(); done += WordBits)
        bits.setWord(done / WordBits, readValue(std::min(WordBits, bits.size() - done)));
}

void CBitMemStream::append(const CBitMemStream &other)
{
    kvassert(!isReading());
    if (isReading())
        return;

    // A copy, which stays as it is even when `other` is this stream.
    CBitMemStream source = other;
    source.setReading(true);
    source.setBitPosition(0);
    // Counts in bits up to the position of `other`, so the padding of its last byte is not copied
    // and the next value follows directly.
    for (sint64 left = other.getBitPosition(); left > 0; left -= WordBits)
    {
        const auto run = uint32(std::min<sint64>(left, WordBits));
        writeValue(source.readValue(run), run);
    }
}

} // namespace KVMISC
