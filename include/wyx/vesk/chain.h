#pragma once

#include "wyx/vesk/sub_chain.h"

#include <vector>

namespace KVVESK
{

// A side of a chain is a surface id, NoSurface, or the code of a border: an edge of the retriever, beyond which
// another instance may go on.
inline constexpr sint32 NoSurface = -1;
inline constexpr sint32 FirstBorderCode = -256;

constexpr bool isBorderCode(sint32 side)
{
    return side <= FirstBorderCode;
}

constexpr sint32 toBorderCode(uint32 borderIndex)
{
    return sint32(uint32(FirstBorderCode) - borderIndex);
}

constexpr uint32 toBorderIndex(sint32 code)
{
    return uint32(FirstBorderCode) - uint32(code);
}

/// Where a chain stands among the loops of one of its surfaces.
struct CLoopPlace
{
    uint8 Loop = 0;
    uint8 Index = 0;
};

/// A polyline between the surface on its left and the side on its right, held as sub-chains that share their ends.
struct CChain
{
    std::vector<uint16> SubChains;
    sint32 Left = NoSurface;
    sint32 Right = NoSurface;
    uint16 StartTip = NoIndex;
    uint16 StopTip = NoIndex;
    float Length = 0;
    uint8 LeftLoop = 0;
    uint8 LeftLoopIndex = 0;
    uint8 RightLoop = 0;
    uint8 RightLoopIndex = 0;

    bool isBorderChain() const { return isBorderCode(Right); }
    sint32 getOtherSide(sint32 surface) const { return Left == surface ? Right : Left; }

    CLoopPlace getLoopPlace(sint32 surface) const;
    void setLoopPlace(sint32 surface, CLoopPlace place);

    /// Cuts `vertices` into sub-chains, which take the last of `freeSubChains` first and then new ids.
    /// Throws Exception when the ids run out.
    void make(const std::vector<CVector> &vertices, sint32 left, sint32 right, std::vector<CSubChain> &subChains,
              uint16 chainId, std::vector<CSubChain3f> &subChains3f, std::vector<uint32> &freeSubChains);

    /// Makes each sub-chain start exactly where the one before it stops, warning of those that did not.
    void unify(std::vector<CSubChain> &subChains) const;

    // These need at least one sub-chain.
    CCompressedPoint getStartVector(const std::vector<CSubChain> &subChains) const;
    CCompressedPoint getStopVector(const std::vector<CSubChain> &subChains) const;
    void setStartVector(CCompressedPoint point, std::vector<CSubChain> &subChains) const;
    void setStopVector(CCompressedPoint point, std::vector<CSubChain> &subChains) const;

    void serial(IStream &stream);
};

} // namespace KVVESK
