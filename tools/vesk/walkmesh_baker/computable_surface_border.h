#pragma once

#include "wyx/vesk/types.h"

#include <vector>

namespace KVVESK
{

/// A polyline, in the zone's frame, between a surface of the zone and whatever lies on its right.
struct CComputableSurfaceBorder
{
    std::vector<CVector> Vertices;
    sint32 Left = 0;
    /// NoSurface beside ground that is not walkable, and less than that beside a neighbouring zone.
    sint32 Right = 0;
    float Length = 0;

    /// Rounds off the staircase of the tessellation, then drops the vertices whose triangle with their neighbours has
    /// an area below `threshold`. The ends stay where they are, and three vertices always remain.
    void smooth(float threshold);
    void computeLength();
    /// To the debug log.
    void dump() const;

private:
    void average();
    void thin(float threshold);
};

} // namespace KVVESK
