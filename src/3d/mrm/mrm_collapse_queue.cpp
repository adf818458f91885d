#include "mrm_collapse_queue.h"

namespace KV3D
{

void CMRMCollapseQueue::siftUp(size_t index)
{
    const CEntry moving = _Entries[index];
    while (index > 0)
    {
        const size_t parent = (index - 1) / Arity;
        if (!leavesBefore(moving, _Entries[parent]))
            break;
        _Entries[index] = _Entries[parent];
        index = parent;
    }
    _Entries[index] = moving;
}

void CMRMCollapseQueue::siftDown(size_t index)
{
    const CEntry moving = _Entries[index];
    const size_t count = _Entries.size();
    for (size_t first = Arity * index + 1; first < count; first = Arity * index + 1)
    {
        size_t cheapest = first;
        for (size_t child = first + 1; child < std::min(first + Arity, count); ++child)
            if (leavesBefore(_Entries[child], _Entries[cheapest]))
                cheapest = child;
        if (!leavesBefore(_Entries[cheapest], moving))
            break;
        _Entries[index] = _Entries[cheapest];
        index = cheapest;
    }
    _Entries[index] = moving;
}

void CMRMCollapseQueue::rebuild()
{
    if (_Entries.size() < 2)
        return;
    for (size_t index = (_Entries.size() - 2) / Arity + 1; index-- > 0;)
        siftDown(index);
}

} // namespace KV3D
