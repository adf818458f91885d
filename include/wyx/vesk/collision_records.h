#pragma once

#include "wyx/vesk/edge_collide.h"
#include "wyx/vesk/position.h"

namespace KVVESK
{

/// The end of a list of CLinkedEdge.
inline constexpr uint32 NoEdge = 0xFFFFFFFF;

struct CLinkedEdge : CEdgeCollide
{
    uint32 Next = NoEdge;
};

/// The edges of a sub-chain from `FirstEdge` up to, but without, `EndEdge`.
struct CEdgeSpan
{
    uint16 SubChain = 0;
    uint16 FirstEdge = 0;
    uint16 EndEdge = 0;

    bool operator==(const CEdgeSpan &) const = default;
};

/// What a vertical line through a point found of one surface's boundary. A count of 2 means inside.
struct CSurfaceCount
{
    bool Listed = false;
    bool OnEdge = false;
    bool OnVerticalEdge = false;
    sint8 Count = 0;

    bool isInside() const { return Count == 2; }
    bool operator==(const CSurfaceCount &) const = default;
};

/// A surface that holds the point being retrieved.
struct CSurfaceCandidate
{
    uint16 Surface = 0;
    uint16 Instance = 0;
    /// The height of the surface, or its gap to the point.
    float Distance = 0;
    bool OnEdge = false;
};

/// The surfaces that a chain separates.
struct CChainSides
{
    CSurfaceRef LeftSurface;
    CSurfaceRef RightSurface;

    bool hasSurface(const CSurfaceRef &surface) const { return LeftSurface == surface || RightSurface == surface; }
    const CSurfaceRef &getOtherSurface(const CSurfaceRef &surface) const
    {
        return RightSurface == surface ? LeftSurface : RightSurface;
    }
};

/// A chain of a placed retriever, or an outer edge of a placed interior, which has the interior on its left.
struct CPlacedChain : CChainSides
{
    /// For an outer edge, its index in the outer-edge mesh.
    uint16 ChainId = 0;
    bool OuterEdge = false;

    bool isDoor() const { return OuterEdge && LeftSurface.RetrieverInstanceId != -1; }
    uint32 getDoorKey() const { return uint32(LeftSurface.RetrieverInstanceId) * 0x10000 + ChainId; }
    bool isEnteredFrom(const CSurfaceRef &surface) const
    {
        return surface.RetrieverInstanceId == RightSurface.RetrieverInstanceId;
    }
};

/// A chain near the current query.
struct CCandidateChain : CPlacedChain
{
    uint32 FirstEdge = NoEdge;
    bool Tested = false;
};

/// A chain that a box at rest overlaps.
struct CTouchedChain : CChainSides
{
    bool Tested = false;
};

/// A moving point's crossing of a chain.
struct CCrossingDesc : CPlacedChain
{
    CExactRatio Time;
    bool LeavesLeft = false;
};

/// The moment at which a moving body reaches a surface.
struct CContactDesc
{
    CDoubleVector Normal;
    double Time = 0;
    CSurfaceRef Surface;
};

enum TSweepShape
{
    SweepDisc,
    SweepQuad
};

} // namespace KVVESK
