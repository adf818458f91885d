#pragma once

#include "wyx/vesk/types.h"

#include <cmath>

namespace KVVESK
{

/// A point of one local retriever, in its frame.
struct CSurfacePosition
{
    sint32 Surface = -1;
    CVector Estimation;

    bool operator==(const CSurfacePosition &) const = default;
};

/// One surface of one instance. A negative `SurfaceId` is a wall.
struct CSurfaceRef
{
    sint32 RetrieverInstanceId = -1;
    sint32 SurfaceId = -1;

    bool operator==(const CSurfaceRef &) const = default;
    void serial(IStream &stream);
};

/// A point of the world. Without an instance, `Local.Estimation` is the world point that lay on no surface.
struct CInstancePosition
{
    sint32 InstanceId = -1;
    CSurfacePosition Local;

    CSurfaceRef getSurfaceRef() const { return {InstanceId, Local.Surface}; }
    bool operator==(const CInstancePosition &) const = default;
};

/// Positions lie on a grid of this many steps a metre, on which the crossing tests are exact.
inline constexpr float PositionSteps = 1024;

/// Takes x and y down to that grid.
inline void roundDownTo1024(CVector &point)
{
    point.x = std::floor(point.x * PositionSteps) / PositionSteps;
    point.y = std::floor(point.y * PositionSteps) / PositionSteps;
}

} // namespace KVVESK
