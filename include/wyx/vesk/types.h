#pragma once

#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/double_vector.h"
#include "wyx/misc/math/vec2.h"
#include "wyx/misc/math/vector.h"
#include "wyx/misc/types.h"

/// Walkable surfaces and the queries on them. Lengths are metres, z is up.
namespace KVVESK
{

using KVMISC::CAxisBox;
using KVMISC::CDoubleVector;
using KVMISC::CVec2;
using KVMISC::CVector;
using KVMISC::IStream;

/// "None" in a 16-bit index.
inline constexpr uint16 NoIndex = 0xFFFF;

/// Surfaces, chains and sub-chains are numbered in 16 bits.
inline constexpr size_t MaxIdCount = 0x10000;

/// Whether `index`, which may be negative, names an element of `table`.
template <class Table>
constexpr bool isIndexOf(sint64 index, const Table &table)
{
    return index >= 0 && static_cast<uint64>(index) < table.size();
}

} // namespace KVVESK
