/*
 * Holds indices stored as 16 or 32 bits, while getIndexes and setIndexes exchange them as 32-bit
 * values. Reading a file has a path per version, and these meet in restoreFromSerialVector, which
 * checks the numbers before it changes the buffer.
 */
#include "wyx/3d/driver/index_buffer.h"

#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// Spare capacity takes no room in a file, so only a fixed limit keeps a damaged one from asking for gigabytes.
constexpr uint64 MaxSpareCapacity = 1 << 22;

/// One kind of primitive in the oldest form. The numbers count primitives.
struct CPrimitiveList
{
    uint32 Count = 0;
    uint32 Capacity = 0;
    std::vector<uint32> Indexes;

    void serial(IStream &stream) { stream.serial(Count, Capacity, Indexes); }
};

template <class TIndex>
std::vector<uint32> widen(const uint8 *bytes, uint32 count)
{
    const auto *indexes = reinterpret_cast<const TIndex *>(bytes);
    return {indexes, indexes + count};
}

} // namespace

const CDriverBuffer::CKind CIndexBuffer::Kind = {false, "The index buffer is locked.", "Index buffer not locked",
                                                 "Try to read a write only index buffer",
                                                 "_LockedBuffer || (!isResident() && _NonResidentIndexes.empty())"};

CIndexBuffer::CIndexBuffer(std::string name) : CDriverBuffer(Kind, sizeof(uint32), std::move(name)) {}

// Delegation gives the base its kind and element size before the content is assigned.
CIndexBuffer::CIndexBuffer(const CIndexBuffer &other) : CIndexBuffer()
{
    assign(other);
}

CIndexBuffer &CIndexBuffer::operator=(const CIndexBuffer &other)
{
    if (this != &other)
        assign(other);
    return *this;
}

void CIndexBuffer::setFormat(TFormat format)
{
    if (format == getFormat())
        return;
    // The count outlives the format change but the values don't: nothing converts them, so the
    // caller has to fill the buffer again.
    const uint32 count = _Count;
    deleteAllIndexes();
    setElementSize(format == Indices16 ? sizeof(uint16) : sizeof(uint32));
    setNumIndexes(count);
}

std::vector<uint32> CIndexBuffer::getIndexes() const
{
    // The scratch vector has to live as long as bytes, which may point into it.
    std::vector<uint8> scratch;
    const uint8 *bytes = readContent(scratch).data();
    return getFormat() == Indices16 ? widen<uint16>(bytes, _Count) : widen<uint32>(bytes, _Count);
}

void CIndexBuffer::setIndexes(std::span<const uint32> indexes)
{
    // The buffer is resized before the accessor is made, so the copy has room for the whole span.
    // In the 16-bit format the upper half of an index is dropped: 65537 would become 1.
    setNumIndexes(static_cast<uint32>(indexes.size()));
    const CIndexBufferReadWrite accessor(*this);
    if (getFormat() == Indices16)
        std::ranges::transform(indexes, static_cast<uint16 *>(accessor.getPtr()),
                               [](uint32 index) { return static_cast<uint16>(index); });
    else
        std::ranges::copy(indexes, static_cast<uint32 *>(accessor.getPtr()));
}

void CIndexBuffer::lock(CIndexBufferReadWrite &accessor, uint32 first, uint32 last)
{
    // An accessor remembers one buffer, so a lock it still holds must be given up before _Parent
    // is replaced.
    accessor.unlock();
    accessor._Parent = this;
    addLock(first, last, false);
}

void CIndexBuffer::lock(CIndexBufferRead &accessor, uint32 first, uint32 last) const
{
    accessor.unlock();
    accessor._Parent = this;
    addLock(first, last, true);
}

void CIndexBuffer::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(2);
    // Files hold 32-bit indices whatever the format in memory. The order written here must match
    // the reads below.
    if (!stream.isReading())
        return stream.write(_Count, _Capacity, getIndexes(), _PreferredMemory);
    if (version == 0)
        return readPrimitiveBlock(stream);

    // From version 1 on the same layout counts indices, so no factor of 3 applies.
    const auto stored = stream.read<CPrimitiveList>();
    restoreFromSerialVector(stream, stored.Indexes, stored.Count, stored.Capacity);
    stream.serialCheckedEnum(_PreferredMemory, AGPVolatile);
    // Version 1 has five more flags at the end. They are read and dropped to keep the stream in
    // step.
    if (version == 1)
        stream.read<std::array<bool, 5>>();
}

void CIndexBuffer::readPrimitiveBlock(IStream &stream)
{
    CPrimitiveList lines;
    CPrimitiveList triangles;
    CPrimitiveList quads;
    // The lines and quads go unused but must be read to reach what follows them. The factor 3
    // below is applied in 64 bits, because 1431655766 triangles would wrap to 2 indices in 32.
    stream.serial(lines, triangles, quads);
    restoreFromSerialVector(stream, triangles.Indexes, uint64{triangles.Count} * 3, uint64{triangles.Capacity} * 3);
}

void CIndexBuffer::restoreFromSerialVector(IStream &stream, const std::vector<uint32> &src, uint64 count,
                                           uint64 capacity)
{
    stream.checkData(count <= src.size() && count <= capacity, "more indices than the buffer holds");
    stream.checkData(capacity <= src.size() + MaxSpareCapacity, "index capacity too large");
    // Values between count and capacity are kept too. With 12 stored, count 6 and capacity 20, all
    // 12 are written and the 8 spare ones are claimed as 32 bytes.
    const auto kept = std::span(src).first(std::min<size_t>(src.size(), capacity));
    stream.claimUnstoredBytes((capacity - kept.size()) * sizeof(uint32));
    const bool fits = getFormat() == Indices32 || std::ranges::all_of(kept, [](uint32 i) { return i <= 0xffff; });
    stream.checkData(fits, "index above 65535 in a 16-bit buffer");

    reserve(0);
    releaseDriverCopy();
    reserve(static_cast<uint32>(capacity));
    setIndexes(kept);
    // This comes last because setIndexes has set the count to the number of values kept.
    setNumIndexes(static_cast<uint32>(count));
}

} // namespace KV3D
