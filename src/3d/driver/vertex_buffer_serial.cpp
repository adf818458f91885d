/*
 * Reads and writes vertex buffers in the current layout, and still reads versions 0 and 1. A
 * current buffer is a header, with format, count and settings, followed by a range of vertices;
 * each part carries its own version, so the two can be serialised apart. When reading, the format
 * must come before the allocation and the allocation before the vertices, because the size of a
 * vertex follows from its format. The vertex count and the value types are checked before they are
 * used.
 */
#include "vertex_types.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/misc/stream/stream.h"

#include <bit>
#include <limits>
#include <vector>

using namespace KVMISC;

namespace KV3D
{

namespace
{

// The weight count travels beside the flags, because the flags only tell whether there are
// weights. The number itself ends up in the type of the weight slot.
struct COldFormat
{
    uint16 Flags = 0;
    uint32 WeightCount = 0;
};

COldFormat readOldFormat(IStream &stream)
{
    // An old word of 0x0321 gives position (0x01), normal (0x20) and the first two texture
    // coordinate sets (0x0300).
    const auto old = stream.read<uint32>();
    const auto flagIf = [old](uint32 oldBits, uint32 flag) { return old & oldBits ? flag : 0; };
    const uint32 texCoordSets = old >> 8 & 0xFF;
    const uint32 flags = flagIf(0x01, CVertexBuffer::PositionFlag) | flagIf(0x20, CVertexBuffer::NormalFlag) |
                         flagIf(0x40, CVertexBuffer::PrimaryColorFlag) |
                         flagIf(0x80, CVertexBuffer::SecondaryColorFlag) |
                         flagIf(0x1001E, CVertexBuffer::PaletteSkinFlag) | texCoordSets << CVertexBuffer::TexCoord0;
    // Bits 1 to 4 stand for the weights, and the highest one set decides the count: 0x06 gives 2,
    // and 0x08 alone gives 3. With none of them set the count is 0, even if bit 16 has turned the
    // palette flag on.
    return {static_cast<uint16>(flags), static_cast<uint32>(std::bit_width(old >> 1 & 0xF))};
}

} // namespace

void CVertexBuffer::serial(IStream &stream)
{
    checkUnlocked();
    const uint32 version = stream.serialClassVersion(2);
    // Versions 0 and 1 hold format, count and vertices in one piece, without the separate versions
    // of header and subset.
    if (version < 2)
        return serialOldV1Minus(stream, version);
    serialHeader(stream);
    serialSubset(stream, 0, _Count);
}

void CVertexBuffer::serialHeader(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(3);
    serialFormat(stream, version);

    uint32 count = _Count;
    stream.serial(count);
    // Must follow serialFormat, which settles how many bytes each vertex takes. When writing, the
    // count is already the buffer's own.
    if (stream.isReading())
        allocateStoredVertices(stream, count);

    if (version >= 2)
    {
        uint8 colorFormat = _VertexColorFormat;
        stream.serial(colorFormat);
        stream.checkData(colorFormat <= BGRA, "unknown vertex colour format");
        _VertexColorFormat = TVertexColorFormat(colorFormat);
    }

    if (version >= 3)
    {
        stream.serialCheckedEnum(_PreferredMemory, AGPVolatile);
        stream.serial(_Name);
    }
    else
    {
        // Older headers store neither setting, so both are reset; a buffer that is read into again
        // would otherwise keep its former name and memory.
        _PreferredMemory = RAMPreferred;
        _Name.clear();
    }
}

void CVertexBuffer::serialFormat(IStream &stream, uint32 version)
{
    if (!stream.isReading())
    {
        stream.serial(_Flags);
        // A type is written for each value, present or not, so that the reader can take a fixed
        // number of bytes. Absent values get their default type, whatever _Type still holds for
        // them.
        for (uint32 value = 0; value < NumValue; ++value)
            stream.write(uint8{hasValueEx(TValue(value)) ? _Type[value] : getDefaultType(value)});
        return;
    }

    // Emptied first, so that a failure leaves no vertices under a format that is not theirs.
    reserve(0);
    if (version == 0)
    {
        const COldFormat old = readOldFormat(stream);
        _Flags = old.Flags;
        resetTypes();
        setWeightCount(old.WeightCount);
    }
    else
    {
        stream.serial(_Flags);
        for (uint32 value = 0; value < NumValue; ++value)
        {
            const auto type = TType(stream.read<uint8>());
            stream.checkData(type <= UChar4, "unknown vertex value type");
            // Buffers that began in an old file have fewer than four weights.
            const bool mustFit = value != Weight && hasValueEx(TValue(value));
            stream.checkData(!mustFit || componentsFit(value, type), "vertex value of the wrong type");
            _Type[value] = type;
        }
    }
    initEx();
}

// A count of 3 picks WeightTypes[2], which is Float3, and 0 leaves the type alone. The count must
// not exceed four, the length of the table; readOldFormat keeps to this, as it measures only four
// bits.
void CVertexBuffer::setWeightCount(uint32 count)
{
    if (count != 0)
        _Type[Weight] = WeightTypes[count - 1];
}

void CVertexBuffer::allocateStoredVertices(IStream &stream, uint32 count)
{
    // Multiplied in 64 bits, since a stored count can overflow 32: 0x10000000 vertices of 32 bytes
    // would wrap round to 0 and pass the check.
    const uint64 bytes = uint64{count} * _ElementSize;
    stream.checkData(bytes <= uint64{std::numeric_limits<sint32>::max()}, "too many vertices");
    // The vertices may arrive later in the stream, or from another one, so they are claimed against what the whole
    // stream may ask for rather than checked against the bytes that follow.
    stream.claimUnstoredBytes(bytes);
    setNumVertices(count);
}

void CVertexBuffer::serialSubset(IStream &stream, uint32 vertexStart, uint32 vertexEnd)
{
    const uint32 version = stream.serialClassVersion(2);
    // The end is exclusive, so it may equal _Count, and a range with equal ends is valid and
    // empty.
    stream.checkData(vertexStart <= vertexEnd && vertexEnd <= _Count, "vertex range outside the buffer");

    if (stream.isReading())
        releaseDriverCopy();
    std::vector<uint8> scratch;
    // When reading, this is the system copy itself; writing changes nothing.
    auto *vertices = const_cast<uint8 *>(readContent(scratch).data());
    serialVertices(stream, vertices + size_t{vertexStart} * _ElementSize, vertexEnd - vertexStart);

    // Version 1 stored no routing, so each stage gets the texture coordinate set of its own
    // number.
    if (version >= 2)
        stream.serialBuffer(_UVRouting.data(), MaxStage);
    else
        _UVRouting = {0, 1, 2, 3, 4, 5, 6, 7};
}

void CVertexBuffer::serialVertices(IStream &stream, uint8 *vertices, uint32 count) const
{
    uint32 storedSize = 0;
    // Adds up what the present values take by their types. If that equals the element size there
    // are no gaps, and the vertices go through in one block. Otherwise they go value by value: a
    // Float1 weight in a slot of 16 bytes stores 4 and skips 12.
    for (uint32 value = 0; value < NumValue; ++value)
        storedSize += hasValueEx(TValue(value)) ? getTypeSize(_Type[value]) : 0;
    if (storedSize == 0 || count == 0)
        return;
    if (storedSize == _ElementSize)
        return stream.serialBuffer(vertices, count * _ElementSize);

    // A buffer from an old body has room for weights that it does not store.
    for (size_t vertex = 0; vertex < count; ++vertex)
        for (uint32 value = 0; value < NumValue; ++value)
            if (hasValueEx(TValue(value)))
                stream.serialBuffer(vertices + vertex * _ElementSize + _Offset[value], getTypeSize(_Type[value]));
}

void CVertexBuffer::serialOldV1Minus(IStream &stream, uint32 version)
{
    const COldFormat old = readOldFormat(stream);
    const auto count = stream.read<uint32>();
    reserve(0);
    resetTypes();
    setVertexFormat(old.Flags);
    allocateStoredVertices(stream, count);
    // Done after the layout is fixed, and it changes only the type. The offsets and the element
    // size keep the wider weight slot, which is how serialVertices can meet a stored size below
    // the element size.
    setWeightCount(old.WeightCount);

    // All that comes before the weights is stored as it lies in memory.
    const bool skinned = hasValueEx(Weight);
    // With the weights at offset 12 and two of them stored, 12 + 8 = 20 bytes are read for each
    // vertex. The rest of the weight slot is not in the stream.
    const uint32 leadingSize = skinned ? _Offset[Weight] + old.WeightCount * sizeof(float) : _ElementSize;
    for (size_t start = 0; start < _SystemCopy.size(); start += _ElementSize)
    {
        stream.serialBuffer(&_SystemCopy[start], leadingSize);
        // Version 0 stores no palette indices, so reading them there would eat into the next
        // vertex.
        if (skinned && version >= 1)
            stream.serialBuffer(&_SystemCopy[start + _Offset[PaletteSkin]], sizeof(CPaletteSkin));
    }
}

} // namespace KV3D
