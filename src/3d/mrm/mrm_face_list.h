#pragma once

#include "wyx/misc/types.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace KV3D
{

/// The faces around one vertex of the collapser, in the order in which they were added. A short list lives inside
/// the vertex's record, so that a walk around a vertex reads one cache line; a longer one moves whole to the heap.
class CMRMFaceList
{
public:
    /// Most vertices of a closed surface touch six faces, and a collapse gives the kept vertex a few more.
    static constexpr uint32 InlineCapacity = 10;

    CMRMFaceList() = default;
    CMRMFaceList(const CMRMFaceList &) = delete;
    CMRMFaceList &operator=(const CMRMFaceList &) = delete;
    CMRMFaceList(CMRMFaceList &&other) noexcept : _Size(other._Size), _Capacity(other._Capacity)
    {
        std::memcpy(&_Storage, &other._Storage, sizeof(_Storage));
        other._Size = 0;
        other._Capacity = InlineCapacity;
    }
    CMRMFaceList &operator=(CMRMFaceList &&) = delete;
    ~CMRMFaceList()
    {
        if (onHeap())
            delete[] _Storage.Heap;
    }

    uint32 size() const { return _Size; }
    bool empty() const { return _Size == 0; }
    const sint32 *data() const { return onHeap() ? _Storage.Heap : _Storage.Inline; }
    const sint32 *begin() const { return data(); }
    const sint32 *end() const { return data() + _Size; }
    sint32 operator[](size_t index) const { return data()[index]; }

    void reserve(uint32 count)
    {
        if (count > _Capacity)
            grow(count);
    }

    void push_back(sint32 face)
    {
        if (_Size == _Capacity)
            grow(2 * _Capacity);
        data()[_Size++] = face;
    }

    /// `faces` must not lie in this list.
    void append(std::span<const sint32> faces)
    {
        const auto needed = uint32(_Size + faces.size());
        if (needed > _Capacity)
            grow(std::max(needed, 2 * _Capacity));
        std::ranges::copy(faces, data() + _Size);
        _Size = needed;
    }

    /// Keeps the order of the others.
    template <class TPredicate>
    void eraseIf(TPredicate predicate)
    {
        sint32 *first = data();
        _Size = uint32(std::remove_if(first, first + _Size, predicate) - first);
    }
    void erase(sint32 face)
    {
        eraseIf([face](sint32 listed) { return listed == face; });
    }

private:
    bool onHeap() const { return _Capacity > InlineCapacity; }
    sint32 *data() { return onHeap() ? _Storage.Heap : _Storage.Inline; }

    void grow(uint32 capacity)
    {
        auto *heap = new sint32[capacity];
        std::copy_n(data(), _Size, heap);
        if (onHeap())
            delete[] _Storage.Heap;
        _Storage.Heap = heap;
        _Capacity = capacity;
    }

    uint32 _Size = 0;
    uint32 _Capacity = InlineCapacity;
    union
    {
        sint32 Inline[InlineCapacity];
        sint32 *Heap;
    } _Storage{};
};

} // namespace KV3D
