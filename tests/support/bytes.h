/*
 * Builds byte strings by chained calls. Numbers go through put, which splits them into bytes from
 * the lowest up, and runs of bytes through append; a float is first recast to the integer with the
 * same bits.
 */
#pragma once

#include "wyx/misc/types.h"

#include <bit>
#include <string_view>
#include <vector>

namespace KVTEST
{

using Bytes = std::vector<uint8>;

/// Spells a record out field by field, little-endian, without the engine's streams:
/// `CBytes().u8(2).str("name").f32(1, 0, 0)`.
class CBytes
{
public:
    // The comma fold stores the values from left to right, so u16(1, 2) gives 01 00 02 00. At
    // least one value is needed, since an empty fold leaves nothing to return.
    CBytes &u8(auto... values) { return (put(uint64(values), 1), ...); }
    CBytes &u16(auto... values) { return (put(uint64(values), 2), ...); }
    CBytes &u32(auto... values) { return (put(uint64(values), 4), ...); }
    CBytes &u64(auto... values) { return (put(uint64(values), 8), ...); }
    CBytes &f32(auto... values) { return u32(std::bit_cast<uint32>(float(values))...); }
    CBytes &f64(auto... values) { return u64(std::bit_cast<uint64>(double(values))...); }

    /// The characters alone.
    CBytes &text(std::string_view characters) { return append(Bytes(characters.begin(), characters.end())); }

    /// A 32-bit length, then the characters.
    CBytes &str(std::string_view characters) { return u32(characters.size()).text(characters); }

    CBytes &fill(std::size_t count, uint8 value = 0) { return append(Bytes(count, value)); }

    CBytes &append(const Bytes &bytes)
    {
        _Bytes.insert(_Bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }

    Bytes bytes() const { return _Bytes; }
    operator Bytes() const { return _Bytes; }

private:
    // Bits above the width are dropped: 0x1234 with a width of 1 stores only 34.
    CBytes &put(uint64 value, int width)
    {
        for (int byte = 0; byte < width; ++byte)
            _Bytes.push_back(uint8(value >> (8 * byte)));
        return *this;
    }

    Bytes _Bytes;
};

} // namespace KVTEST
