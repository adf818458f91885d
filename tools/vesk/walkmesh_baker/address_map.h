#pragma once

#include "wyx/misc/types.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace KVVESK
{

/// Numbers objects by their address, in one flat table. It cannot be iterated, so no order can come from addresses.
class CAddressMap
{
public:
    static constexpr uint32 None = 0xFFFFFFFF;

    /// It never grows past `maxCount` objects.
    explicit CAddressMap(size_t maxCount) : _Slots(std::bit_ceil(maxCount + maxCount / 4 + 1)) {}

    /// The number that the object has; `number` if it is new.
    uint32 insert(const void *object, uint32 number)
    {
        CSlot &slot = _Slots[findSlot(object)];
        if (!slot.Object)
            slot = {object, number};
        return slot.Number;
    }

    /// None for null and for a stranger.
    uint32 find(const void *object) const { return _Slots[findSlot(object)].Number; }

private:
    struct CSlot
    {
        const void *Object = nullptr;
        uint32 Number = None;
    };

    size_t findSlot(const void *object) const
    {
        constexpr uint64 GoldenRatio = 0x9E3779B97F4A7C15;
        const size_t mask = _Slots.size() - 1;
        size_t slot = (reinterpret_cast<std::uintptr_t>(object) * GoldenRatio >> 32) & mask;
        while (_Slots[slot].Object && _Slots[slot].Object != object)
            slot = (slot + 1) & mask;
        return slot;
    }

    std::vector<CSlot> _Slots;
};

} // namespace KVVESK
