/*
 * Keeps a stream's bytes in one growable heap block that several streams may share. A reading
 * stream takes the whole block as its data, while a writing stream counts only the bytes before
 * its position and holds the rest as spare room. Binary values go through transfer, which copies
 * at the position and then moves it on. Code that changes the bytes first gets a block of its own,
 * through resizeBuffer or detachBuffer.
 */
#include "wyx/misc/stream/mem_stream.h"

#include "wyx/misc/container/reallocation_failed.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace KVMISC
{
namespace
{

constexpr uint32 MinCapacity = 16;
constexpr uint64 MaxSize = std::numeric_limits<uint32>::max();

} // namespace

/// Not a vector: growing neither clears the new room nor, for a large array, moves the old bytes.
struct CMemStream::CHolder
{
    CHolder() = default;
    CHolder(const CHolder &) = delete;
    CHolder &operator=(const CHolder &) = delete;
    ~CHolder() { std::free(Bytes); }

    // realloc keeps the old bytes that fit and leaves new room undefined, so callers must fill it
    // before it is read. Size 0 is handled apart because realloc gives no portable result for it.
    // If the allocation fails, Bytes and Size still describe the old block.
    void resize(uint32 size)
    {
        if (size == 0)
            std::free(std::exchange(Bytes, nullptr));
        else if (void *moved = std::realloc(Bytes, size))
            Bytes = static_cast<uint8 *>(moved);
        else
            throw EReallocationFailed();
        Size = size;
    }

    uint8 *Bytes = nullptr;
    uint32 Size = 0;
};

// A requested capacity of 0 becomes 16, while 100 stays 100. Only a writing stream allocates it.
CMemStream::CMemStream(bool reading, bool stringMode, uint32 defaultCapacity)
    : IStream(reading), _StringMode(stringMode), _DefaultCapacity(std::max(defaultCapacity, MinCapacity))
{
    initBuffer();
}

CMemStream::CMemStream(std::span<const uint8> bytes) : CMemStream(true)
{
    resizeBuffer(bytes.size());
    std::copy(bytes.begin(), bytes.end(), _Buffer->Bytes);
}

void CMemStream::swap(CMemStream &other)
{
    IStream::swap(other);
    std::swap(_Buffer, other._Buffer);
    std::swap(_Pos, other._Pos);
    std::swap(_FurthestPos, other._FurthestPos);
    std::swap(_StringMode, other._StringMode);
    std::swap(_DefaultCapacity, other._DefaultCapacity);
}

// Replaces the holder instead of emptying it, so streams that share the old one keep their bytes.
void CMemStream::initBuffer()
{
    _Buffer = std::make_shared<CHolder>();
    _Pos = 0;
    _FurthestPos = 0;
    if (!isReading())
        _Buffer->resize(_DefaultCapacity);
}

std::span<const uint8> CMemStream::getBuffer() const
{
    return {_Buffer->Bytes, _Buffer->Size};
}

// Resizing to the present size is done for its side effect: resizeBuffer gives a sharer its own
// copy. The pointer holds only until the next resize.
uint8 *CMemStream::detachBuffer()
{
    if (_Buffer.use_count() > 1)
        resizeBuffer(_Buffer->Size);
    return _Buffer->Bytes;
}

// The size comes in 64 bits so that a sum beyond the 32-bit range is refused here and not wrapped
// by the casts.
void CMemStream::resizeBuffer(uint64 size)
{
    if (size > MaxSize)
        throw EReallocationFailed();
    if (_Buffer.use_count() == 1)
        return _Buffer->resize(uint32(size));

    // The other sharers go on using the old holder; this stream takes along the bytes that fit.
    auto copy = std::make_shared<CHolder>();
    copy->resize(uint32(size));
    std::copy_n(_Buffer->Bytes, std::min(copy->Size, _Buffer->Size), copy->Bytes);
    _Buffer = std::move(copy);
}

uint32 CMemStream::length() const
{
    return isReading() ? _Buffer->Size : _Pos;
}

// The count checks in IStream take 0 as no limit, so a writing stream is not held to what it has
// written so far.
uint64 CMemStream::getStreamSize() const
{
    return isReading() ? length() : 0;
}

uint8 *CMemStream::bufferToFill(uint32 size)
{
    resizeBuffer(size);
    // Rewound, a writing stream would hold none of what the caller puts there.
    _Pos = isReading() ? 0 : size;
    _FurthestPos = 0;
    return _Buffer->Bytes;
}

void CMemStream::fill(const uint8 *source, uint32 size)
{
    std::copy_n(source, size, bufferToFill(size));
}

void CMemStream::resize(uint32 size)
{
    if (size == length())
        return;
    const uint32 oldSize = _Buffer->Size;
    resizeBuffer(size);
    // The holder leaves new room undefined, so it is zeroed here.
    if (size > oldSize)
        std::fill_n(_Buffer->Bytes + oldSize, size - oldSize, 0);
    _Pos = std::min(_Pos, size);
    _FurthestPos = std::min(_FurthestPos, size);
}

void CMemStream::clear()
{
    resetPtrTable();
    initBuffer();
}

void CMemStream::resetBufPos()
{
    _Pos = 0;
}

// Written data is cut to the position first, so that spare room does not become readable: 5 bytes
// in a block of 16 leave a block of 5, read from 0. The other way round, the position goes to the
// end and writing appends. The direction flips last because the lines before it test the old one.
void CMemStream::invert()
{
    if (!isReading())
        resizeBuffer(_Pos);
    _Pos = isReading() ? _Buffer->Size : 0;
    _FurthestPos = 0;
    resetPtrTable();
    setReading(!isReading());
}

bool CMemStream::seek(sint64 offset, TSeekOrigin origin)
{
    if (origin != Begin && origin != Current && origin != End)
        return true;

    // _FurthestPos keeps the end known after a step back. With 10 bytes written, seeking to 4 from
    // Begin records 10, and a later seek to End with offset 0 returns to 10.
    const uint32 end = std::max(length(), _FurthestPos);
    const sint64 start = origin == Begin ? 0 : origin == Current ? _Pos : end;
    // Compared this way round because start + offset could overflow for an extreme offset.
    if (offset < -start || offset > end - start)
        return false;

    if (!isReading())
        _FurthestPos = end;
    _Pos = uint32(start + offset);
    return true;
}

bool CMemStream::canRead(uint32 length) const
{
    // Widened, since a 32-bit sum could wrap to a small number and pass the test.
    return uint64(_Pos) + length <= _Buffer->Size;
}

void CMemStream::transfer(uint8 *bytes, uint32 length)
{
    if (isReading())
        std::memcpy(bytes, _Buffer->Bytes + _Pos, length);
    else
    {
        const uint64 end = uint64(_Pos) + length;
        // Growing past the need spares later small writes a reallocation: a full block of 16 that
        // takes 4 more becomes 36. MaxSize caps only the spare room; an end beyond it still
        // reaches resizeBuffer, which throws.
        if (end > _Buffer->Size)
            resizeBuffer(std::max(end, std::min(2 * uint64(_Buffer->Size) + length, MaxSize)));
        // Without growth the block may still be shared, so it is detached before it is written to.
        std::memcpy(detachBuffer() + _Pos, bytes, length);
    }
    _Pos += length;
}

void CMemStream::serialBuffer(uint8 *buffer, uint32 length)
{
    // Tested before the pointer, so an empty block may come with a null buffer.
    if (length == 0)
        return;
    kvassertAs(buffer, "buf != NULL");
    if (!buffer)
        return;
    if (isReading() && !canRead(length))
        throw EStreamOverflow("CMemStream serialBuffer overflow: Read past %u bytes", _Buffer->Size);
    transfer(buffer, length);
}

void CMemStream::serialScalar(CScalarRef value)
{
    if (_StringMode)
        return serialTextScalar(value);
    if (isReading() && !canRead(value.Size))
        throw EStreamOverflow();
    transfer(value.Bytes, value.Size);
}

std::string CMemStream::toString(bool hexFormat) const
{
    std::string text;
    for (const uint8 byte : bytes())
    {
        // Padded with a space, not a zero: byte 10 gives " A ".
        if (hexFormat)
            text += KVMISC::toString("%2X ", byte);
        else
            text += byte < ' ' ? '.' : char(byte);
    }
    return text;
}

} // namespace KVMISC
