#include "mrm_collapse_queue.h"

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
    const size_t numEntries = size();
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

void CMRMCollapseQueue::rebuild()
{
    if (size() < 2)
        return;
    for (size_t index = (size() - 2) / Arity + 1; index-- > 0;)
        siftDown(index);
}

} // namespace KV3D
