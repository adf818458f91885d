#pragma once

#include "wyx/vesk/surface_quad_tree.h"

#include <vector>

namespace KVVESK
{

/// A chain that bounds a surface, and the side that lies across it.
struct CSurfaceChainRef
{
    sint32 Chain = -1;
    sint32 Surface = -1;

    void serial(IStream &stream);
};

/// One closed boundary, walked with the surface on the left.
struct CSurfaceLoop
{
    /// Positions in the surface's `Chains`.
    std::vector<uint16> Entries;
    float Length = 0;

    void serial(IStream &stream);
};

/// A connected piece of ground of one kind.
struct CRetrieverSurface
{
    enum TFlag : uint32
    {
        /// Set on every surface.
        CommonFlags = 0xF,
        FloorFlag = 1u << 24,
        WallFlag = 1u << 25,
        CeilingFlag = 1u << 26,
        UnderWaterFlag = 1u << 27,
        ClusterHintFlag = 1u << 28
    };

    uint8 NormalQuanta = 0;
    uint8 OrientationQuanta = 0;
    uint8 Material = 0;
    uint8 Character = 0;
    uint8 Level = 0;
    /// The band of 2 m that holds the surface.
    sint8 QuantHeight = 0;
    bool IsFloor = false;
    bool IsCeiling = false;
    uint32 Flags = 0;
    float WaterHeight = 0;
    std::vector<CSurfaceChainRef> Chains;
    std::vector<CSurfaceLoop> Loops;
    /// Never stored: empty in a surface that was read.
    CSurfaceQuadTree QuadTree;
    CVector Center;

    bool isWall() const { return !IsFloor && !IsCeiling; }
    bool isUnderWater() const { return (Flags & UnderWaterFlag) != 0; }

    /// The middle of the band.
    float getBandHeight() const { return QuantHeight * 2.0f + 1; }

    /// Throws EOlderStream below version 2.
    void serial(IStream &stream);
};

} // namespace KVVESK
