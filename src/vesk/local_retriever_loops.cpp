/*
 * Joins the chains of each surface into closed loops, and answers questions about them: which
 * chain comes before or after another, and what polygon a loop makes. Building goes surface by
 * surface: old loops are dropped, new ones are found by going from each chain's end to the nearest
 * free start, and indexLoops then writes each chain's place back into the chain. The neighbour
 * queries read that place, so they depend on the loops and the places being built together.
 */
#include "wyx/misc/log/debug.h"
#include "wyx/vesk/local_retriever.h"

#include <algorithm>
#include <iterator>

namespace KVVESK
{

namespace
{

/// Chain ends further apart than this do not meet.
constexpr float MaxJoinGap = 0.04f;
/// A loop this near its start is closed, whatever other chain starts there.
constexpr float ExactGap = 0.001f;
/// A loop this near its start is closed when no other chain starts within IsolationGap.
constexpr float ClosingGap = 0.03f;
constexpr float IsolationGap = 1;

/// Orders the chains of one surface into loops, by joining each end to the nearest start.
class CLoopFinder
{
public:
    // End points are asked for with the surface, because a chain runs in opposite directions for
    // the surfaces on its two sides. Pieces keep the order of the surface's chains, so the index
    // of a piece can be stored as a loop entry.
    CLoopFinder(const CLocalRetriever &retriever, sint32 surface) : _Retriever(retriever), _Surface(surface)
    {
        for (const CSurfaceChainRef &entry : retriever.getSurface(surface).Chains)
        {
            _Pieces.push_back({entry.Chain, retriever.getChainStartPoint(entry.Chain, surface),
                               retriever.getChainStopPoint(entry.Chain, surface)});
        }
    }

    void appendLoops(std::vector<CSurfaceLoop> &loops)
    {
        // Each piece not yet taken opens a new loop, and followLoop takes at least that one, so
        // every piece ends up in exactly one loop.
        for (size_t first = 0; first < _Pieces.size(); ++first)
        {
            if (!_Pieces[first].Taken)
                followLoop(sint32(first), loops.emplace_back());
        }
    }

private:
    struct CPiece
    {
        sint32 Chain;
        CVector Start;
        CVector Stop;
        bool Taken = false;
    };

    struct CNearest
    {
        // Stays -1 when no free start is nearer than FarDistance.
        sint32 Piece = -1;
        float Distance = FarDistance;
    };

    // Each round takes one piece, so the walk ends after at most as many rounds as there are
    // pieces.
    void followLoop(sint32 first, CSurfaceLoop &loop)
    {
        for (sint32 current = first; current >= 0;)
        {
            loop.Entries.push_back(uint16(current));
            // Marked before the search, so that a chain cannot be chosen as its own successor. A
            // single chain that forms a ring is closed by the gap test instead.
            _Pieces[current].Taken = true;

            const float gap = (_Pieces[first].Start - _Pieces[current].Stop).norm();
            const CNearest next = findNearestStart(_Pieces[current].Stop);
            // A gap of 0.0005 closes the loop at once. A gap of 0.02 closes it only if the nearest
            // free start is more than 1 away; if one is 0.02 away as well, the loop goes on
            // through it.
            if (gap < ExactGap || (gap < ClosingGap && next.Distance > IsolationGap))
                return;
            // Reported when there is nothing to go on to, or when both the next start and the
            // loop's own start are too far. With the next start at 0.03 and a gap of 5 the walk
            // simply goes on; with 0.5 and 5 it is reported.
            if (next.Piece < 0 || (next.Distance > MaxJoinGap && gap > MaxJoinGap))
                reportOpenLoop(next, gap);
            current = next.Piece;
        }
    }

    CNearest findNearestStart(const CVector &point) const
    {
        CNearest nearest;
        for (size_t i = 0; i < _Pieces.size(); ++i)
        {
            if (_Pieces[i].Taken)
                continue;
            const float distance = (_Pieces[i].Start - point).norm();
            // The strict comparison gives a tie to the piece with the lower index, so the result
            // depends on the order of the chains.
            if (distance < nearest.Distance)
                nearest = {sint32(i), distance};
        }
        return nearest;
    }

    void reportOpenLoop(const CNearest &next, float gap) const
    {
        kvwarning("in KVVESK::CLocalRetriever::computeTips()");
        // The finder fills the surface's own list, so the dump shows the loops found so far, with
        // the open one last.
        _Retriever.dumpSurface(_Surface, CVector::Null);
        for (const CPiece &piece : _Pieces)
        {
            kvinfo("surf=%d chain=%d", _Surface, piece.Chain);
            kvinfo("start=(%f,%f,%f)", piece.Start.x, piece.Start.y, piece.Start.z);
            kvinfo("end=(%f,%f,%f)", piece.Stop.x, piece.Stop.y, piece.Stop.z);
        }
        kvwarning("bestChain=%d best=%f", next.Piece, next.Distance);
        kvwarning("loopCloseDistance=%f", gap);
        kverror("Couldn't close loop on surface=%d", _Surface);
    }

    const CLocalRetriever &_Retriever;
    sint32 _Surface;
    std::vector<CPiece> _Pieces;
};

} // namespace

void CLocalRetriever::computeLoopsAndTips()
{
    for (sint32 surface = 0; surface < sint32(_Surfaces.size()); ++surface)
    {
        // appendLoops only adds, so loops from an earlier run have to go first.
        _Surfaces[surface].Loops.clear();
        CLoopFinder(*this, surface).appendLoops(_Surfaces[surface].Loops);
        indexLoops(surface);
    }
}

/// Measures the loops of a surface and tells each chain its place.
void CLocalRetriever::indexLoops(sint32 surface)
{
    CRetrieverSurface &record = _Surfaces[surface];
    for (size_t number = 0; number < record.Loops.size(); ++number)
    {
        CSurfaceLoop &loop = record.Loops[number];
        loop.Length = 0;
        for (size_t place = 0; place < loop.Entries.size(); ++place)
        {
            CChain &chain = _Chains[record.Chains[loop.Entries[place]].Chain];
            // A chain has a place for each of its sides, hence the surface argument. Loop and
            // place are stored as uint8, so they are exact for numbers up to 255.
            chain.setLoopPlace(surface, {uint8(number), uint8(place)});
            // The path finder subtracts the way round one side from this sum to get the other, so
            // it must be measured again when a chain's length changes.
            loop.Length += chain.Length;
        }
    }
}

sint32 CLocalRetriever::getLoopNeighbour(uint32 chainId, sint32 surface, sint32 step) const
{
    const CRetrieverSurface &record = _Surfaces[surface];
    const CLoopPlace place = _Chains[chainId].getLoopPlace(surface);
    // Gives -1 for a chain without a loop on this surface. The test for an empty loop also keeps
    // the division below from having a zero count.
    if (place.Loop >= record.Loops.size() || record.Loops[place.Loop].Entries.empty())
        return -1;
    const std::vector<uint16> &entries = record.Loops[place.Loop].Entries;
    const sint64 count = std::ssize(entries);
    // Adding the count keeps the remainder from being negative. In a loop of 5, the step back from
    // 0 gives (0 + 5 - 1) % 5 = 4, and the step on from 4 gives 10 % 5 = 0. A loop of one chain is
    // its own neighbour.
    return record.Chains[entries[(place.Index + count + step) % count]].Chain;
}

sint32 CLocalRetriever::getPreviousLoopChain(uint32 chainId, sint32 surface) const
{
    return getLoopNeighbour(chainId, surface, -1);
}

sint32 CLocalRetriever::getNextLoopChain(uint32 chainId, sint32 surface) const
{
    return getLoopNeighbour(chainId, surface, 1);
}

// Polygons are added to those already in the list, one for each loop.
void CLocalRetriever::getLoopPolygons(uint32 surface, std::vector<std::vector<CVector>> &polygons,
                                      TPrecision precision) const
{
    const auto appendAllButLast = [&](uint16 id, bool alongChain, std::vector<CVector> &polygon)
    {
        const CSubChain &subChain = _SubChains[id];
        // The last vertex is left out because the next sub-chain starts there: 4 and 3 vertices
        // give 3 + 2 points. The sub-chain must not be empty, or the subtraction wraps round.
        const size_t last = subChain.Vertices.size() - 1;
        for (size_t step = 0; step < last; ++step)
        {
            // Stored order is right when the sub-chain and the walk both follow the chain or both
            // oppose it. Otherwise it is read backwards: of 4 vertices, 3, 2 and 1 are taken and 0
            // is left to the next.
            const size_t vertex = subChain.Forward == alongChain ? step : last - step;
            polygon.push_back(precision == TPrecision::Full ? getSubChainVertex(id, vertex)
                                                            : subChain.Vertices[vertex].unpack3f());
        }
    };

    const CRetrieverSurface &record = _Surfaces[surface];
    for (const CSurfaceLoop &loop : record.Loops)
    {
        std::vector<CVector> &polygon = polygons.emplace_back();
        for (const uint16 entry : loop.Entries)
        {
            const CChain &chain = _Chains[record.Chains[entry].Chain];
            // A loop follows the chains that have the surface on their left and goes against the
            // others, for which the order of the sub-chains is turned round as well.
            const bool alongChain = chain.Left == sint32(surface);
            const size_t count = chain.SubChains.size();
            for (size_t i = 0; i < count; ++i)
                appendAllButLast(chain.SubChains[alongChain ? i : count - 1 - i], alongChain, polygon);
        }
    }
}

} // namespace KVVESK
