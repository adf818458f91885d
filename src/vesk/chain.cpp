/*
 * Splits a line of vertices into sub-chains that each run in one direction, and records their ids.
 * make() cuts the runs, takes ids in the caller's tables and stores each run both in full and
 * compressed; unify() makes the compressed ends meet. A backward run is stored reversed, so the
 * chain's ends are found through getStartIndex() and getStopIndex(), not as first and last
 * elements.
 */
#include "wyx/vesk/chain.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>

namespace KVVESK
{

namespace
{

/// The last vertex of the ordered run that starts at `first`.
size_t findRunEnd(const std::vector<CVector> &vertices, size_t first, bool forward)
{
    // A run has at least two vertices whatever their order, so make() moves on each time. The
    // caller must ensure that first + 1 exists.
    size_t last = first + 1;
    while (last + 1 < vertices.size() &&
           (forward ? vertices[last] < vertices[last + 1] : vertices[last + 1] < vertices[last]))
        ++last;
    return last;
}

// Reuses the last freed id before growing the tables, which stay at one length because an id
// indexes both. Growing may move their elements, so take references only after this call.
uint16 takeSubChainId(std::vector<CSubChain> &subChains, std::vector<CSubChain3f> &subChains3f,
                      std::vector<uint32> &freeIds)
{
    size_t id = subChains.size();
    if (!freeIds.empty())
    {
        id = freeIds.back();
        freeIds.pop_back();
    }
    else if (id >= MaxIdCount)
    {
        constexpr const char *Message = "in KVVESK::CChain::make(): reached the maximum number of ordered chains";
        kverror("%s", Message);
        throw KVMISC::Exception(Message);
    }
    subChains.resize(std::max(subChains.size(), id + 1));
    subChains3f.resize(subChains.size());
    return uint16(id);
}

float measure(const std::vector<CCompressedPoint> &vertices)
{
    float length = 0;
    for (size_t i = 1; i < vertices.size(); ++i)
        length += std::sqrt((vertices[i] - vertices[i - 1]).squaredNorm());
    return length;
}

} // namespace

// A surface other than Left is taken to be Right without a check.
CLoopPlace CChain::getLoopPlace(sint32 surface) const
{
    return Left == surface ? CLoopPlace{LeftLoop, LeftLoopIndex} : CLoopPlace{RightLoop, RightLoopIndex};
}

void CChain::setLoopPlace(sint32 surface, CLoopPlace place)
{
    (Left == surface ? LeftLoop : RightLoop) = place.Loop;
    (Left == surface ? LeftLoopIndex : RightLoopIndex) = place.Index;
}

void CChain::make(const std::vector<CVector> &vertices, sint32 left, sint32 right, std::vector<CSubChain> &subChains,
                  uint16 chainId, std::vector<CSubChain3f> &subChains3f, std::vector<uint32> &freeSubChains)
{
    Left = left;
    Right = right;
    Length = 0;

    // Neighbouring runs share a vertex: a < b < c > d gives a, b, c and then c, d, stored as d, c.
    // Fewer than two vertices give no sub-chain.
    for (size_t first = 0; first + 1 < vertices.size();)
    {
        // Two equal vertices count as backward.
        const bool forward = vertices[first] < vertices[first + 1];
        const size_t last = findRunEnd(vertices, first, forward);
        const uint16 id = takeSubChainId(subChains, subChains3f, freeSubChains);

        CSubChain3f &full = subChains3f[id];
        full = {{vertices.begin() + first, vertices.begin() + last + 1}, forward, chainId, uint16(SubChains.size())};
        if (!forward)
            std::ranges::reverse(full.Vertices);

        CSubChain &compressed = subChains[id];
        compressed.assignFrom3f(full);
        // Measured after compression, so the length is that of the compressed vertices.
        compressed.Length = measure(compressed.Vertices);

        SubChains.push_back(id);
        Length += compressed.Length;
        first = last;
    }
}

// The earlier sub-chain decides: its stop vertex overwrites the start vertex of the next. A
// difference is logged but doesn't stop the work.
void CChain::unify(std::vector<CSubChain> &subChains) const
{
    for (size_t i = 1; i < SubChains.size(); ++i)
    {
        const CSubChain &before = subChains[SubChains[i - 1]];
        CSubChain &after = subChains[SubChains[i]];
        const CCompressedPoint junction = before.Vertices[before.getStopIndex()];
        CCompressedPoint &start = after.Vertices[after.getStartIndex()];
        if (start != junction)
            kvwarning("ochain %d and %d are not stuck together", SubChains[i - 1], SubChains[i]);
        start = junction;
    }
}

// Needs at least one sub-chain, as do the three accessors below.
CCompressedPoint CChain::getStartVector(const std::vector<CSubChain> &subChains) const
{
    const CSubChain &first = subChains[SubChains.front()];
    return first.Vertices[first.getStartIndex()];
}

CCompressedPoint CChain::getStopVector(const std::vector<CSubChain> &subChains) const
{
    const CSubChain &last = subChains[SubChains.back()];
    return last.Vertices[last.getStopIndex()];
}

void CChain::setStartVector(CCompressedPoint point, std::vector<CSubChain> &subChains) const
{
    CSubChain &first = subChains[SubChains.front()];
    first.Vertices[first.getStartIndex()] = point;
}

void CChain::setStopVector(CCompressedPoint point, std::vector<CSubChain> &subChains) const
{
    CSubChain &last = subChains[SubChains.back()];
    last.Vertices[last.getStopIndex()] = point;
}

void CChain::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(SubChains, Left, Right, StartTip, StopTip, Length);
    stream.serial(LeftLoop, LeftLoopIndex, RightLoop, RightLoopIndex);
}

} // namespace KVVESK
