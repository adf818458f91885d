#pragma once

#include "wyx/3d/driver/driver_buffer.h"
#include "wyx/misc/log/debug.h"

#include <string>
#include <type_traits>
#include <vector>

namespace KVMISC
{
class IStream;
}

namespace KV3D
{

class CIndexBufferRead;
class CIndexBufferReadWrite;

/// The vertex numbers of a list of triangles or lines.
class CIndexBuffer : public CDriverBuffer
{
public:
    enum TFormat
    {
        Indices16,
        Indices32
    };

    explicit CIndexBuffer(std::string name = {});
    /// Copies take the data from wherever it lives, but not the name.
    CIndexBuffer(const CIndexBuffer &other);
    CIndexBuffer &operator=(const CIndexBuffer &other);

    /// A change keeps the count but zeroes the indices. The default is `Indices32`.
    void setFormat(TFormat format);
    TFormat getFormat() const { return _ElementSize == sizeof(uint16) ? Indices16 : Indices32; }
    uint32 getIndexNumBytes() const { return _ElementSize; }

    /// Keeps the indices and never shrinks the capacity.
    void setNumIndexes(uint32 count) { setCount(count); }
    uint32 getNumIndexes() const { return _Count; }
    void deleteAllIndexes() { deleteAll(); }

    /// The indices in use, whatever their width and wherever they live.
    std::vector<uint32> getIndexes() const;
    /// Replaces the indices and keeps the format, which they must fit.
    void setIndexes(std::span<const uint32> indexes);

    /// A `last` of 0 stands for the count. Only the outermost lock may have a range.
    void lock(CIndexBufferReadWrite &accessor, uint32 first = 0, uint32 last = 0);
    void lock(CIndexBufferRead &accessor, uint32 first = 0, uint32 last = 0) const;

    /// Files hold 32-bit indices. Reading keeps the buffer's format, and throws EStream for an index that it cannot
    /// hold.
    void serial(KVMISC::IStream &stream);

private:
    template <bool Writable>
    friend class CIndexAccessor;

    static const CKind Kind;

    void readPrimitiveBlock(KVMISC::IStream &stream);
    void restoreFromSerialVector(KVMISC::IStream &stream, const std::vector<uint32> &src, uint64 count,
                                 uint64 capacity);
};

/// Holds one lock of an index buffer until it is unlocked, bound again or destroyed. Positions are not checked. An
/// accessor that holds no lock reports each use, answers null and writes nothing.
template <bool Writable>
class CIndexAccessor
{
public:
    CIndexAccessor() = default;
    CIndexAccessor(const CIndexAccessor &) = delete;
    CIndexAccessor &operator=(const CIndexAccessor &) = delete;
    ~CIndexAccessor() { unlock(); }

    void unlock()
    {
        if (_Parent)
            _Parent->unlock();
        _Parent = nullptr;
    }

    CIndexBuffer::TFormat getFormat() const
    {
        kvassert(_Parent);
        return _Parent ? _Parent->getFormat() : CIndexBuffer::Indices32;
    }
    uint32 getIndexNumBytes() const { return getFormat() == CIndexBuffer::Indices16 ? 2 : 4; }

    /// Null while unbound, and for a buffer that has no indices.
    std::conditional_t<Writable, void *, const void *> getPtr(uint32 position = 0) const
    {
        kvassert(_Parent);
        if (!_Parent)
            return nullptr;
        kvassert(_Parent->checkLockedBuffer());
        uint8 *indexes = _Parent->_LockedBuffer;
        return indexes ? indexes + size_t{position} * _Parent->getIndexNumBytes() : nullptr;
    }

    /// 0 where `getPtr` is null.
    uint32 getIndex(uint32 position) const
    {
        const void *index = getPtr(position);
        if (!index)
            return 0;
        return isNarrow() ? *static_cast<const uint16 *>(index) : *static_cast<const uint32 *>(index);
    }

protected:
    friend class CIndexBuffer;

    bool isNarrow() const { return _Parent->getFormat() == CIndexBuffer::Indices16; }

    const CIndexBuffer *_Parent = nullptr;
};

class CIndexBufferRead : public CIndexAccessor<false>
{
public:
    CIndexBufferRead() = default;
    explicit CIndexBufferRead(const CIndexBuffer &buffer) { buffer.lock(*this); }
};

/// Positions count indices, not lines or triangles. A 16-bit buffer keeps the low bits of a value.
class CIndexBufferReadWrite : public CIndexAccessor<true>
{
public:
    CIndexBufferReadWrite() = default;
    explicit CIndexBufferReadWrite(CIndexBuffer &buffer) { buffer.lock(*this); }

    void setIndex(uint32 position, uint32 value) { store(position, value); }
    void setLine(uint32 position, uint32 a, uint32 b) { store(position, a, b); }
    void setTri(uint32 position, uint32 a, uint32 b, uint32 c) { store(position, a, b, c); }

private:
    template <class... TValues>
    void store(uint32 position, TValues... values)
    {
        void *first = getPtr(position);
        if (!first)
            return;
        if (isNarrow())
        {
            auto *next = static_cast<uint16 *>(first);
            ((*next++ = static_cast<uint16>(values)), ...);
        }
        else
        {
            auto *next = static_cast<uint32 *>(first);
            ((*next++ = values), ...);
        }
    }
};

} // namespace KV3D
