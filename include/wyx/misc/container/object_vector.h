#pragma once

#include "wyx/misc/container/reallocation_failed.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/misc/types.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace KVMISC
{

/// An array without spare capacity: every change of size reallocates, so never grow it one element at a time.
/// Without `CallCtorDtor` the elements are plain bytes, and those added are zero.
template <class T, bool CallCtorDtor = true>
class CObjectVector
{
public:
    using value_type = T;

    CObjectVector() = default;
    CObjectVector(const CObjectVector &other) : CObjectVector() { *this = other; }
    CObjectVector(CObjectVector &&other) noexcept { swap(other); }
    ~CObjectVector() { clear(); }

    CObjectVector &operator=(const CObjectVector &other)
    {
        if (this != &other)
        {
            resize(other._Size);
            copy(0, _Size, other._Ptr);
        }
        return *this;
    }
    CObjectVector &operator=(CObjectVector &&other) noexcept
    {
        CObjectVector(std::move(other)).swap(*this);
        return *this;
    }

    void swap(CObjectVector &other) noexcept
    {
        std::swap(_Ptr, other._Ptr);
        std::swap(_Size, other._Size);
    }

    uint32 size() const { return _Size; }
    bool empty() const { return _Size == 0; }
    /// Null when empty.
    T *data() { return _Ptr; }
    const T *data() const { return _Ptr; }
    T &operator[](size_t index) { return _Ptr[index]; }
    const T &operator[](size_t index) const { return _Ptr[index]; }
    T *begin() { return _Ptr; }
    const T *begin() const { return _Ptr; }
    T *end() { return _Ptr + _Size; }
    const T *end() const { return _Ptr + _Size; }

    /// Throws EReallocationFailed, with the vector unchanged, when there is no memory.
    void resize(size_t size)
    {
        if (size == 0)
            clear();
        else if (size != _Size)
            reallocate(size);
    }

    void clear()
    {
        if constexpr (CallCtorDtor)
            std::destroy_n(_Ptr, _Size);
        std::free(std::exchange(_Ptr, nullptr));
        _Size = 0;
    }

    /// Overwrites the elements from `dstFirst` up to `dstLast`, excluded. The source must not overlap them.
    void copy(uint32 dstFirst, uint32 dstLast, const T *srcFirst)
    {
        if (dstFirst >= dstLast)
            return;
        kvassertAs(dstLast <= _Size, "dstLast<=_Size");
        if (dstLast <= _Size)
            std::copy_n(srcFirst, dstLast - dstFirst, _Ptr + dstFirst);
    }

    /// A sint32 count, then the elements.
    void serial(IStream &stream)
    {
        if constexpr (OneOf<T, uint8, sint8>)
        {
            if (stream.isXmlMode())
                return serialBytesAsNodes(stream);
        }
        stream.serialContainer(*this);
    }

private:
    void reallocate(size_t size)
    {
        static_assert(CallCtorDtor || std::is_trivially_copyable_v<T>, "these elements are not plain bytes");
        static_assert(alignof(T) <= alignof(std::max_align_t));

        const bool fits = size <= std::numeric_limits<uint32>::max();
        std::unique_ptr<T, void (*)(void *)> array(fits ? static_cast<T *>(std::calloc(size, sizeof(T))) : nullptr,
                                                   std::free);
        if (!array)
            throw EReallocationFailed();

        const size_t kept = std::min<size_t>(size, _Size);
        if constexpr (CallCtorDtor)
            std::uninitialized_value_construct_n(array.get() + kept, size - kept);
        std::uninitialized_move_n(_Ptr, kept, array.get());

        clear();
        _Ptr = array.release();
        _Size = static_cast<uint32>(size);
    }

    /// The streams store a container of bytes as one block, whereas here each has its own node.
    void serialBytesAsNodes(IStream &stream)
    {
        struct CByte
        {
            T Value;
            void serial(IStream &byteStream) { byteStream.serial(Value); }
        };
        std::vector<CByte> bytes(_Size);
        std::transform(begin(), end(), bytes.begin(), [](T value) { return CByte{value}; });
        stream.serialContainer(bytes);
        if (!stream.isReading())
            return;
        resize(bytes.size());
        std::transform(bytes.begin(), bytes.end(), begin(), [](CByte byte) { return byte.Value; });
    }

    T *_Ptr = nullptr;
    uint32 _Size = 0;
};

} // namespace KVMISC
