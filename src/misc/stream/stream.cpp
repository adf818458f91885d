/*
 * Supplies the default binary form of values, with the same calls serving both directions as
 * _Reading decides. Raw bytes end in serialBuffer, which the concrete streams implement. Lengths
 * and counts precede their contents and are checked against the size of the stream before memory
 * is set aside for them. The XML hooks succeed without doing anything, so code that names its
 * nodes also runs on binary streams.
 */
#include "wyx/misc/stream/stream.h"

#include "pointer_table.h"

#include "wyx/misc/stream/mem_stream.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

namespace KVMISC
{
namespace
{

static_assert(std::endian::native == std::endian::little, "numbers are stored as they lie in memory");

[[noreturn]] void throwTooSmall(const IStream &stream, uint64 numBytes)
{
    // The message takes a 32-bit number, so a larger one is shown as 4294967295 and not cut to its
    // low bits.
    const auto shown = uint32(std::min<uint64>(numBytes, std::numeric_limits<uint32>::max()));
    throw EStreamOverflow("stream does not contain at least %u bytes for check", shown, stream.getName());
}

// Counts are stored as signed 32-bit numbers, so 2147483647 elements are the most that can be
// written.
sint32 toStoredCount(const IStream &stream, size_t count)
{
    stream.checkData(std::in_range<sint32>(count), "too many elements to store");
    return sint32(count);
}

} // namespace

IStream::IStream(bool reading) : _Reading(reading) {}

// Takes only the direction. The pointer table is left behind, as it records what the other stream
// has met.
IStream::IStream(const IStream &other) : _Reading(other._Reading) {}

IStream &IStream::operator=(const IStream &other)
{
    _Reading = other._Reading;
    resetPtrTable();
    return *this;
}

IStream::~IStream() = default;

void IStream::swap(IStream &other)
{
    std::swap(_Reading, other._Reading);
    std::swap(_XmlMode, other._XmlMode);
    std::swap(_NextPtrId, other._NextPtrId);
    std::swap(_PtrTable, other._PtrTable);
}

void IStream::requireDirection(bool reading) const
{
    if (reading != _Reading)
        throw EStream(*this, reading ? "Trying to read from an output stream" : "Trying to write to an input stream");
}

void IStream::serialScalar(CScalarRef value)
{
    serialBuffer(value.Bytes, value.Size);
}

void IStream::serialBit(bool &bit)
{
    // Takes a whole byte. When reading, any value but 0 gives true, so the bool itself is never
    // filled from raw data.
    uint8 stored = !_Reading && bit;
    serial(stored);
    if (_Reading)
        bit = stored != 0;
}

void IStream::serialBlock(void *bytes, size_t length)
{
    auto *next = static_cast<uint8 *>(bytes);
    while (length > 0)
    {
        // serialBuffer takes a 32-bit length, so a longer block goes in pieces: 3000000000 bytes
        // become 2147483647 and then 852516353.
        const auto piece = uint32(std::min<size_t>(length, std::numeric_limits<sint32>::max()));
        serialBuffer(next, piece);
        next += piece;
        length -= piece;
    }
}

void IStream::checkStringLength(size_t length, const char *format)
{
    if (length > MaxStringLength)
        throw EInvalidDataStream(format, uint32(length));
}

// When writing, the length is tested before the cast to 32 bits can cut it. When reading, the
// argument is ignored and the stored length is checked, so callers can resize to the result.
uint32 IStream::serialStringLength(size_t length, const char *tooLongFormat)
{
    if (!_Reading)
        checkStringLength(length, tooLongFormat);
    auto stored = uint32(length);
    serial(stored);
    checkCount(stored);
    return stored;
}

void IStream::serialString(std::string &text)
{
    const uint32 length = serialStringLength(text.size(), "IStream: Trying to write a string of %u bytes");
    if (_Reading)
        text.resize(length);
    serialBlock(text.data(), length);
}

void IStream::serialUcString(ucstring &text)
{
    const uint32 length = serialStringLength(text.size(), "IStream: Trying to write an ucstring of %u bytes");
    if (_Reading)
        text.resize(length);
    // Each unit is serialised as a number, not as part of a raw block, so a stream with its own
    // form for scalars applies it here.
    for (char16_t &character : text)
    {
        uint16 unit = character;
        serial(unit);
        if (_Reading)
            character = unit;
    }
}

void IStream::serialCont(std::vector<bool> &bits)
{
    sint32 count = _Reading ? 0 : toStoredCount(*this, bits.size());
    serial(count);
    // Eight elements share a byte, so the count is divided before the test. A negative count goes
    // in undivided, because -7 / 8 is 0 and would pass.
    checkCount(count < 0 ? count : count / 8);

    std::vector<uint8> packed((size_t(count) + 7) / 8);
    if (!_Reading)
    {
        // Bit 10 goes to byte 1 at bit 2; 10 bits take (10 + 7) / 8 = 2 bytes.
        for (size_t i = 0; i < bits.size(); ++i)
            packed[i / 8] |= uint8(bits[i] << (i % 8));
    }
    serialBlock(packed.data(), packed.size());
    if (_Reading)
    {
        bits.resize(size_t(count));
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = (packed[i / 8] >> (i % 8)) & 1;
    }
}

void IStream::serialSizedBuffer(uint8 *buffer, uint32 length)
{
    uint32 stored = length;
    serial(stored);
    // A shorter block is accepted when reading; the rest of the buffer then keeps its old content.
    checkData(stored <= length, "a block is larger than its buffer");
    serialBuffer(buffer, stored);
}

void IStream::serialMemStream(CMemStream &embedded)
{
    uint32 length = embedded.length();
    serial(length);
    checkCount(length);
    serialEmbeddedData(embedded, length);
}

void IStream::serialEmbeddedData(CMemStream &embedded, uint32 length)
{
    if (static_cast<IStream *>(&embedded) == this)
        return serialOwnData(embedded, length);
    if (!_Reading)
        return serialBuffer(const_cast<uint8 *>(embedded.buffer()), length);
    // bufferToFill discards what the embedded stream held and gives it exactly the room that is
    // read into.
    serialBuffer(embedded.bufferToFill(length), length);
}

void IStream::serialOwnData(CMemStream &self, uint32 length)
{
    // Through a copy: the stream's bytes move as it grows, and a read would give the stream the bytes it reads from.
    std::vector<uint8> data =
        _Reading ? std::vector<uint8>(length) : std::vector<uint8>(self.buffer(), self.buffer() + length);
    serialBlock(data.data(), length);
    if (_Reading)
        self.fill(data.data(), length);
}

// When reading, the count argument is ignored. minBytesPerElement lets the check refuse a count
// whose elements could not fit in the stream.
uint32 IStream::serialCount(size_t count, size_t minBytesPerElement)
{
    sint32 stored = _Reading ? 0 : toStoredCount(*this, count);
    serial(stored);
    if (_Reading)
        checkCount(stored, minBytesPerElement);
    return uint32(stored);
}

// The count is the value of the "size" attribute, so it must be serialised before the push ends.
// The element stays open for the contents, and the caller has to pop it.
uint32 IStream::beginContainer(const char *nodeName, size_t count)
{
    xmlPushBegin(nodeName);
    xmlSetAttrib("size");
    const uint32 stored = serialCount(count);
    xmlPushEnd();
    return stored;
}

void IStream::checkCount(sint64 count, size_t minBytesPerElement) const
{
    if (count < 0)
        throwTooSmall(*this, uint32(count));

    // As text or as bits, an element can be shorter than its binary form.
    const uint64 elementSize = storesRawScalars() ? std::max<size_t>(minBytesPerElement, 1) : 1;
    const uint64 limit = getValueCountLimit();
    // Divides the limit because multiplying the count could overflow. With a limit of 100 and
    // elements of 8 bytes, 12 pass and 13 throw. A limit of 0 means that the size is unknown.
    if (limit != 0 && uint64(count) > limit / elementSize)
        throwTooSmall(*this, uint64(count) * elementSize);
}

void IStream::checkStreamSize(uint64 numBytes) const
{
    const uint64 size = getStreamSize();
    if (size != 0 && size < numBytes)
        throwTooSmall(*this, numBytes);
}

void IStream::claimUnstoredBytes(uint64 numBytes)
{
    // An XML input stream has no binary size: the length of its text, longer than the binary form of the same
    // records, bounds it instead.
    const uint64 size = getValueCountLimit();
    if (!_Reading || size == 0)
        return;
    const uint64 allowance = UnstoredBytesGranted + UnstoredExpansion * size;
    // The claims add up over the life of the stream. Comparing with what is left avoids an
    // overflowing sum, and the minimum keeps the subtraction from wrapping: of an allowance of
    // 1000 with 900 claimed, 100 are left, so a claim of 200 throws.
    if (numBytes > allowance - std::min(allowance, _UnstoredBytesClaimed))
        throwTooSmall(*this, _UnstoredBytesClaimed + numBytes);
    _UnstoredBytesClaimed += numBytes;
}

size_t IStream::getTrustedCount(size_t count, size_t elementSize) const
{
    // An element may well be larger in memory than in the data, but a count that would multiply the size of the data
    // many times over has to be borne out by elements that arrive.
    constexpr uint64 BytesAlwaysGranted = 64 * 1024;
    constexpr uint64 MaxExpansion = 16;

    // For a stream of 1000 bytes the budget is 65536 + 16000 = 81536. With elements of 100 bytes,
    // a count of 1000000 is cut to 816 while 500 stays 500. Adding 1 grants one element even when
    // it is larger than the budget. elementSize must not be 0.
    const uint64 budget = BytesAlwaysGranted + MaxExpansion * getStreamSize();
    return std::min<uint64>(count, budget / elementSize + 1);
}

void IStream::throwInvalidData(std::string_view reason) const
{
    throw EInvalidDataStream(*this, std::string(reason));
}

// A stream that can move its position has to override this; the default refuses.
bool IStream::seek(sint64, TSeekOrigin)
{
    throw ESeekNotSupported(*this);
}

sint64 IStream::getPosition() const
{
    throw ESeekNotSupported(*this);
}

std::string IStream::getName() const
{
    return {};
}

// 0 stands for an unknown size, and the checks that use it then let everything pass.
uint64 IStream::getStreamSize() const
{
    return 0;
}

uint64 IStream::getValueCountLimit() const
{
    return getStreamSize();
}

// True lets checkCount reckon with the binary size of an element. A stream that stores scalars in
// another form returns false, and one byte per element is assumed.
bool IStream::storesRawScalars() const
{
    return true;
}

bool IStream::xmlPushBeginInternal(const char *)
{
    return true;
}

bool IStream::xmlPushEndInternal()
{
    return true;
}

bool IStream::xmlPopInternal()
{
    return true;
}

bool IStream::xmlSetAttribInternal(const char *)
{
    return true;
}

bool IStream::xmlBreakLineInternal()
{
    return true;
}

bool IStream::xmlCommentInternal(const char *)
{
    return true;
}

} // namespace KVMISC
