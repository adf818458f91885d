#pragma once

#include "wyx/misc/types.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace KV3D
{

/// The edges waiting to be collapsed, cheapest on top. A heap of four children a node: half as deep as a binary one,
/// and the children of a node fill one cache line, as the root sits at the end of a line of its own.
class CMRMCollapseQueue
{
public:
    /// Equal costs leave in the order in which they came, and that order reaches the files: `Sequence` counts the
    /// entries made, and the caller knows which edge each one is for. As no two entries are equal, the queue's shape
    /// never changes which one leaves first, unless a cost is NaN, as a position that is not finite makes it: such a
    /// cost compares with nothing, and then where the heap keeps each entry decides. So the arity, and when the
    /// collapser compacts the heap, reach the files of such meshes.
    struct CEntry
    {
        float Cost;
        uint32 Sequence;
    };

    /// `ordered` says that no cost is NaN. Then the heap holds only the cheapest entries, small enough to stay in the
    /// cache, and the others wait aside, unsorted, until the heap runs out. Else every entry goes into the heap, whose
    /// shape then decides the order as above.
    explicit CMRMCollapseQueue(bool ordered = false) : _HeapTakesAll(!ordered) {}

    void reserve(size_t count)
    {
        if (_HeapTakesAll)
            _Slots.reserve(count + Offset);
        else
            _Aside.reserve(count);
    }
    /// The entries in the heap and aside.
    size_t size() const { return heapSize() + _Aside.size(); }
    /// Whether the heap is empty; entries may still wait aside, for `refill`.
    bool empty() const { return _Slots.size() == Offset; }
    const CEntry &top() const { return _Slots[Offset]; }

    void push(const CEntry &entry)
    {
        if (!_HeapTakesAll && !leavesBefore(entry, _Bound))
        {
            _Aside.push_back(entry);
            return;
        }
        _Slots.push_back(entry);
        siftUp(heapSize() - 1);
    }

    void pop()
    {
        _Slots[Offset] = _Slots.back();
        _Slots.pop_back();
        if (!empty())
            siftDown(0);
    }

    /// Keeps the entries for which `isDead` is false.
    template <class TIsDead>
    void eraseIf(TIsDead isDead)
    {
        _Slots.erase(std::remove_if(_Slots.begin() + Offset, _Slots.end(), isDead), _Slots.end());
        rebuild();
        std::erase_if(_Aside, isDead);
    }

    /// Once the heap is empty: drops the dead entries aside and moves the cheapest of the others into the heap. False
    /// when none is left.
    template <class TIsDead>
    bool refill(TIsDead isDead)
    {
        std::erase_if(_Aside, isDead);
        if (_Aside.empty())
            return false;
        chooseBound();
        takeBelowBound();
        return true;
    }

private:
    static constexpr size_t Arity = 4;
    static constexpr size_t LineSize = 64;
    static_assert(LineSize % (sizeof(CEntry) * Arity) == 0 && (sizeof(CEntry) * Arity * Arity) % LineSize == 0);
    /// Entry `index` is in slot `index + Offset`, which puts the children of a node in one line.
    static constexpr size_t Offset = Arity - 1;

    template <class T>
    struct CLineAllocator
    {
        using value_type = T;

        CLineAllocator() = default;
        template <class U>
        CLineAllocator(const CLineAllocator<U> &)
        {
        }

        T *allocate(size_t count)
        {
            return static_cast<T *>(::operator new(count * sizeof(T), std::align_val_t{LineSize}));
        }
        void deallocate(T *pointer, size_t) { ::operator delete(pointer, std::align_val_t{LineSize}); }

        bool operator==(const CLineAllocator &) const = default;
    };

    /// The heap takes about this many entries at a time from those aside: it then stays within the faster caches, and
    /// the entries aside are read seldom. When more than `RefillShare` times as many wait, it takes that share of them,
    /// as each refill reads every entry aside: a larger mesh then needs no more refills than a smaller one.
    static constexpr size_t RefillSize = 8192;
    static constexpr size_t RefillShare = 16;

    static bool leavesBefore(const CEntry &entry, const CEntry &other)
    {
        return entry.Cost != other.Cost ? entry.Cost < other.Cost : entry.Sequence < other.Sequence;
    }

    size_t heapSize() const { return _Slots.size() - Offset; }
    CEntry &at(size_t index) { return _Slots[index + Offset]; }

    /// Asks for the lines of the grandchildren of `index`, two lines side by side, so that a sift down finds the
    /// next level arriving whichever child it takes. Inlined, as the compiler sees no effect in a call that only asks
    /// for lines, and would drop it.
    [[gnu::always_inline]] void prefetchGrandchildren(size_t index, size_t numEntries) const
    {
        constexpr size_t EntriesPerLine = LineSize / sizeof(CEntry);
        const size_t first = Arity * Arity * index + Arity + 1;
        const size_t end = std::min(first + Arity * Arity, numEntries);
        for (size_t entry = first; entry < end; entry += EntriesPerLine)
            __builtin_prefetch(&_Slots[entry + Offset]);
    }

    void siftUp(size_t index);
    void siftDown(size_t index);
    void rebuild();
    void chooseBound();
    void takeBelowBound();

    /// The first `Offset` slots are unused.
    std::vector<CEntry, CLineAllocator<CEntry>> _Slots = std::vector<CEntry, CLineAllocator<CEntry>>(Offset);
    /// Every entry aside leaves after every entry in the heap: none leaves before `_Bound`, and all those in the heap
    /// do, unless the heap takes all.
    std::vector<CEntry> _Aside;
    bool _HeapTakesAll;
    /// Nothing leaves before this one, so that all that come before the first refill wait aside.
    CEntry _Bound{-std::numeric_limits<float>::infinity(), 0};
};

} // namespace KV3D
