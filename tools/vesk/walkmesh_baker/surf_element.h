#pragma once

#include "wyx/vesk/chain.h"

#include <array>
#include <vector>

namespace KVMISC
{
class CPolygon;
}

namespace KVVESK
{

class CPrimChecker;

/// One triangle of the ground, and the quanta that decide which surface it joins.
/// Edge i lies opposite corner i, and the corners run counter-clockwise seen from above.
struct CSurfElement
{
    static constexpr uint16 NoWaterShape = 0xFFFF;

    // Widest first, so that no padding comes between: there is one for each triangle of the ground around a zone.

    std::array<CSurfElement *, 3> EdgeLinks{};
    const std::vector<CVector> *Vertices = nullptr;
    std::array<uint32, 3> Tri{};
    CVector Normal;
    uint32 ElemId = 0;
    /// Seen from above.
    float Area = 0;
    sint32 SurfaceId = NoSurface;
    uint16 ZoneId = 0;

    /// An index into the flag grid's water heights.
    uint16 WaterShape = NoWaterShape;
    /// The band of 2 m that holds the lowest corner, modulo 255.
    uint8 QuantHeight = 0;
    /// Never to be made walkable, whatever surrounds it.
    bool ForceInvalid = false;
    /// Walkable.
    bool IsValid = false;
    bool ClusterHint = false;
    bool IsUnderWater = false;

    /// The edge belongs to a border already.
    std::array<bool, 3> EdgeFlag{};

    const CVector &getCorner(uint32 corner) const { return (*Vertices)[Tri[corner]]; }
    float getLowestHeight() const;
    CAxisBox getBBox() const;

    sint32 getSurfaceAcross(uint32 edge) const { return EdgeLinks[edge] ? EdgeLinks[edge]->SurfaceId : NoSurface; }
    /// 3 when it is no neighbour.
    uint32 findEdgeTo(const CSurfElement *neighbour) const;

    // These two read the flag grid, so the corners must still be in the world's frame.

    void computeQuantas(const CPrimChecker &primChecker);
    /// Whether it is the underside of an overhang that reaches down to the surface of some water.
    bool hangsInWater(const CPrimChecker &primChecker, float waterThreshold) const;

    /// Links are stored as the `ElemId` of their targets, which must be their positions in `elements`.
    void serial(IStream &stream, std::vector<CSurfElement> &elements);
};

/// For a flat, convex polygon.
bool isElementCornerInPolygon(const KVMISC::CPolygon &polygon, const CSurfElement &element);

} // namespace KVVESK
