#pragma once

#include "wyx/misc/types.h"

#include <algorithm>
#include <vector>

namespace KV3D
{

/// The edges waiting to be collapsed, cheapest on top. A heap of four children a node: half as deep as a binary one,
/// and the children of a node lie side by side, on one or two cache lines.
class CMRMCollapseQueue
{
public:
    /// Equal costs leave in the order in which they came, and that order reaches the files: `Sequence` counts the
    /// entries made. As no two entries are equal, the heap's shape never changes which one leaves first.
    struct CEntry
    {
        float Cost;
        sint32 Face;
        uint64 Sequence : 62;
        uint64 Edge : 2;
    };

    void reserve(size_t count) { _Entries.reserve(count); }
    size_t size() const { return _Entries.size(); }
    bool empty() const { return _Entries.empty(); }
    const CEntry &top() const { return _Entries.front(); }

    void push(const CEntry &entry)
    {
        _Entries.push_back(entry);
        siftUp(_Entries.size() - 1);
    }

    void pop()
    {
        _Entries.front() = _Entries.back();
        _Entries.pop_back();
        if (!_Entries.empty())
            siftDown(0);
    }

    /// Keeps the entries for which `isDead` is false.
    template <class TIsDead>
    void eraseIf(TIsDead isDead)
    {
        std::erase_if(_Entries, isDead);
        rebuild();
    }

private:
    static constexpr size_t Arity = 4;

    static bool leavesBefore(const CEntry &entry, const CEntry &other)
    {
        return entry.Cost != other.Cost ? entry.Cost < other.Cost : entry.Sequence < other.Sequence;
    }

    void siftUp(size_t index);
    void siftDown(size_t index);
    void rebuild();

    std::vector<CEntry> _Entries;
};

} // namespace KV3D
