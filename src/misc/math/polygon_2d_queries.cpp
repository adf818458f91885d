// Containment, overlap and crossing tests of 2D polygons.

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/polygon_2d.h"

#include <algorithm>

namespace KVMISC
{
namespace
{

struct CLine
{
    float A = 0;
    float B = 0;
    float C = 0;

    CLine(const CPolygon2D &polygon, uint32 edge) { polygon.getLineEquation(edge, A, B, C); }
    float valueAt(const CVec2 &point) const { return A * point.x + B * point.y + C; }
};

bool isBetween(float value, float end0, float end1)
{
    return std::min(end0, end1) <= value && value <= std::max(end0, end1);
}

bool convexContains(const CPolygon2D &polygon, const CVec2 &point)
{
    bool leftOfAny = false;
    bool rightOfAny = false;
    for (uint32 edge = 0; edge < polygon.Vertices.size(); ++edge)
    {
        const float side = CLine(polygon, edge).valueAt(point);
        leftOfAny |= side > 0;
        rightOfAny |= side < 0;
        if (leftOfAny && rightOfAny)
            return false;
    }
    if (leftOfAny || rightOfAny)
        return true;

    // On the line of every edge: the polygon is a segment or a point.
    CVec2 min;
    CVec2 max;
    polygon.getBoundingRect(min, max);
    return isBetween(point.x, min.x, max.x) && isBetween(point.y, min.y, max.y);
}

/// Counts the edges that cross the point's row to its left.
bool concaveContains(const CPolygon2D &polygon, const CVec2 &point)
{
    uint32 crossingsToLeft = 0;
    bool onCrossing = false;
    for (uint32 edge = 0; edge < polygon.Vertices.size(); ++edge)
    {
        const CVec2 &start = polygon.getSegRef0(edge);
        const CVec2 &end = polygon.getSegRef1(edge);
        if (start.y == point.y && end.y == point.y && isBetween(point.x, start.x, end.x))
            return true;
        if ((start.y <= point.y) == (end.y <= point.y))
            continue;
        const float x = (end.x - start.x) * (point.y - start.y) / (end.y - start.y) + start.x;
        crossingsToLeft += x < point.x;
        onCrossing |= x == point.x;
    }
    return crossingsToLeft == 0 ? onCrossing : crossingsToLeft % 2 == 1;
}

/// Whether no vertex lies on the side of the line of `edge` opposite to `side`, as a concave polygon has vertices along
/// its inner edges. The sides are taken in double precision, in which the differences and products of the coordinates
/// are exact: the edge's own ends and the vertices in line with it come out on the line, and a vertex however near it
/// on the wrong side still counts.
bool liesWhollyOn(const CPolygon2D &polygon, uint32 edge, float side)
{
    const CVec2 &start = polygon.getSegRef0(edge);
    const CVec2 &end = polygon.getSegRef1(edge);
    const double alongX = double{end.x} - start.x;
    const double alongY = double{end.y} - start.y;
    return std::ranges::none_of(polygon.Vertices,
                                [&](const CVec2 &vertex)
                                {
                                    const double toLeft =
                                        alongX * (double{vertex.y} - start.y) - alongY * (double{vertex.x} - start.x);
                                    return side > 0 ? toLeft < 0 : toLeft > 0;
                                });
}

/// Whether a vertex of one polygon lies inside the other, or an edge of one crosses an edge of the other. `other` must
/// have a vertex.
bool outlinesMeet(const CPolygon2D &polygon, const CPolygon2D &other)
{
    if (std::ranges::any_of(other.Vertices, [&](const CVec2 &vertex) { return polygon.contains(vertex, false); }))
        return true;

    // Only the edges near the other polygon can meet it: a long outline against a small shape costs one pass.
    CVec2 low;
    CVec2 high;
    other.getBoundingRect(low, high);
    for (uint32 i = 0; i < polygon.Vertices.size(); ++i)
    {
        const CVec2 &start = polygon.getSegRef0(i);
        const CVec2 &end = polygon.getSegRef1(i);
        if (std::max(start.x, end.x) < low.x || std::min(start.x, end.x) > high.x || std::max(start.y, end.y) < low.y ||
            std::min(start.y, end.y) > high.y)
            continue;
        if (other.contains(start, false))
            return true;
        for (uint32 j = 0; j < other.Vertices.size(); ++j)
        {
            if (CPolygon2D::segmentsIntersect(start, end, other.getSegRef0(j), other.getSegRef1(j)))
                return true;
        }
    }
    return false;
}

/// Whether the outline turns the same way at every vertex where it turns at all, as a convex polygon does. In double
/// precision the differences and products of the coordinates are exact.
bool turnsOneWay(const CPolygon2D &polygon)
{
    bool left = false;
    bool right = false;
    for (uint32 i = 0; i < polygon.Vertices.size(); ++i)
    {
        const CVec2 &previous = polygon.Vertices[i == 0 ? polygon.Vertices.size() - 1 : i - 1];
        const CVec2 &corner = polygon.Vertices[i];
        const CVec2 &next = polygon.getSegRef1(i);
        const double turn = (double{corner.x} - previous.x) * (double{next.y} - corner.y) -
                            (double{corner.y} - previous.y) * (double{next.x} - corner.x);
        left |= turn > 0;
        right |= turn < 0;
    }
    return !(left && right);
}

bool boundsOverlap(const CPolygon2D &polygon, const CPolygon2D &other)
{
    CVec2 low;
    CVec2 high;
    polygon.getBoundingRect(low, high);
    CVec2 otherLow;
    CVec2 otherHigh;
    other.getBoundingRect(otherLow, otherHigh);
    return !(high.x < otherLow.x || otherHigh.x < low.x || high.y < otherLow.y || otherHigh.y < low.y);
}

bool isProperFraction(double numerator, double denominator)
{
    const double fraction = numerator / denominator;
    return fraction > 0 && fraction < 1;
}

} // namespace

bool CPolygon2D::getNonNullSeg(uint32 &index) const
{
    kvassert(Vertices.size() > 0);
    float longest = 0;
    for (uint32 edge = 0; edge < Vertices.size(); ++edge)
    {
        if (const float length = (getSegRef1(edge) - getSegRef0(edge)).squaredNorm(); length > longest)
        {
            longest = length;
            index = edge;
        }
    }
    return longest > 0;
}

void CPolygon2D::getLineEquation(uint32 index, float &a, float &b, float &c) const
{
    const CVec2 &start = getSegRef0(index);
    const CVec2 &end = getSegRef1(index);
    a = start.y - end.y;
    b = end.x - start.x;
    c = -start.x * a - start.y * b;
}

float CPolygon2D::sumLineValues(float a, float b, float c) const
{
    float sum = 0;
    for (const CVec2 &vertex : Vertices)
        sum += a * vertex.x + b * vertex.y + c;
    return sum;
}

bool CPolygon2D::contains(const CVec2 &point, bool assumeConvex) const
{
    return !Vertices.empty() && (assumeConvex ? convexContains(*this, point) : concaveContains(*this, point));
}

bool CPolygon2D::intersect(const CPolygon2D &other) const
{
    kvassert(other.Vertices.size() > 0);
    if (other.Vertices.empty())
        return false;
    // Polygons whose bounds lie apart meet nowhere, even where no edge of this one parts them, as a convex outline
    // beside a rectangle that only the rectangle's own side keeps off.
    if (!Vertices.empty() && !boundsOverlap(*this, other))
        return false;
    uint32 longest = 0;
    if (!getNonNullSeg(longest))
        return !Vertices.empty() && other.contains(Vertices.front());

    const CLine reference(*this, longest);
    const float insideSign = sumLineValues(reference.A, reference.B, reference.C);
    // Vertices on the two sides of a concave polygon's longest edge can weigh the same: their sum then tells no side.
    if (!(insideSign > 0 || insideSign < 0))
        return outlinesMeet(*this, other);
    for (uint32 edge = 0; edge < Vertices.size(); ++edge)
    {
        if (getSegRef0(edge) == getSegRef1(edge))
            continue;
        const CLine line(*this, edge);
        const auto isInside = [&](const CVec2 &vertex) { return line.valueAt(vertex) * insideSign > 0; };
        // Along an inner edge of a concave polygon, parts of it lie on both sides: such an edge proves nothing, and the
        // outlines are compared in full.
        if (std::ranges::none_of(other.Vertices, isInside))
            return !liesWhollyOn(*this, edge, insideSign) && outlinesMeet(*this, other);
    }
    // A shape in a notch of a concave polygon has a vertex inside the line of every edge, and yet may meet none.
    return turnsOneWay(*this) || outlinesMeet(*this, other);
}

bool CPolygon2D::hasSelfIntersection() const
{
    for (uint32 i = 0; i < Vertices.size(); ++i)
        for (uint32 j = 0; j < i; ++j)
        {
            const CVec2 &p0 = getSegRef0(i);
            const CVec2 &p1 = getSegRef1(i);
            const CVec2 &p2 = getSegRef0(j);
            const CVec2 &p3 = getSegRef1(j);
            const bool shareAnEnd = p0 == p2 || p0 == p3 || p1 == p2 || p1 == p3;
            if (!shareAnEnd && segmentsIntersect(p0, p1, p2, p3))
                return true;
        }
    return false;
}

bool CPolygon2D::segmentsIntersect(const CVec2 &p0, const CVec2 &p1, const CVec2 &p2, const CVec2 &p3)
{
    const auto term = [](const CVec2 &p, const CVec2 &a, const CVec2 &b) { return p.x * (double{a.y} - b.y); };
    const double denominator = term(p0, p3, p2) + term(p1, p2, p3) + term(p3, p1, p0) + term(p2, p0, p1);
    const double alongFirst = term(p0, p3, p2) + term(p2, p0, p3) + term(p3, p2, p0);
    const double alongSecond = -(term(p0, p2, p1) + term(p1, p0, p2) + term(p2, p1, p0));
    return denominator != 0 && isProperFraction(alongFirst, denominator) && isProperFraction(alongSecond, denominator);
}

} // namespace KVMISC
