/*
 * Packs a list of uint16 as differences between neighbours, each in the narrowest of three widths
 * that holds it, or as a whole value where none does. The writer holds back values that share a
 * tag until flush stores them, either one by one or as a run under a single header. The reader
 * undoes this value by value from the previous result, so both sides need the same widths. The
 * finished bits travel through the outer stream as a vector of bytes.
 */
#include "wyx/3d/packed_zone/vector_packer.h"

#include "wyx/misc/stream/bit_mem_stream.h"

#include <algorithm>

using KVMISC::CBitMemStream;

namespace KV3D
{

namespace
{

constexpr uint32 TagBits = 2;
/// Followed by one bit: 0 for a whole value, 1 for a run of values that share a tag.
constexpr uint32 WholeTag = 3;
constexpr uint32 RunLengthBits = 8;
// Only the writer uses this limit; the reader takes its lengths from the data. A run header costs
// 13 bits: tag, flag, shared tag and length.
constexpr size_t ShortestRun = 5;
constexpr size_t LongestRun = 255;

void writeBits(CBitMemStream &bits, uint32 value, uint32 count)
{
    // The mask cuts a negative delta to its low bits, so -1 in 4 bits becomes 15. The shift is
    // done in 64 bits because count can be 32.
    value &= static_cast<uint32>((uint64{1} << count) - 1);
    bits.serial(value, count);
}

uint32 readBits(CBitMemStream &bits, uint32 count)
{
    uint32 value = 0;
    bits.serial(value, count);
    return value;
}

} // namespace

void CVectorPacker::serialValues(std::vector<uint16> &values, IStream &stream)
{
    CBitMemStream bits(stream.isReading());
    std::vector<uint8> bytes;
    if (stream.isReading())
    {
        stream.serial(bytes);
        stream.checkData(bytes.size() >= sizeof(uint32), "packed values lack their count");
        std::ranges::copy(bytes, bits.bufferToFill(static_cast<uint32>(bytes.size())));
        read(values, bits, stream);
    }
    else
    {
        write(values, bits);
        bytes.assign(bits.bytes().begin(), bits.bytes().end());
        stream.serial(bytes);
    }
}

void CVectorPacker::write(const std::vector<uint16> &values, CBitMemStream &bits)
{
    writeBits(bits, static_cast<uint32>(values.size()), 32);
    if (!values.empty())
        writeBits(bits, values.front(), _BitWidths[WholeTag]);

    for (size_t index = 1; index < values.size(); ++index)
    {
        const sint32 delta = values[index] - values[index - 1];
        const uint32 tag = chooseTag(delta);
        addValue(bits, tag, tag == WholeTag ? values[index] : delta);
    }
    // Values still held back would be lost without this last flush.
    flush(bits);
}

uint32 CVectorPacker::chooseTag(sint32 delta) const
{
    for (uint32 tag = 0; tag < WholeTag; ++tag)
    {
        // A width of 4 gives a limit of 8, so deltas from -8 to 7 fit.
        const sint32 limit = 1 << (_BitWidths[tag] - 1);
        if (delta >= -limit && delta < limit)
            return tag;
    }
    return WholeTag;
}

void CVectorPacker::addValue(CBitMemStream &bits, uint32 tag, sint32 value)
{
    // Held values must share one tag, and their number must fit the 8-bit length of a run.
    if (tag != _PendingTag || _LastDeltas.size() == LongestRun)
        flush(bits);
    _PendingTag = tag;
    _LastDeltas.push_back(value);
}

void CVectorPacker::flush(CBitMemStream &bits)
{
    const bool asRun = _LastDeltas.size() >= ShortestRun;
    if (asRun)
    {
        writeBits(bits, WholeTag, TagBits);
        writeBits(bits, 1, 1);
        writeBits(bits, _PendingTag, TagBits);
        writeBits(bits, static_cast<uint32>(_LastDeltas.size()), RunLengthBits);
    }
    for (const sint32 value : _LastDeltas)
    {
        if (!asRun)
            writeBits(bits, _PendingTag, TagBits);
        if (!asRun && _PendingTag == WholeTag)
            writeBits(bits, 0, 1);
        writeBits(bits, static_cast<uint32>(value), _BitWidths[_PendingTag]);
    }
    _LastDeltas.clear();
}

void CVectorPacker::read(std::vector<uint16> &values, CBitMemStream &bits, const IStream &source) const
{
    // The vector grows with what is read, so a false count costs no memory.
    const uint32 count = readBits(bits, 32);
    values.clear();
    if (count > 0)
        values.push_back(readSimpleValue(bits, WholeTag, 0));

    while (values.size() < count)
    {
        uint32 tag = readBits(bits, TagBits);
        uint32 length = 1;
        if (tag == WholeTag && readBits(bits, 1) != 0)
        {
            tag = readBits(bits, TagBits);
            length = readBits(bits, RunLengthBits);
            source.checkData(length <= count - values.size(), "a run of packed values passes their count");
        }
        for (; length > 0; --length)
            values.push_back(readSimpleValue(bits, tag, values.back()));
    }
}

uint16 CVectorPacker::readSimpleValue(CBitMemStream &bits, uint32 tag, uint16 previous) const
{
    const uint32 stored = readBits(bits, _BitWidths[tag]);
    // Extends the sign: in 4 bits, 15 ^ 8 is 7 and 7 - 8 is -1, so a previous value of 100 gives
    // 99.
    const uint32 sign = 1u << (_BitWidths[tag] - 1);
    return static_cast<uint16>(tag == WholeTag ? stored : previous + (stored ^ sign) - sign);
}

void serialPackedIndices(std::vector<uint16> &values, IStream &stream)
{
    CVectorPacker({2, 4, 8, 16}).serialValues(values, stream);
}

void serialPackedCoordinates(std::vector<uint16> &values, IStream &stream)
{
    // A whole coordinate has 12 bits, so it must be below 4096 to come back unchanged.
    CVectorPacker({2, 6, 9, 12}).serialValues(values, stream);
}

} // namespace KV3D
