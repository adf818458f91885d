/*
 * Finds how a moving point, disc or box meets one straight edge in the plane. setEnds derives the
 * unit direction, normal and line offset that the disc and box tests rely on, so it has to run
 * before them. Point moves are decided by the signs of double products and give a whole-number
 * ratio, no crossing or an ambiguity. Disc and box moves give a float time from 0 to 1, where 1
 * stands for no contact; the box test gets its time by sweeping the sides one by one and joining
 * their intervals.
 */
#include "wyx/vesk/edge_collide.h"

#include "wyx/misc/log/debug.h"
#include "wyx/vesk/position.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace KVVESK
{

namespace
{

// Times are fractions of the move, so a contact just at its end counts as none.
constexpr float NoContact = 1;

/// Products of coordinates on the grid of positions are exact in this.
struct CDoubleVec2
{
    double x;
    double y;

    CDoubleVec2(double newX, double newY) : x(newX), y(newY) {}
    CDoubleVec2(const CVec2 &v) : x(v.x), y(v.y) {}

    CDoubleVec2 operator-(const CDoubleVec2 &v) const { return {x - v.x, y - v.y}; }
    CDoubleVec2 operator*(double f) const { return {x * f, y * f}; }
    CDoubleVec2 operator/(double f) const { return {x / f, y / f}; }
    double dot(const CDoubleVec2 &v) const { return x * v.x + y * v.y; }
    double cross(const CDoubleVec2 &v) const { return x * v.y - y * v.x; }
};

int signOf(double value)
{
    return (value > 0) - (value < 0);
}

/// A product of two coordinates as a whole number.
sint64 toExactUnits(double product)
{
    constexpr double Limit = 0x1p62;
    const double units = product * PositionSteps * PositionSteps;
    // The clamp keeps the cast to 64 bits defined for huge products, and a NaN, which no clamp
    // would catch, becomes 0.
    return std::isnan(units) ? 0 : sint64(std::clamp(units, -Limit, Limit));
}

/// Scaled so that its dot product with (x - start) is the place of x on the segment, 0 to 1.
CDoubleVec2 getParameterAxis(const CDoubleVec2 &start, const CDoubleVec2 &end)
{
    const CDoubleVec2 span = end - start;
    return span / span.dot(span);
}

constexpr double SweepEpsilon = 0.00001;

/// When the crossing of two lines lies on a segment of one of them.
struct CInterval
{
    double Start = 0;
    double End = 0;
    /// The crossing stays where it is on the segment.
    bool Constant = false;
};

// The place at time t is parameter + rate * t, and the result is the time it spends between 0 and
// 1. With parameter -0.5 and rate 2 that is 0.25 to 0.75. A rate near zero would blow up the
// division, so the crossing then counts as fixed: on the segment for good, or never.
std::optional<CInterval> getTimeOnSegment(double parameter, double rate)
{
    if (std::abs(rate) < SweepEpsilon)
        return parameter < 0 || parameter > 1 ? std::nullopt : std::optional(CInterval{.Constant = true});
    const double atStart = (0 - parameter) / rate;
    const double atEnd = (1 - parameter) / rate;
    return CInterval{std::min(atStart, atEnd), std::max(atStart, atEnd)};
}

} // namespace

const char *getIssueName(TPointMoveIssue issue)
{
    // Indexed by the value of the issue, so the names must keep the order of the enumerators.
    constexpr const char *Names[] = {"ParallelEdges", "StartOnEdge", "StopOnEdge", "TraverseEndPoint", "EdgeNull"};
    return Names[issue];
}

void CEdgeCollide::setEnds(const CVec2 &start, const CVec2 &end)
{
    Start = start;
    End = end;
    Direction = (end - start).normalized();
    StartAlong = Direction.dot(Start);
    EndAlong = Direction.dot(End);
    // The normal is the direction turned a quarter clockwise, so it points to the right of the
    // edge. From (0, 2) to (4, 2) it is (0, -1) and the offset is 2, which gives the point (1, 5)
    // the signed distance -5 + 2 = -3.
    Normal = {Direction.y, -Direction.x};
    LineOffset = Normal.dot(-Start);
}

// Gives the time of the crossing as a ratio with a positive denominator. The issue is written only
// when the result is Ambiguous.
CExactRatio CEdgeCollide::testPointMove(const CVec2 &start, const CVec2 &end, TPointMoveIssue &issue) const
{
    const auto ambiguous = [&issue](TPointMoveIssue reason)
    {
        issue = reason;
        return Ambiguous;
    };
    if (Start == End)
        return ambiguous(EdgeNull);
    if (start == end)
        return NoCrossing;

    const CDoubleVec2 edge = End - Start;
    const CDoubleVec2 from = CDoubleVec2(start) - Start;
    const CDoubleVec2 to = CDoubleVec2(end) - Start;
    const double fromSide = edge.cross(from);
    const double toSide = edge.cross(to);
    if (fromSide == 0 && toSide == 0)
    {
        // Both ends of the move lie on the line of the edge, so only their places along it matter.
        // Touching an end of the edge already counts as overlap. On an edge of length 4, a move
        // from 5 to 6 gives products 20 and 24, both above 16, and so misses.
        const bool overlaps =
            std::max(edge.dot(from), edge.dot(to)) >= 0 && std::min(edge.dot(from), edge.dot(to)) <= edge.dot(edge);
        return overlaps ? ambiguous(ParallelEdges) : NoCrossing;
    }
    if (signOf(fromSide) == signOf(toSide))
        return NoCrossing;

    // The move straddles the line of the edge, and now the edge must straddle the line of the
    // move. Both signs can't be zero here, since the move would then lie on the line of the edge,
    // which is handled above.
    const CDoubleVec2 move = end - start;
    const int sgnEdge0 = signOf(move.cross(CDoubleVec2(Start) - start));
    const int sgnEdge1 = signOf(move.cross(CDoubleVec2(End) - start));
    kvassertAs(sgnEdge0 != 0 || sgnEdge1 != 0, "sgnEdge0!=0 || sgnEdge1!=0");
    if (sgnEdge0 == sgnEdge1)
        return NoCrossing;
    // Tested before the two cases below, so a move that stops or starts right on an end of the
    // edge is reported as TraverseEndPoint.
    if (sgnEdge0 == 0 || sgnEdge1 == 0)
        return ambiguous(TraverseEndPoint);
    if (toSide == 0)
        return ambiguous(StopOnEdge);
    if (fromSide == 0)
        return ambiguous(StartOnEdge);

    // The sides have opposite signs here, so the time lies between 0 and 1. Sides of -2 and 6 give
    // 2 / 8, a quarter of the move. Sides of 2 and -6 give -2 / -8, and both signs are flipped to
    // keep the denominator positive.
    const CExactRatio time{toExactUnits(-fromSide), toExactUnits(toSide - fromSide)};
    return time.Den > 0 ? time : CExactRatio{-time.Num, -time.Den};
}

bool CEdgeCollide::liesBeside(const CVec2 &point) const
{
    const float along = Direction.dot(point);
    return StartAlong <= along && along <= EndAlong;
}

// Gives the time of first contact, and writes the normal only if there is one. The disc is tested
// against the line first, and against the ends when it meets the line beyond them.
float CEdgeCollide::testDiscMove(const CVec2 &start, const CVec2 &delta, float radius, CVec2 &normal) const
{
    if (delta == CVec2())
        return NoContact;

    const double offset = distanceToLine(start);
    const double velocity = Normal.dot(delta);
    const bool movesAway = (offset > 0) == (velocity > 0);
    // A negative gap means that the disc already overlaps the line at the start.
    const double gap = std::abs(offset) - radius;
    const double speed = std::abs(velocity);
    if (speed < gap)
        return NoContact;

    // A null edge has no line to touch, only its ends.
    if (Start == End)
        return testDiscAgainstEnds(start, delta, radius, normal);

    float time = 0;
    if (gap >= 0)
    {
        if (movesAway || speed == 0)
            return NoContact;
        // With offset 5, radius 1 and velocity -8 the gap is 4 and the time 0.5. The point tested
        // next is the one on the rim of the disc that touches the line at that time.
        time = float(gap / speed);
        if (!liesBeside(start + delta * time + Normal * (velocity > 0 ? radius : -radius)))
            return testDiscAgainstEnds(start, delta, radius, normal);
    }
    else if (!liesBeside(start))
        return testDiscAgainstEnds(start, delta, radius, normal);
    else if (movesAway && radius * 0.5 > -gap)
        return NoContact;

    normal = offset > 0 ? Normal : -Normal;
    return time;
}

float CEdgeCollide::testDiscAgainstEnds(const CVec2 &start, const CVec2 &delta, float radius, CVec2 &normal) const
{
    const float atEnd = testDiscPointMove(start, delta, radius, End);
    const float time = std::min(testDiscPointMove(start, delta, radius, Start), atEnd);
    // The normal points from the touched end to the centre of the disc at the time of contact.
    if (time < NoContact)
        normal = (start + delta * time - (time == atEnd ? End : Start)).normalized();
    return time;
}

// Solves |relative + delta * t| = radius, whose two roots are the times at which the point enters
// and leaves the disc. With relative (-5, 0), delta (8, 0) and radius 1 they are 0.5 and 0.75.
float CEdgeCollide::testDiscPointMove(const CVec2 &start, const CVec2 &delta, float radius, const CVec2 &point)
{
    const CVec2 relative = start - point;
    const float a = delta.squaredNorm();
    const float b = 2 * relative.dot(delta);
    const float c = relative.squaredNorm() - radius * radius;
    const float discriminant = b * b - 4 * a * c;
    if (a == 0 || discriminant < 0)
        return NoContact;

    const float root = std::sqrt(discriminant);
    const float enters = (-b - root) / (2 * a);
    const float leaves = (-b + root) / (2 * a);
    if (leaves <= 0)
        return NoContact;
    if (enters >= 0)
        return std::min(enters, NoContact);
    // The point is inside the disc from the start. Moving away from it is free, anything else is a
    // contact at once.
    return b > 0 ? NoContact : 0;
}

// Finds when the segment q0 to q1, moved by delta, crosses this edge. The times may lie outside 0
// to 1, and the outputs are written only on true. onMoving tells that an end of the edge meets the
// segment, and not an end of the segment the edge.
bool CEdgeCollide::testSegmentSweep(const CVec2 &q0, const CVec2 &q1, const CVec2 &delta, double &tMin, double &tMax,
                                    bool &onMoving) const
{
    if (q0 == q1 || Start == End)
        return false;
    const CDoubleVec2 moving = getParameterAxis(q0, q1);
    const CDoubleVec2 fixed = getParameterAxis(Start, End);
    const double determinant = moving.cross(fixed);
    // Near-parallel segments are left to the other sides of the box. The sine of their angle decides, since the
    // determinant of the scaled axes also shrinks with the lengths of the two segments, which would let a long box
    // side or edge pass through a wall on a long move. The bar grows with the move, but stays below the sine of 45°:
    // one of the two directions of a box's sides is at least that far from the edge's, and must meet it.
    constexpr double MaxParallelSine = 0.5;
    const double sine = determinant / std::sqrt(moving.dot(moving) * fixed.dot(fixed));
    if (determinant == 0 || std::abs(sine) < std::min(SweepEpsilon * delta.norm(), MaxParallelSine))
        return false;

    // The place where the two lines cross at time 0, and how far it shifts along the edge's line
    // during the whole move. Subtracting delta below gives its shift as seen from the moving
    // segment.
    const CDoubleVec2 crossing = (fixed * moving.cross(q0) - moving * fixed.cross(Start)) / determinant;
    const CDoubleVec2 velocity = fixed * moving.cross(delta) / determinant;
    const auto onSegment = getTimeOnSegment(moving.dot(crossing - q0), moving.dot(velocity - delta));
    const auto onEdge = getTimeOnSegment(fixed.dot(crossing - Start), fixed.dot(velocity));
    if (!onSegment || !onEdge)
        return false;

    CInterval contact = onSegment->Constant ? *onEdge : *onSegment;
    onMoving = onSegment->Constant;
    if (!onSegment->Constant && !onEdge->Constant)
    {
        if (onEdge->End < onSegment->Start || onSegment->End < onEdge->Start)
            return false;
        contact = {std::max(onSegment->Start, onEdge->Start), std::min(onSegment->End, onEdge->End)};
        // Contact begins when the later interval does. If the crossing was on the moving segment
        // first, it begins by coming onto the edge, which happens at an end of the edge.
        onMoving = onSegment->Start < onEdge->Start;
    }
    tMin = contact.Start;
    tMax = contact.End;
    return true;
}

// The corners must run counterclockwise: the normal taken from a side is its left-hand one, which
// then points into the box and away from the edge's end.
float CEdgeCollide::testQuadMove(const CVec2 &start, const CVec2 &delta, const TQuadCorners &corners,
                                 CVec2 &normal) const
{
    const CVec2 edgeNormal = distanceToLine(start) > 0 ? Normal : -Normal;
    CVec2 firstNormal;
    double first = HUGE_VAL;
    double last = -HUGE_VAL;
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const CVec2 &next = corners[(i + 1) % corners.size()];
        double begins = 0;
        double ends = 0;
        bool onBox = false;
        if (!testSegmentSweep(corners[i], next, delta, begins, ends, onBox))
            continue;
        last = std::max(last, ends);
        if (begins <= first)
        {
            const CVec2 side = next - corners[i];
            first = begins;
            firstNormal = onBox ? CVec2(-side.y, side.x) : edgeNormal;
        }
    }
    // Either the first contact comes after the move or the last one is over before it. If no side
    // meets the edge, first is still infinite and ends here too.
    if (first >= NoContact || last <= 0)
        return NoContact;

    normal = firstNormal;
    if (first > 0)
        return float(first);

    // A box that already overlaps the edge may finish crossing it when little is left to cross.
    constexpr double LeftToCross = 0.2;
    // With first -2 and last 0.3, 0.4 exceeds 0.3 and the box goes free. With first -1 and last
    // 0.5, 0.2 does not, and it is stopped at time 0.
    return -first * LeftToCross > last ? NoContact : 0;
}

// Clips the edge against the sides in turn, and fails once what is left lies wholly outside one of
// them. Positive values are outside for counterclockwise corners, and merely touching counts as
// overlap.
bool CEdgeCollide::testQuadOverlap(const TQuadCorners &corners) const
{
    CVec2 a = Start;
    CVec2 b = End;
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const CVec2 side = corners[(i + 1) % corners.size()] - corners[i];
        const float aOutside = (a - corners[i]).cross(side);
        const float bOutside = (b - corners[i]).cross(side);
        if (aOutside > 0 && bOutside > 0)
            return false;
        // The outer end moves to where the edge crosses the side. With aOutside -1 and bOutside 3,
        // b moves to a quarter of the way from a.
        if (aOutside > 0 || bOutside > 0)
            (bOutside > 0 ? b : a) = a + (b - a) * (-aOutside / (bOutside - aOutside));
    }
    return true;
}

// Parallel segments give false and leave pa and pb unwritten. Otherwise both places are written
// even when the crossing lies off a segment, so the result must be checked before they are taken
// as a hit.
bool intersectCompressed(CCompressedPoint a0, CCompressedPoint a1, CCompressedPoint b0, CCompressedPoint b1, double *pa,
                         double *pb)
{
    const CDoubleVec2 a = CDoubleVec2(a1.unpack()) - a0.unpack();
    const CDoubleVec2 b = CDoubleVec2(b1.unpack()) - b0.unpack();
    const CDoubleVec2 between = CDoubleVec2(b0.unpack()) - a0.unpack();
    const double determinant = b.cross(a);
    if (determinant == 0)
        return false;

    const double onA = b.cross(between) / determinant;
    const double onB = a.cross(between) / determinant;
    if (pa)
        *pa = onA;
    if (pb)
        *pb = onB;
    return onA >= 0 && onA <= 1 && onB >= 0 && onB <= 1;
}

} // namespace KVVESK
