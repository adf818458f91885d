#pragma once

// Stored forms of plane-basis schemes, spelled out for the tests.

#include "support/bytes.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/plane_basis.h"
#include "wyx/3d/particle/makers/plane_basis_follow_speed.h"
#include "wyx/3d/particle/makers/plane_basis_schemes.h"

#include <string_view>

namespace KVTEST
{

/// The registry is the process's: every test that reads schemes by name shares one registration.
inline void registerPlaneBasisSchemesOnce()
{
    static const bool registered = (KV3D::registerPlaneBasisSchemes(), true);
    (void)registered;
}

inline Bytes storedBasis(const KV3D::CPlaneBasis &basis)
{
    return CBytes().f32(basis.X.x, basis.X.y, basis.X.z, basis.Y.x, basis.Y.y, basis.Y.z);
}

/// The head of an object met for the first time behind a polymorphic pointer.
inline Bytes objectHeader(uint64 id, std::string_view className)
{
    return CBytes().u64(id).str(className);
}

inline Bytes nullPointer()
{
    return CBytes().u64(0);
}

/// A memory without scheme or values, whose particles all read `defaultValue`.
inline Bytes storedMemory(const KV3D::CPlaneBasis &defaultValue)
{
    return CBytes().u8(1, 1).f32(1).append(nullPointer()).u8(5).u32(1, 0).append(storedBasis(defaultValue));
}

/// A follow-speed maker read from its record, projecting on `plane`.
inline KV3D::CPSPlaneBasisFollowSpeed followSpeedIn(sint32 plane)
{
    return readStored<KV3D::CPSPlaneBasisFollowSpeed>(CBytes().u8(2).u32(plane));
}

/// An operator record: its operator, then its two arguments as they stand, then its counts.
inline Bytes storedBinOp(sint32 op, const Bytes &first, const Bytes &second, uint32 size = 0, uint32 maxSize = 0)
{
    return CBytes().u8(1).u32(uint32(op)).append(first).append(second).u32(size, maxSize);
}

} // namespace KVTEST
