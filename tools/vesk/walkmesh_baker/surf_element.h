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

/// One triangle of the ground, and the quanta that decide which surface it joins. Its corners are numbers into the
/// vertices of its tessellation, which every function that reads them is given.
/// Edge i lies opposite corner i, and the corners run counter-clockwise seen from above.
struct alignas(64) CSurfElement
{
    static constexpr uint16 NoWaterShape = 0xFFFF;

    // One cache line, widest first: there is one for each triangle of the ground around a zone, and building the
    // surfaces goes over all of them several times. Its number is its place among the tessellation's elements.

    std::array<CSurfElement *, 3> EdgeLinks{};
    std::array<uint32, 3> Tri{};
    CVector Normal;
    /// Seen from above.
    float Area = 0;
    sint32 SurfaceId = NoSurface;
    uint16 ZoneId = 0;

    /// An index into the flag grid's water heights.
    uint16 WaterShape = NoWaterShape;
    /// The band of 2 m that holds the lowest corner, modulo 255.
    uint8 QuantHeight = 0;
    /// Walkable.
    bool IsValid = false;
    bool IsUnderWater = false;
    // The flags that only a few steps read share a byte.
    /// Never to be made walkable, whatever surrounds it.
    bool ForceInvalid : 1 = false;
    bool ClusterHint : 1 = false;
    /// Bit i: edge i belongs to a border already.
    uint8 EdgeFlag : 3 = 0;

    bool hasEdgeFlag(uint32 edge) const { return (EdgeFlag >> edge & 1) != 0; }
    void setEdgeFlag(uint32 edge) { EdgeFlag = uint8(EdgeFlag | 1 << edge); }

    const CVector &getCorner(const std::vector<CVector> &vertices, uint32 corner) const
    {
        return vertices[Tri[corner]];
    }
    float getLowestHeight(const std::vector<CVector> &vertices) const;
    CAxisBox getBBox(const std::vector<CVector> &vertices) const;

    sint32 getSurfaceAcross(uint32 edge) const { return EdgeLinks[edge] ? EdgeLinks[edge]->SurfaceId : NoSurface; }
    /// 3 when it is no neighbour.
    uint32 findEdgeTo(const CSurfElement *neighbour) const;

    // These two read the flag grid, so the corners must still be in the world's frame.

    void computeQuantas(const std::vector<CVector> &vertices, const CPrimChecker &primChecker);
    /// Whether it is the underside of an overhang that reaches down to the surface of some water.
    bool hangsInWater(const std::vector<CVector> &vertices, const CPrimChecker &primChecker,
                      float waterThreshold) const;

    /// Elements are stored with their numbers, and links as the numbers of their targets. `elements` holds this one.
    void serial(IStream &stream, std::vector<CSurfElement> &elements);
};

static_assert(sizeof(CSurfElement) == 64);

/// For a flat, convex polygon.
bool isElementCornerInPolygon(const KVMISC::CPolygon &polygon, const CSurfElement &element,
                              const std::vector<CVector> &vertices);

} // namespace KVVESK
