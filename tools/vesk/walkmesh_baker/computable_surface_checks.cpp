// Looking for borders that cross.

#include "vesk/walkmesh_baker/computable_surface.h"
#include "vesk/walkmesh_baker/geometry.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace KVVESK
{

namespace
{

/// Held by its corners, which are exact where a centre and a half size would round.
struct CRectangle
{
    CVec2 Min;
    CVec2 Max;

    /// Needs at least one point.
    explicit CRectangle(std::span<const CVector> points) : Min(points.front()), Max(Min)
    {
        for (const CVector &point : points.subspan(1))
        {
            Min.setComponentMin(Min, CVec2(point));
            Max.setComponentMax(Max, CVec2(point));
        }
    }

    bool meets(const CRectangle &other) const
    {
        return Min.x <= other.Max.x && other.Min.x <= Max.x && Min.y <= other.Max.y && other.Min.y <= Max.y;
    }
};

struct CSegment
{
    /// Its start and its end.
    const CVector *Ends;
    CRectangle Bounds;

    /// Segments that follow each other meet there.
    bool isNearEnd(double place) const
    {
        constexpr double Tolerance = 0.04;
        const double length = (CDoubleVector(Ends[1]) - Ends[0]).norm();
        return std::abs(place) * length < Tolerance || std::abs(1 - place) * length < Tolerance;
    }

    bool crosses(const CSegment &other) const
    {
        double t = 0;
        double u = 0;
        return Bounds.meets(other.Bounds) && segmentsIntersect(Ends[0], Ends[1], other.Ends[0], other.Ends[1], t, u) &&
               !(isNearEnd(t) && other.isNearEnd(u));
    }
};

/// All of them without a `window`.
std::vector<CSegment> listSegments(const CComputableSurface &surface, const CRectangle *window)
{
    // Room for every segment at once, rather than a copy as the list grows.
    size_t count = 0;
    for (const uint16 id : surface.BorderIds)
        count += std::max<size_t>((*surface.BorderKeeper)[id].Vertices.size(), 1) - 1;
    std::vector<CSegment> segments;
    segments.reserve(count);
    for (const uint16 id : surface.BorderIds)
    {
        const std::vector<CVector> &vertices = (*surface.BorderKeeper)[id].Vertices;
        for (size_t i = 0; i + 1 < vertices.size(); ++i)
        {
            const CRectangle bounds({&vertices[i], 2});
            if (!window || bounds.meets(*window))
                segments.push_back({&vertices[i], bounds});
        }
    }
    return segments;
}

/// Sweeps along x, so that a segment is tried only against those that start before it ends.
bool hasCrossing(std::vector<CSegment> segments)
{
    std::ranges::sort(segments, {}, [](const CSegment &segment) { return segment.Bounds.Min.x; });
    for (auto a = segments.begin(); a != segments.end(); ++a)
    {
        for (auto b = a + 1; b != segments.end() && b->Bounds.Min.x <= a->Bounds.Max.x; ++b)
        {
            if (a->crosses(*b))
                return true;
        }
    }
    return false;
}

} // namespace

bool CComputableSurface::checkConsistency() const
{
    return !hasCrossing(listSegments(*this, nullptr));
}

bool CComputableSurface::checkConsistencyAround(const CComputableSurfaceBorder &changed) const
{
    const CRectangle window(changed.Vertices);
    return !hasCrossing(listSegments(*this, &window));
}

} // namespace KVVESK
