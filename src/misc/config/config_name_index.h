#pragma once

#include "config_value.h"

#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace KVMISC::CONFIG
{

/// Finds a configuration's variables by name: the first of that name, as they stand in order.
///
/// One flat table of hash tags and positions, probed in a row. A look-up that misses reads no variable, and a hit
/// reads only those whose tag it matched, so that a file of many thousand variables costs in proportion to its size.
class CNameIndex
{
public:
    /// Borrows `variables`, which may grow between look-ups, or be emptied.
    explicit CNameIndex(const std::deque<CVar> &variables) : _Variables(variables) {}

    /// The position of the first variable named `name`.
    std::optional<size_t> find(std::string_view name);
    /// Starts again from the first variable at the next look-up.
    void forget();

private:
    struct CSlot
    {
        uint32 Tag = 0;
        /// Zero in an empty slot.
        uint32 PositionPlusOne = 0;
    };

    void catchUp();
    void add(size_t position);
    void grow();
    /// The slot of the first variable named `name`, or the empty one where it would go.
    size_t slotOf(std::string_view name, uint32 tag) const;

    const std::deque<CVar> &_Variables;
    std::vector<CSlot> _Slots;
    /// The first _IndexedCount variables are in the table.
    size_t _IndexedCount = 0;
    size_t _FilledCount = 0;
};

} // namespace KVMISC::CONFIG
