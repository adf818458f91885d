#pragma once

#include "wyx/misc/log/debug.h"
#include "wyx/misc/types.h"

#include <vector>

namespace KV3D
{

/// The ids 0 to size()-1 of a store that only grows, each one in use or free. The id freed last is handed out first;
/// the ids that growing adds are handed out from the lowest.
class CFreeIdList
{
public:
    uint32 size() const { return static_cast<uint32>(_Free.size()); }
    uint32 countFree() const { return static_cast<uint32>(_FreeIds.size()); }
    bool hasFree() const { return !_FreeIds.empty(); }

    /// Adds the ids from size() up to `newSize`, all free.
    void grow(uint32 newSize)
    {
        const uint32 oldSize = size();
        _Free.resize(newSize, true);
        for (uint32 id = newSize; id-- > oldSize;)
            _FreeIds.push_back(id);
    }

    /// There must be a free id.
    uint32 take()
    {
        const uint32 id = _FreeIds.back();
        _FreeIds.pop_back();
        _Free[id] = false;
        return id;
    }

    /// An id out of range or already free fails an assertion and is otherwise ignored.
    void release(uint32 id)
    {
        const bool exists = id < _Free.size();
        const bool alreadyFree = exists && _Free[id];
        kvassertAs(exists, "vid<_NumVerticesAllocated");
        kvassertAs(!alreadyFree, "!_VertexInfos[vid].Free");
        if (!exists || alreadyFree)
            return;
        _Free[id] = true;
        _FreeIds.push_back(id);
    }

    void clear()
    {
        _FreeIds.clear();
        _Free.clear();
    }

private:
    std::vector<uint32> _FreeIds;
    std::vector<bool> _Free;
};

} // namespace KV3D
