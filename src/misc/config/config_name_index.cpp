#include "config_name_index.h"

#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace KVMISC::CONFIG
{

namespace
{

constexpr size_t FirstSlotCount = 64;

/// The upper half of the name's hash. It also chooses the first slot to try, so that the table grows without
/// reading the names again.
uint32 tagOf(std::string_view name)
{
    return static_cast<uint32>(std::hash<std::string_view>()(name) >> 32);
}

} // namespace

std::optional<size_t> CNameIndex::find(std::string_view name)
{
    catchUp();
    if (_Slots.empty())
        return std::nullopt;
    const CSlot &slot = _Slots[slotOf(name, tagOf(name))];
    if (slot.PositionPlusOne == 0)
        return std::nullopt;
    return slot.PositionPlusOne - 1;
}

void CNameIndex::forget()
{
    _Slots.clear();
    _IndexedCount = 0;
    _FilledCount = 0;
}

void CNameIndex::catchUp()
{
    // A callback may add variables in the middle of a parse, or empty the configuration.
    if (_IndexedCount > _Variables.size())
        forget();
    for (; _IndexedCount < _Variables.size(); ++_IndexedCount)
        add(_IndexedCount);
}

void CNameIndex::add(size_t position)
{
    kvassert(position < UINT32_MAX);
    // At most half full, so that a miss ends soon on an empty slot.
    if (2 * (_FilledCount + 1) > _Slots.size())
        grow();
    const std::string &name = _Variables[position].Name;
    const uint32 tag = tagOf(name);
    CSlot &slot = _Slots[slotOf(name, tag)];
    if (slot.PositionPlusOne != 0)
        return;
    slot = {tag, static_cast<uint32>(position + 1)};
    ++_FilledCount;
}

void CNameIndex::grow()
{
    std::vector<CSlot> old = std::exchange(_Slots, std::vector<CSlot>(std::max(FirstSlotCount, 2 * _Slots.size())));
    const size_t mask = _Slots.size() - 1;
    // The names in the table are all different, so each goes to the first free slot from where its tag points.
    for (const CSlot &entry : old)
    {
        if (entry.PositionPlusOne == 0)
            continue;
        size_t index = entry.Tag & mask;
        while (_Slots[index].PositionPlusOne != 0)
            index = (index + 1) & mask;
        _Slots[index] = entry;
    }
}

size_t CNameIndex::slotOf(std::string_view name, uint32 tag) const
{
    const size_t mask = _Slots.size() - 1;
    for (size_t index = tag & mask;; index = (index + 1) & mask)
    {
        const CSlot &slot = _Slots[index];
        if (slot.PositionPlusOne == 0 || (slot.Tag == tag && _Variables[slot.PositionPlusOne - 1].Name == name))
            return index;
    }
}

} // namespace KVMISC::CONFIG
