#pragma once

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

    enum TRelease
    {
        Released,
        OutOfRange,
        AlreadyFree
    };

    /// An id out of range or already free is left as it is; the owner's assertions say which, and whose it was.
    TRelease release(uint32 id)
    {
        if (id >= _Free.size())
            return OutOfRange;
        if (_Free[id])
            return AlreadyFree;
        _Free[id] = true;
        _FreeIds.push_back(id);
        return Released;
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
