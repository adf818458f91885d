#pragma once

#include "wyx/misc/container/cyclic.h"
#include "wyx/misc/math/vec2.h"

#include <algorithm>
#include <vector>

namespace KVMISC
{

/// A polygon's outline, cut at its bottom and at its top into a rising and a falling chain.
class CPolygonSides
{
public:
    using TVertex = std::vector<CVec2>::const_iterator;

    /// There must be a vertex.
    explicit CPolygonSides(const std::vector<CVec2> &vertices)
        : _Vertices(vertices), _Bottom(std::ranges::min_element(vertices, {}, &CVec2::y)),
          _Top(std::ranges::max_element(vertices, {}, &CVec2::y)), _RiseStart(_Bottom), _FallEnd(_Bottom)
    {
        if (isFlat())
            return;
        while (next(_RiseStart)->y == _Bottom->y)
            _RiseStart = next(_RiseStart);
        _FallEnd = next(_RiseStart);
        while (_FallEnd->y != _Bottom->y)
            _FallEnd = next(_FallEnd);
    }

    bool isFlat() const { return !(_Bottom->y < _Top->y); }

    /// `Real` is the precision of the turn that decides at a pointed bottom.
    template <class Real>
    bool isCounterClockwise() const
    {
        if (isFlat())
        {
            const auto other = std::ranges::find_if(_Vertices, [&](const CVec2 &v) { return v.x != _Bottom->x; });
            return other != _Vertices.end() && other->x > _Bottom->x;
        }
        // The outline runs along the lowest row from the start of the run that holds the lowest vertex to its end,
        // with the inside above. Another run on that row, as a concave outline may have, says nothing of this one.
        TVertex runStart = _Bottom;
        while (Prev(runStart, _Vertices)->y == _Bottom->y)
            runStart = Prev(runStart, _Vertices);
        if (_RiseStart->x != runStart->x)
            return _RiseStart->x > runStart->x;
        const CVec2 a = *next(_RiseStart) - *_RiseStart;
        const CVec2 b = *Prev(runStart, _Vertices) - *runStart;
        return Real{a.x} * b.y - Real{a.y} * b.x >= 0;
    }

    /// Calls `visit(from, to, isRightSide)` for each edge of the two chains, all turned to run upward.
    template <class Real, class Visit>
    void forEachEdge(Visit visit) const
    {
        const bool risesOnRight = isCounterClockwise<Real>();
        for (TVertex vertex = _RiseStart; vertex != _Top; vertex = next(vertex))
            visit(*vertex, *next(vertex), risesOnRight);
        for (TVertex vertex = _Top; vertex != _FallEnd; vertex = next(vertex))
            visit(*next(vertex), *vertex, !risesOnRight);
    }

private:
    TVertex next(TVertex vertex) const { return Next(vertex, _Vertices); }

    const std::vector<CVec2> &_Vertices;
    TVertex _Bottom;
    TVertex _Top;
    TVertex _RiseStart;
    TVertex _FallEnd;
};

} // namespace KVMISC
