#include "mrm_collapse_queue.h"

#include <array>

namespace KV3D
{

void CMRMCollapseQueue::siftUp(size_t index)
{
    const CEntry moving = at(index);
    while (index > 0)
    {
        const size_t parent = (index - 1) / Arity;
        if (!leavesBefore(moving, at(parent)))
            break;
        at(index) = at(parent);
        index = parent;
    }
    at(index) = moving;
}

void CMRMCollapseQueue::siftDown(size_t index)
{
    const CEntry moving = at(index);
    const size_t numEntries = heapSize();
    for (size_t first = Arity * index + 1; first < numEntries; first = Arity * index + 1)
    {
        prefetchGrandchildren(index, numEntries);
        // They fill one line.
        const CEntry *children = &at(first);
        const size_t count = std::min(Arity, numEntries - first);
        size_t cheapest = 0;
        for (size_t child = 1; child < count; ++child)
            if (leavesBefore(children[child], children[cheapest]))
                cheapest = child;
        if (!leavesBefore(children[cheapest], moving))
            break;
        at(index) = children[cheapest];
        index = first + cheapest;
    }
    at(index) = moving;
}

void CMRMCollapseQueue::chooseBound()
{
    // Once few are left, the heap takes them, and every entry from then on.
    const size_t count = _Aside.size();
    if (count <= 2 * RefillSize)
    {
        _HeapTakesAll = true;
        return;
    }
    // Evenly spread samples of the entries aside estimate the key that as many as wanted precede. At least the
    // cheapest sample goes into the heap.
    constexpr size_t NumSamples = 256;
    std::array<CEntry, NumSamples> samples;
    for (size_t index = 0; index < NumSamples; ++index)
        samples[index] = _Aside[index * count / NumSamples];
    const size_t wanted = std::max(RefillSize, count / RefillShare);
    const size_t rank = std::max<size_t>(1, NumSamples * wanted / count);
    std::nth_element(samples.begin(), samples.begin() + ptrdiff_t(rank), samples.end(), leavesBefore);
    _Bound = samples[rank];
}

void CMRMCollapseQueue::takeBelowBound()
{
    auto kept = _Aside.begin();
    for (const CEntry &entry : _Aside)
    {
        if (_HeapTakesAll || leavesBefore(entry, _Bound))
            _Slots.push_back(entry);
        else
            *kept++ = entry;
    }
    _Aside.erase(kept, _Aside.end());
    rebuild();
}

void CMRMCollapseQueue::rebuild()
{
    if (heapSize() < 2)
        return;
    for (size_t index = (heapSize() - 2) / Arity + 1; index-- > 0;)
        siftDown(index);
}

} // namespace KV3D
