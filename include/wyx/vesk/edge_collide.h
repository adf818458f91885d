#pragma once

#include "wyx/vesk/compressed_point.h"
#include "wyx/vesk/exact_ratio.h"

#include <array>

namespace KVVESK
{

/// Why a point's move can be said neither to cross an edge nor to miss it.
enum TPointMoveIssue
{
    ParallelEdges,
    StartOnEdge,
    StopOnEdge,
    TraverseEndPoint,
    EdgeNull
};

const char *getIssueName(TPointMoveIssue issue);

/// The corners of a box, counter-clockwise.
using TQuadCorners = std::array<CVec2, 4>;

/// An edge made ready for the contact tests. A time is a fraction of the move, and 1 means no contact.
struct CEdgeCollide
{
    static constexpr CExactRatio NoCrossing{1, 1};
    static constexpr CExactRatio Ambiguous{-1, 1};

    CVec2 Start;
    CVec2 End;
    CVec2 Direction;
    /// Points to the right.
    CVec2 Normal;
    float StartAlong = 0;
    float EndAlong = 0;
    float LineOffset = 0;

    void setEnds(const CVec2 &start, const CVec2 &end);

    /// Exact for points on the grid of positions. `issue` is set when the result is Ambiguous.
    CExactRatio testPointMove(const CVec2 &start, const CVec2 &end, TPointMoveIssue &issue) const;

    /// On contact, `normal` points from the edge to the disc.
    float testDiscMove(const CVec2 &start, const CVec2 &delta, float radius, CVec2 &normal) const;
    static float testDiscPointMove(const CVec2 &start, const CVec2 &delta, float radius, const CVec2 &point);

    /// The interval in which the moving segment q0-q1 meets the edge; false when there is none or they are parallel.
    /// `onMoving` says that it begins with an end of the edge inside the moving segment.
    bool testSegmentSweep(const CVec2 &q0, const CVec2 &q1, const CVec2 &delta, double &tMin, double &tMax,
                          bool &onMoving) const;

    /// `start` is the centre of the box. A `normal` taken from a side of the box has that side's length.
    float testQuadMove(const CVec2 &start, const CVec2 &delta, const TQuadCorners &corners, CVec2 &normal) const;
    bool testQuadOverlap(const TQuadCorners &corners) const;

private:
    float distanceToLine(const CVec2 &point) const { return Normal.dot(point) + LineOffset; }
    bool liesBeside(const CVec2 &point) const;
    float testDiscAgainstEnds(const CVec2 &start, const CVec2 &delta, float radius, CVec2 &normal) const;
};

/// Whether the two segments meet; parallel ones never do. `pa` and `pb` receive the place on each line, 0 to 1.
bool intersectCompressed(CCompressedPoint a0, CCompressedPoint a1, CCompressedPoint b0, CCompressedPoint b1,
                         double *pa = nullptr, double *pb = nullptr);

} // namespace KVVESK
