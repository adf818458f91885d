/*
 * Answers geometric questions about zones: whether a point lies inside, how far it is from the
 * outline, and the centroid and bounds. The overloads for CPrimVertex and CVector share templates,
 * so both give the same answers. Containment looks only at x and y: it rules out points beyond the
 * bounds and then counts how many edges a ray crosses.
 */
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/plor/prim_kinds.h"

#include <algorithm>
#include <limits>

namespace KVPLOR
{

using KVMISC::CVector;

namespace
{

constexpr float LargestFloat = std::numeric_limits<float>::max();

template <class Vertex>
void findBounds(const std::vector<Vertex> &vertices, CVector &min, CVector &max)
{
    // Reversed extremes let the first vertex replace both. With no vertices they stay reversed,
    // min above max.
    min.set(LargestFloat, LargestFloat, 0);
    max.set(-LargestFloat, -LargestFloat, 0);
    for (const CVector &vertex : vertices)
    {
        min.set(std::min(min.x, vertex.x), std::min(min.y, vertex.y), 0);
        max.set(std::max(max.x, vertex.x), std::max(max.y, vertex.y), 0);
    }
}

/// Whether the edge crosses the ray that leaves `point` toward growing x.
bool crossesRay(const CVector &point, const CVector &a, const CVector &b)
{
    // A vertex level with the point counts as not above it, so a vertex between two edges isn't
    // counted twice. At height 2, the edge from 0 to 2 doesn't cross and the one from 2 to 4 does.
    // Level edges end here too, so the divisor below isn't 0.
    if ((a.y > point.y) == (b.y > point.y))
        return false;

    // Rounded once, at the end, so that two polygons agree on the edge that they run along in opposite directions.
    const double along = (double(point.y) - a.y) / (double(b.y) - a.y);
    // For the point (1, 1) and the edge from (0, 0) to (4, 2), along is 0.5 and the edge is met at
    // x = 2, right of the point.
    return float(a.x + (double(b.x) - a.x) * along) > point.x;
}

template <class Vertex>
bool polygonContains(const CVector &point, const std::vector<Vertex> &vertices)
{
    if (vertices.size() < 3)
        return false;

    CVector min;
    CVector max;
    findBounds(vertices, min, max);
    if (min.x > point.x || min.y > point.y || max.x < point.x || max.y < point.y)
        return false;

    bool inside = false;
    // Starting from the last vertex includes the edge that closes the polygon.
    const CVector *previous = &vertices.back();
    for (const CVector &vertex : vertices)
    {
        // An odd number of crossings means inside. In the square from (0, 0) to (4, 4), the ray
        // from (1, 2) meets only the right edge, so the result is true.
        inside ^= crossesRay(point, *previous, vertex);
        previous = &vertex;
    }
    return inside;
}

template <class Vertex>
bool containsAtDistance(const CVector &point, const std::vector<Vertex> &vertices, float &distance, CVector &nearest,
                        bool isLine)
{
    const size_t count = vertices.size();
    // Fewer than three vertices enclose nothing and are treated as a line.
    const bool closed = !isLine && count >= 3;

    // A lone vertex is a segment from itself to itself.
    const size_t segmentCount = closed || count <= 1 ? count : count - 1;
    // Four vertices make 4 segments when closed, the last one leading back to the first through
    // the modulo, and 3 as a line. With no vertices, distance keeps this value and nearest is not
    // set.
    distance = LargestFloat;
    for (size_t i = 0; i < segmentCount; ++i)
    {
        CVector candidate;
        const float length = CPrimZone::distanceToSegment(point, vertices[i], vertices[(i + 1) % count], candidate);
        // Of segments at equal distance, the first one supplies the nearest point.
        if (length < distance)
        {
            distance = length;
            nearest = candidate;
        }
    }
    // distance is measured to the outline, so it isn't 0 for a point well inside. For a line the
    // result is false, but distance and nearest are still filled in.
    return closed && polygonContains(point, vertices);
}

} // namespace

bool CPrimZone::contains(const CVector &point, const std::vector<CPrimVertex> &vertices)
{
    return polygonContains(point, vertices);
}

bool CPrimZone::contains(const CVector &point, const std::vector<CVector> &vertices)
{
    return polygonContains(point, vertices);
}

bool CPrimZone::contains(const CVector &point, const std::vector<CPrimVertex> &vertices, float &distance,
                         CVector &nearest, bool isLine)
{
    KV_TIMED_SCOPE("KVPLOR_Contains1");
    return containsAtDistance(point, vertices, distance, nearest, isLine);
}

bool CPrimZone::contains(const CVector &point, const std::vector<CVector> &vertices, float &distance, CVector &nearest,
                         bool isLine)
{
    KV_TIMED_SCOPE("KVPLOR_Contains2");
    return containsAtDistance(point, vertices, distance, nearest, isLine);
}

float CPrimZone::distanceToSegment(const CVector &point, const CVector &a, const CVector &b, CVector &nearest)
{
    const CVector segment = b - a;
    const float length = segment.norm();
    // The share of the segment at which the point projects onto it. From (0, 0) to (10, 0), the
    // point (3, 4) gives 0.3, the nearest point (3, 0) and the distance 4. A segment without
    // length would divide by 0, so it counts as 0 and a is the nearest.
    const float along = length == 0 ? 0 : (point - a).dot(segment / length) / length;
    // Shares outside 0 to 1 fall beyond an end, and that end is the nearest point.
    nearest = along <= 0 ? a : along > 1 ? b : a + segment * along;
    return (point - nearest).norm();
}

// The mean of the vertices, not the centre of the area: many vertices on one side pull it there.
// An empty zone skips the division by the count.
CVector CPrimZone::getCentroid() const
{
    CVector sum;
    for (const CVector &vertex : Vertices)
        sum += vertex;
    return Vertices.empty() ? sum : sum * (1.0F / float(Vertices.size()));
}

// Needs at least one vertex to give a real rectangle. z is set to 0 in both corners.
void CPrimZone::getBoundingRect(CVector &min, CVector &max) const
{
    findBounds(Vertices, min, max);
}

float CPrimZone::getBoundingRectArea() const
{
    CVector min;
    CVector max;
    getBoundingRect(min, max);
    return (max.x - min.x) * (max.y - min.y);
}

} // namespace KVPLOR
