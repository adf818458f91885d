/*
 * Handles polygons in the plane, often projected from space: edge access, orientation, convexity,
 * convex hull, bounds and ordering. An edge is named by the index of its first vertex, and the
 * convexity test walks the outline through getSegRef0 and getSegRef1. The hull is the longest
 * path: it drops repeated points, settles the flat cases, then wraps the remaining points by
 * comparing cosines.
 */
#include "wyx/misc/math/polygon_2d.h"

#include "best_triplet.h"
#include "polygon_sides.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>

namespace KVMISC
{
namespace
{

/// What an edge that does not exist reads as.
constexpr CVec2 NoVertex;

/// Wider than any angle's.
constexpr float NoCosine = 1.1f;

// The cosine falls as the angle widens, from 1 for the same direction through 0 for a right angle
// to -1 for opposite ones, so the searches below look for the smallest. Neither point may coincide
// with the corner, as it would then have no direction.
float cosineAt(const CVec2 &corner, const CVec2 &a, const CVec2 &b)
{
    return (a - corner).normalized().dot((b - corner).normalized());
}

/// The two candidates seen from `corner` under the widest angle, the smaller index first.
std::pair<size_t, size_t> findWidestPair(const std::vector<CVec2> &vertices, const std::vector<size_t> &candidates,
                                         const CVec2 &corner)
{
    // Needs at least two candidates.
    std::pair widest(candidates[0], candidates[1]);
    float best = NoCosine;
    for (auto i = candidates.begin(); i != candidates.end(); ++i)
        for (auto j = i + 1; j != candidates.end(); ++j)
        {
            if (const float cosine = cosineAt(corner, vertices[*i], vertices[*j]); cosine < best)
            {
                best = cosine;
                widest = {*i, *j};
            }
        }
    return widest;
}

/// Whether the points named lie in one line; the first two must differ. In double precision the differences and
/// products of the coordinates are exact.
bool allInOneLine(const std::vector<CVec2> &vertices, const std::vector<size_t> &indices)
{
    const CVec2 &origin = vertices[indices[0]];
    const CVec2 &through = vertices[indices[1]];
    // Were the first two points equal, both products would be zero and any set would pass.
    return std::ranges::all_of(indices,
                               [&](size_t index)
                               {
                                   const CVec2 &point = vertices[index];
                                   return (double{through.x} - origin.x) * (double{point.y} - origin.y) ==
                                          (double{through.y} - origin.y) * (double{point.x} - origin.x);
                               });
}

} // namespace

CPolygon2D::CPolygon2D(const CPolygon &source, const CMatrix &projection)
{
    setFromPolygon(source, projection);
}

CPolygon2D::CPolygon2D(const CTriangle &source, const CMatrix &projection)
    : Vertices{CVec2(projection.mulPoint(source.V0)), CVec2(projection.mulPoint(source.V1)),
               CVec2(projection.mulPoint(source.V2))}
{
}

void CPolygon2D::setFromPolygon(const CPolygon &source, const CMatrix &projection)
{
    Vertices.resize(source.Vertices.size());
    for (size_t i = 0; i < Vertices.size(); ++i)
        Vertices[i] = CVec2(projection.mulPoint(source.Vertices[i]));
}

const CVec2 &CPolygon2D::getSegRef0(uint32 index) const
{
    kvassert(index < Vertices.size());
    // The fallback has static storage, so the returned reference stays valid even for a bad index.
    return index < Vertices.size() ? Vertices[index] : NoVertex;
}

const CVec2 &CPolygon2D::getSegRef1(uint32 index) const
{
    kvassert(index < Vertices.size());
    return index < Vertices.size() ? *Next(Vertices.begin() + index, Vertices) : NoVertex;
}

bool CPolygon2D::isCCWOriented() const
{
    kvassert(Vertices.size() >= 3);
    // The check for emptiness comes first, so that CPolygonSides is built only on a polygon with
    // vertices; an empty one counts as not counter-clockwise.
    return !Vertices.empty() && CPolygonSides(Vertices).isCounterClockwise<float>();
}

bool CPolygon2D::checkConvexity() const
{
    constexpr float minWallHeight = 10;

    // Both flags carry over from edge to edge. The outline therefore fails when one edge has
    // vertices on both sides, and also when one edge has them all in front and another has them
    // all behind.
    bool anyInFront = false;
    bool anyBehind = false;
    for (uint32 edge = 0; edge < Vertices.size(); ++edge)
    {
        const CVector start = getSegRef0(edge).toVector();
        const CVector end = getSegRef1(edge).toVector();
        const float length = (start - end).norm();
        // Two equal ends span no plane.
        if (length == 0)
            continue;

        CPlane wall;
        // A plane standing upright on the edge; its third point is raised by at least the edge's
        // length, so that the three points do not form a sliver.
        wall.make(start, end, start + CVector::K * std::max(length, minWallHeight));
        // Starting at 2 skips the edge's own ends, which rounding could put slightly off the
        // plane. In a quadrilateral, edge 3 tests vertices 1 and 2.
        for (size_t ahead = 2; ahead < Vertices.size(); ++ahead)
        {
            const float distance = wall.distance(Vertices[(edge + ahead) % Vertices.size()].toVector());
            anyInFront |= distance > 0;
            anyBehind |= distance < 0;
        }
        if (anyInFront && anyBehind)
            return false;
    }
    return true;
}

void CPolygon2D::getBestTriplet(uint32 &index0, uint32 &index1, uint32 &index2) const
{
    kvassertAs(Vertices.size() >= 3, "Vertices.size() >= 3");
    // The cross product is signed by the turn, and only its size matters here.
    const auto areaOf = [](const CVec2 &edge1, const CVec2 &edge2) { return std::abs(edge1.cross(edge2)); };
    findBestTriplet(Vertices, areaOf, index0, index1, index2);
}

void CPolygon2D::buildConvexHull(CPolygon2D &dest) const
{
    // dest is cleared or overwritten while Vertices is still being read, so the two must be
    // different objects.
    kvassert(&dest != this);
    kvassertAs(Vertices.size() >= 3, "numVerts >= 3");
    if (Vertices.size() <= 3)
    {
        dest = *this;
        return;
    }

    // A repeated point is seen from its twin in no direction at all, which would send the walk anywhere: each place
    // takes part once, under its first index.
    std::vector<size_t> remaining;
    // A vertex is kept if no earlier one equals it: the points A, B, A, C leave the indices 0, 1
    // and 3.
    for (auto vertex = Vertices.begin(); vertex != Vertices.end(); ++vertex)
        if (std::find(Vertices.begin(), vertex, *vertex) == vertex)
            remaining.push_back(vertex - Vertices.begin());
    if (remaining.size() < 3)
    {
        dest.Vertices.clear();
        for (const size_t index : remaining)
            dest.Vertices.push_back(Vertices[index]);
        return;
    }
    // Points in one line turn nowhere, and the walk would close on the first of them in its way: their hull is the
    // segment between the two ends.
    if (allInOneLine(Vertices, remaining))
    {
        const auto byPlace = [&](size_t a, size_t b) { return Vertices[a] < Vertices[b]; };
        const auto [first, last] = std::minmax_element(remaining.begin(), remaining.end(), byPlace);
        dest.Vertices = {Vertices[*first], Vertices[*last]};
        return;
    }

    // Gift wrapping, from the lowest vertex and its two neighbours on the hull.
    const size_t lowest = std::ranges::min_element(Vertices, {}, &CVec2::y) - Vertices.begin();
    // min_element returns the first of equal minima, so a repeated lowest point is found under the
    // very index that remaining holds. At least two candidates are left for the widest pair.
    std::erase(remaining, lowest);
    const auto [opening, closing] = findWidestPair(Vertices, remaining, Vertices[lowest]);
    // closing stays among the candidates, as choosing it is what ends the walk.
    std::erase(remaining, opening);

    // For a square with corners 0 to 3 from (0, 0) to (0, 4) by way of (4, 0), and a point 4 at
    // its centre, this starts as 3, 0, 1. The walk adds 2, whose cosine of 0 beats 0.71 for the
    // others, then picks 3 and stops; the centre is never taken.
    std::vector<CVec2> hull{Vertices[closing], Vertices[lowest], Vertices[opening]};
    for (;;)
    {
        size_t chosen = closing;
        float best = NoCosine;
        for (const size_t candidate : remaining)
        {
            const float cosine = cosineAt(hull.back(), hull[hull.size() - 2], Vertices[candidate]);
            if (cosine < best)
            {
                best = cosine;
                chosen = candidate;
            }
        }
        if (chosen == closing)
            break;
        hull.push_back(Vertices[chosen]);
        // Each round that goes on removes a candidate, so the loop must end.
        std::erase(remaining, chosen);
    }
    dest.Vertices = std::move(hull);
}

void CPolygon2D::getBoundingRect(CVec2 &minCorner, CVec2 &maxCorner) const
{
    kvassert(!Vertices.empty());
    // Starting from a real vertex keeps the origin out of the bounds; an empty polygon gives
    // NoVertex for both corners.
    minCorner = maxCorner = Vertices.empty() ? NoVertex : Vertices.front();
    for (const CVec2 &vertex : Vertices)
    {
        minCorner.setComponentMin(minCorner, vertex);
        maxCorner.setComponentMax(maxCorner, vertex);
    }
}

bool CPolygon2D::operator<(const CPolygon2D &other) const
{
    // Any triangle sorts before any quadrilateral. Among equal counts the stored order decides, so
    // the same outline begun at another vertex is a different key.
    if (Vertices.size() != other.Vertices.size())
        return Vertices.size() < other.Vertices.size();
    return std::lexicographical_compare(Vertices.begin(), Vertices.end(), other.Vertices.begin(), other.Vertices.end());
}

void CPolygon2D::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Vertices);
}

} // namespace KVMISC
