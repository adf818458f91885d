#pragma once

#include "wyx/misc/types.h"

#include <compare>

namespace KVMISC
{

/// Names a kind of scene model or of event. Identifiers are ordered as unsigned 64-bit numbers.
class CClassId
{
public:
    /// Names no class.
    static const CClassId Null;

    constexpr CClassId() = default;
    constexpr explicit CClassId(uint64 value) : _Value(value) {}
    constexpr CClassId(uint32 high, uint32 low) : _Value(uint64{high} << 32 | low) {}

    constexpr uint64 getValue() const { return _Value; }

    constexpr auto operator<=>(const CClassId &) const = default;

private:
    uint64 _Value = 0;
};

inline constexpr CClassId CClassId::Null{};

} // namespace KVMISC
