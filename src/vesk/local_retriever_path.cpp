#include "wyx/misc/log/debug.h"
#include "wyx/vesk/collision_scratch.h"
#include "wyx/vesk/local_retriever.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace KVVESK
{

namespace
{

/// A crossing this near an end of the line, as a fraction of it, is the end lying on the boundary.
constexpr float EndTolerance = 0.0001f;

/// A place where the straight line crosses the boundary of the surface.
struct CCrossMark
{
    float Along;
    uint16 SubChain;
    uint16 Edge;
    bool Entering;
    bool AtVertex;
    /// Orders the crossings of one vertex as they would come if the line were moved a little toward their edges.
    double Lean;
    /// From the line's start to the edge's own line, in metres.
    double StartGap;
};

/// Linked retrievers round their common border apart, so a leg may start this far outside its surface.
constexpr double BorderTolerance = 0.02;

void warnOfContext()
{
    kvwarning("in KVVESK::CLocalRetriever::findPath()");
}

bool reportUnless(bool condition, const char *problem)
{
    if (!condition)
    {
        warnOfContext();
        kverror("%s", problem);
    }
    return condition;
}

/// Positive when `point` lies to the left of the line from `start` to `end`.
double getSide(const CVec2 &start, const CVec2 &end, const CVec2 &point)
{
    return (double(end.x) - start.x) * (double(point.y) - start.y) -
           (double(end.y) - start.y) * (double(point.x) - start.x);
}

/// The straight line between two points of a surface, and its detours along the boundary.
class CLocalPathFinder
{
public:
    CLocalPathFinder(const CLocalRetriever &retriever, sint32 surface, const CVector &start, const CVector &end)
        : _Retriever(retriever), _Surface(surface), _Start(start), _End(end)
    {
    }

    void appendDetours(std::vector<CCompressedPoint> &path, CCollisionScratch &scratch)
    {
        _Retriever.getChainGrid().selectEdges(_Start.toVector(), _End.toVector(), scratch);
        for (const CEdgeSpan &span : scratch.EdgeSpans)
            markCrossings(span);
        const size_t found = _Marks.size();

        std::ranges::stable_sort(_Marks, {}, [](const CCrossMark &mark) { return std::tie(mark.Along, mark.Lean); });
        dropDoubledMarks();
        dropMarksAtEnds();
        if (_Marks.size() % 2 != 0)
        {
            warnOfContext();
            kverror("Found an odd (%d) number of intersections", int(found));
        }

        // A mark without a partner is passed over, so that the ones after it still pair up.
        for (size_t i = 0; i + 1 < _Marks.size(); ++i)
        {
            if (reportUnless(!_Marks[i].Entering, "Entered the surface before exited") &&
                reportUnless(_Marks[i + 1].Entering, "Exited twice the surface"))
            {
                appendDetour(_Marks[i], _Marks[i + 1], path);
                ++i;
            }
        }
    }

private:
    const CSubChain &getSubChain(const CCrossMark &mark) const { return _Retriever.getSubChain(mark.SubChain); }
    const CChain &getChain(const CCrossMark &mark) const { return _Retriever.getChain(getSubChain(mark).Parent); }
    const CRetrieverSurface &getSurface() const { return _Retriever.getSurface(_Surface); }

    const CChain &getChainAt(const CSurfaceLoop &loop, size_t place) const
    {
        return _Retriever.getChain(getSurface().Chains[loop.Entries[place]].Chain);
    }

    CCompressedPoint getPoint(const CCrossMark &mark) const
    {
        return CCompressedPoint::pack((_Start + (_End - _Start) * mark.Along).toVector());
    }

    void markCrossings(const CEdgeSpan &span)
    {
        const CSubChain &subChain = _Retriever.getSubChain(span.SubChain);
        const CChain &chain = _Retriever.getChain(subChain.Parent);
        if (chain.Left != _Surface && chain.Right != _Surface)
            return;
        const bool insideIsLeft = (chain.Left == _Surface) == subChain.Forward;

        for (uint16 edge = span.FirstEdge; edge < span.EndEdge; ++edge)
        {
            const CVec2 p0 = subChain.Vertices[edge].unpack();
            const CVec2 p1 = subChain.Vertices[edge + 1].unpack();
            const double side0 = getSide(_Start, _End, p0);
            const double side1 = getSide(_Start, _End, p1);
            const double startSide = getSide(p0, p1, _Start);
            const double endSide = getSide(p0, p1, _End);
            const bool meets = side0 * side1 <= 0 && startSide * endSide <= 0;
            if (!meets || side0 == side1 || startSide == endSide)
                continue;

            const CVec2 awayFromLine = side0 == 0 ? p1 - p0 : p0 - p1;
            _Marks.push_back({.Along = float(startSide / (startSide - endSide)),
                              .SubChain = span.SubChain,
                              .Edge = edge,
                              .Entering = (startSide < endSide) == insideIsLeft,
                              .AtVertex = side0 == 0 || side1 == 0,
                              .Lean = awayFromLine.dot(_End - _Start) / std::abs(side1 - side0),
                              .StartGap = std::abs(startSide) / (p1 - p0).norm()});
        }
    }

    /// A line that crosses the boundary at a vertex, or along an edge, meets it twice.
    void dropDoubledMarks()
    {
        const auto isDoubled = [](const CCrossMark &a, const CCrossMark &b)
        { return a.AtVertex && b.AtVertex && a.Entering == b.Entering; };
        _Marks.erase(std::unique(_Marks.begin(), _Marks.end(), isDoubled), _Marks.end());
    }

    /// A line that starts on the boundary may seem to enter by it, and one that ends there to leave.
    void dropMarksAtEnds()
    {
        const auto isOnlyStart = [](const CCrossMark &mark)
        { return mark.Entering && (mark.AtVertex || mark.Along < EndTolerance || mark.StartGap < BorderTolerance); };
        const auto isOnlyEnd = [](const CCrossMark &mark)
        { return !mark.Entering && (mark.AtVertex || mark.Along > 1 - EndTolerance); };

        _Marks.erase(_Marks.begin(), std::ranges::find_if_not(_Marks, isOnlyStart));
        while (!_Marks.empty() && isOnlyEnd(_Marks.back()))
            _Marks.pop_back();
    }

    void appendDetour(const CCrossMark &exit, const CCrossMark &entry, std::vector<CCompressedPoint> &path) const
    {
        // The line only grazes a corner.
        if (exit.Along == entry.Along)
            return;

        const uint8 loop = getChain(exit).getLoopPlace(_Surface).Loop;
        const bool sameLoop = loop == getChain(entry).getLoopPlace(_Surface).Loop && loop < getSurface().Loops.size();
        path.push_back(getPoint(exit));
        if (reportUnless(sameLoop, "Exited and rentered by a different loop"))
        {
            const size_t straightSize = path.size();
            if (!walkLoop(getSurface().Loops[loop], exit, entry, path))
                path.resize(straightSize);
        }
        path.push_back(getPoint(entry));
    }

    /// Whether to go round by increasing places.
    bool chooseDirection(const CSurfaceLoop &loop, const CCrossMark &exit, const CCrossMark &entry) const
    {
        const CChain &from = getChain(exit);
        const CChain &to = getChain(entry);
        if (&from == &to)
            return (from.Left != _Surface) != (getSubChain(exit).IndexInParent < getSubChain(entry).IndexInParent);

        const size_t count = loop.Entries.size();
        const size_t goal = to.getLoopPlace(_Surface).Index % count;
        float length = (from.Length + to.Length) * 0.5f;
        for (size_t place = (from.getLoopPlace(_Surface).Index + 1) % count; place != goal; place = (place + 1) % count)
            length += getChainAt(loop, place).Length;
        return length <= loop.Length - length;
    }

    /// Appends the vertices between the two marks. False when the loop does not lead from one to the other.
    bool walkLoop(const CSurfaceLoop &loop, const CCrossMark &exit, const CCrossMark &entry,
                  std::vector<CCompressedPoint> &path) const
    {
        if (exit.SubChain == entry.SubChain)
        {
            getSubChain(exit).traverse(exit.Edge, entry.Edge, exit.Edge < entry.Edge, path);
            return true;
        }
        const size_t count = loop.Entries.size();
        size_t place = getChain(exit).getLoopPlace(_Surface).Index;
        if (place >= count)
            return false;

        const bool forward = chooseDirection(loop, exit, entry);
        bool started = false;
        for (size_t visited = 0; visited <= count; ++visited, place = (place + (forward ? 1 : count - 1)) % count)
        {
            const CChain &chain = getChainAt(loop, place);
            const bool alongChain = (chain.Left == _Surface) == forward;
            for (size_t i = 0; i < chain.SubChains.size(); ++i)
            {
                const uint16 id = chain.SubChains[alongChain ? i : chain.SubChains.size() - 1 - i];
                started |= id == exit.SubChain;
                if (!started)
                    continue;
                const CSubChain &subChain = _Retriever.getSubChain(id);
                subChain.traverse(id == exit.SubChain ? exit.Edge : -1, id == entry.SubChain ? entry.Edge : -1,
                                  alongChain == subChain.Forward, path);
                if (id == entry.SubChain)
                    return true;
            }
        }
        return false;
    }

    const CLocalRetriever &_Retriever;
    sint32 _Surface;
    CVec2 _Start;
    CVec2 _End;
    std::vector<CCrossMark> _Marks;
};

} // namespace

void CLocalRetriever::findPath(const CSurfacePosition &a, const CSurfacePosition &b,
                               std::vector<CCompressedPoint> &path, CCollisionScratch &scratch) const
{
    if (a.Surface != b.Surface)
    {
        warnOfContext();
        kverror("Try to find a path between 2 points that are not in the same surface (A=%d, B=%d)", a.Surface,
                b.Surface);
    }

    path.clear();
    if (!_Loaded || !isIndexOf(a.Surface, _Surfaces))
        return;
    path.push_back(CCompressedPoint::pack(a.Estimation));
    CLocalPathFinder(*this, a.Surface, a.Estimation, b.Estimation).appendDetours(path, scratch);
    path.push_back(CCompressedPoint::pack(b.Estimation));
}

} // namespace KVVESK
