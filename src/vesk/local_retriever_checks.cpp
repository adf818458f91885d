/*
 * Looks for places where the boundary of a surface crosses itself, and writes surfaces to the log.
 * The loops of a surface are flattened into straight segments, these are compared pair by pair,
 * and a crossing counts unless it lies near an end of both segments. Checking all surfaces repeats
 * this for each one and, when verbose, dumps those that fail. The segments come from the loops
 * alone, so the loops must be built first; a chain that is in no loop is not looked at.
 */
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/vesk/edge_collide.h"
#include "wyx/vesk/local_retriever.h"

#include <cmath>
#include <string>

namespace KVVESK
{

namespace
{

struct CSegment
{
    CSegment(CCompressedPoint start, CCompressedPoint end)
        : Start(start), End(end), Min(CCompressedPoint::componentMin(start, end)),
          Max(CCompressedPoint::componentMax(start, end))
    {
    }

    // The comparisons include equality, so boxes that only touch still meet: x ranges 0..4 and
    // 4..9 do. This cheap test goes ahead of the exact intersection.
    bool boxMeets(const CSegment &other) const
    {
        return Min.x <= other.Max.x && other.Min.x <= Max.x && Min.y <= other.Max.y && other.Min.y <= Max.y;
    }

    /// Segments that follow each other meet there.
    bool isNearEnd(double place) const
    {
        // `place` is a fraction of the segment, so it is multiplied by the length to compare a
        // distance. With length 2, a place of 0.99 is 0.02 from the end and counts as near, while
        // 0.5 is 1 away and does not.
        constexpr double Tolerance = 0.04;
        const double length = std::sqrt((End - Start).squaredNorm());
        return std::abs(place) * length < Tolerance || std::abs(1 - place) * length < Tolerance;
    }

    CCompressedPoint Start;
    CCompressedPoint End;
    CCompressedPoint Min;
    CCompressedPoint Max;
};

// An entry of a loop is an index into the chains of the surface, and only the record found there
// holds the chain's id in the retriever. Sub-chains are taken in stored order whatever way the
// loop runs, since the direction of a segment does not matter to a crossing.
std::vector<CSegment> listLoopSegments(const CLocalRetriever &retriever, const CRetrieverSurface &surface)
{
    std::vector<CSegment> segments;
    for (const CSurfaceLoop &loop : surface.Loops)
    {
        for (const uint16 entry : loop.Entries)
        {
            for (const uint16 id : retriever.getChain(surface.Chains[entry].Chain).SubChains)
            {
                const std::vector<CCompressedPoint> &vertices = retriever.getSubChain(id).Vertices;
                // Starting at 1 gives no segment for a sub-chain of no or one vertex, with no
                // subtraction from a size of zero.
                for (size_t i = 1; i < vertices.size(); ++i)
                    segments.emplace_back(vertices[i - 1], vertices[i]);
            }
        }
    }
    return segments;
}

std::optional<CCompressedPoint> findStrayCrossing(const CSegment &a, const CSegment &b)
{
    double onA = 0;
    double onB = 0;
    // Both places must be near an end for the meeting to be excused. Where the end of one segment
    // touches the middle of the other, the boundary touches itself, and that is reported. The
    // fractions are read only once the intersection has succeeded.
    if (!a.boxMeets(b) || !intersectCompressed(a.Start, a.End, b.Start, b.End, &onA, &onB) ||
        (a.isNearEnd(onA) && b.isNearEnd(onB)))
        return std::nullopt;
    return a.Start + (a.End - a.Start) * float(onA);
}

void warnOfEnds(char name, const CSegment &segment, const CVector &translation)
{
    const CVector start = segment.Start.unpack3f() - translation;
    const CVector end = segment.End.unpack3f() - translation;
    kvwarning("  -- %c0: (%f,%f)", name, start.x, start.y);
    kvwarning("  -- %c1: (%f,%f)", name, end.x, end.y);
}

void dumpSubChains(const CLocalRetriever &retriever, const CChain &chain, const CVector &origin)
{
    for (size_t place = 0; place < chain.SubChains.size(); ++place)
    {
        const uint16 id = chain.SubChains[place];
        const CSubChain &subChain = retriever.getSubChain(id);
        kvinfo("     subchain %d[%d]: fwd=%d parent=%d idx=%d", int(place), id, subChain.Forward, subChain.Parent,
               subChain.IndexInParent);
        for (size_t i = 0; i < subChain.Vertices.size(); ++i)
        {
            // The position is the one that getLoopPolygons uses at full precision; the raw
            // compressed integers follow it in the line, so rounding can be seen.
            const CVector vertex = origin + retriever.getSubChainVertex(id, i);
            kvinfo("       v[%d]=(%.3f,%.3f,%.3f) (%d,%d)", int(i), vertex.x, vertex.y, vertex.z,
                   subChain.Vertices[i].x, subChain.Vertices[i].y);
        }
    }
}

} // namespace

// Returns false without a message for a number that is no surface. Otherwise the result is false
// as soon as one pair crosses.
bool CLocalRetriever::checkSurfaceIntegrity(uint32 surface, const CVector &translation, bool verbose) const
{
    if (surface >= _Surfaces.size())
        return false;

    bool sound = true;
    const std::vector<CSegment> segments = listLoopSegments(*this, _Surfaces[surface]);
    for (auto a = segments.begin(); a != segments.end(); ++a)
    {
        // Starting after `a` visits each pair once and never compares a segment with itself: 4
        // segments make 6 pairs. The work grows with the square of the number of segments.
        for (auto b = a + 1; b != segments.end(); ++b)
        {
            const std::optional<CCompressedPoint> crossing = findStrayCrossing(*a, *b);
            if (!crossing)
                continue;
            // The search goes on after a crossing, so that one run logs them all.
            sound = false;
            const CVector point = crossing->unpack3f() - translation;
            kvwarning("Surface %d has issue at position (%f,%f)", surface, point.x, point.y);
            if (verbose)
            {
                warnOfEnds('a', *a, translation);
                warnOfEnds('b', *b, translation);
            }
        }
    }
    return sound;
}

bool CLocalRetriever::checkSurfacesIntegrity(const CVector &translation, bool verbose) const
{
    bool sound = true;
    for (uint32 surface = 0; surface < _Surfaces.size(); ++surface)
    {
        if (checkSurfaceIntegrity(surface, translation, verbose))
            continue;
        // Later surfaces are still checked after a failure, for the same reason.
        sound = false;
        if (verbose)
            dumpSurface(surface, translation);
    }
    return sound;
}

// The index is not checked here, so the caller must pass an existing surface.
void CLocalRetriever::dumpSurface(uint32 surface, const CVector &origin) const
{
    const CRetrieverSurface &record = _Surfaces[surface];
    kvinfo("dump surf %d", surface);
    kvinfo("%d chains, %d loops", int(record.Chains.size()), int(record.Loops.size()));

    for (size_t i = 0; i < record.Chains.size(); ++i)
    {
        const CChain &chain = _Chains[record.Chains[i].Chain];
        kvinfo("-- chain %d[%d]: %d sub left=%d right=%d start=%d stop=%d", int(i), record.Chains[i].Chain,
               int(chain.SubChains.size()), chain.Left, chain.Right, chain.StartTip, chain.StopTip);
        dumpSubChains(*this, chain, origin);
    }

    for (size_t i = 0; i < record.Loops.size(); ++i)
    {
        const CSurfaceLoop &loop = record.Loops[i];
        kvinfo("-- loop %d: %d chains length=%.2f", int(i), int(loop.Entries.size()), loop.Length);
        std::string line = "    chains:";
        // Shows the index within the surface, then the chain's id: 3[17] is the surface's fourth
        // chain, which is chain 17 of the retriever.
        for (const uint16 entry : loop.Entries)
            line += KVMISC::toString(" %d[%d]", entry, record.Chains[entry].Chain);
        kvinfo("%s", line.c_str());
    }
}

} // namespace KVVESK
