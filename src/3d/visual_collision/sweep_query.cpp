#include "wyx/3d/visual_collision/sweep_query.h"

#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/math/triangle.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace KV3D
{

namespace
{

constexpr float SegmentMargin = 0.01f;
constexpr float ConeSoftening = 4;
/// A cone is sampled at this many steps along its length, and across its width.
constexpr float ConeDepthSteps = 20;
constexpr float ConeWidthSteps = 10;

/// A triangle gains at most one corner at each of six planes.
constexpr uint32 MaxCorners = 9;
/// Twice the room, since rounding can make a sliver slightly concave.
using TClipBuffer = std::array<CVector, 2 * MaxCorners>;

std::span<const CVector> clipTriangle(TClipBuffer &corners, std::span<const CPlane> planes)
{
    uint32 count = 3;
    for (const CPlane &plane : planes)
    {
        const TClipBuffer before = corners;
        count = std::min(plane.clipPolygonBack(before.data(), corners.data(), count), MaxCorners);
        if (count == 0)
            break;
    }
    return std::span(corners).first(count);
}

/// From the origin to a convex polygon that lies in `plane`.
float getSquaredDistance(std::span<const CVector> polygon, const CPlane &plane)
{
    const CVector foot = plane.getNormal() * -plane.d;
    float nearest = CSweepQuery::NoHit;
    size_t left = 0;
    size_t right = 0;
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const CVector &corner = polygon[i];
        const CVector edge = polygon[(i + 1) % polygon.size()] - corner;
        nearest = std::min(nearest, corner.squaredNorm());
        if (const float t = -corner.dot(edge); t > 0 && t < edge.squaredNorm())
            nearest = std::min(nearest, (corner + edge * (t / edge.squaredNorm())).squaredNorm());

        const float side = edge.cross(plane.getNormal()).dot(foot - corner);
        left += side < 0;
        right += side > 0;
    }

    const bool footIsInside = left == polygon.size() || right == polygon.size();
    return footIsInside ? std::min(nearest, plane.d * plane.d) : nearest;
}

} // namespace

void CSweepQuery::setEnds(const CVector &start, const CVector &end, float margin)
{
    Start = start;
    End = end;
    Length = (end - start).norm();
    Direction = (end - start).normalized();
    BBox.setCenter(start);
    BBox.extend(end);
    BBox.setHalfSize(BBox.getHalfSize() + CVector(margin, margin, margin));
}

void CSweepQuery::initSegment(const CVector &start, const CVector &end)
{
    *this = {};
    setEnds(start, end, SegmentMargin);
}

void CSweepQuery::initVolume(const CVector &start, const CVector &end, float radius, bool cone)
{
    // A volume without thickness has no side planes.
    if (!(radius > 0))
        return initSegment(start, end);

    *this = {};
    SimpleRay = false;
    Radius = radius;
    Cone = cone;
    OuterRadius = cone ? radius * ConeSoftening : radius;
    setEnds(start, end, OuterRadius);
    if (Length == 0)
        return;

    MinRatio = Radius / Length;
    MaxRatio = OuterRadius / Length;
    InvRatioRange = MinRatio < MaxRatio ? 1 / (MaxRatio - MinRatio) : 0;
    buildPlanes();
}

void CSweepQuery::initTransformed(const CSweepQuery &other, const CMatrix &matrix)
{
    float scale = matrix.getScaleUniform();
    if (matrix.hasScalePart() && !matrix.hasScaleUniform())
        scale = (matrix.getI().norm() + matrix.getJ().norm() + matrix.getK().norm()) / 3;
    initVolume(matrix.mulPoint(other.Start), matrix.mulPoint(other.End), other.Radius * scale, other.Cone);
}

void CSweepQuery::buildPlanes()
{
    CMatrix frame;
    frame.setRot(CVector::I, -Direction, CVector::K);
    if (!frame.normalize(CMatrix::YZX))
        frame.setRotFromAxisJ(-Direction);

    const float r = OuterRadius;
    const std::array<CVector, 4> section{{{r, 0, -r}, {r, 0, r}, {-r, 0, r}, {-r, 0, -r}}};
    std::array<CVector, 4> near;
    std::array<CVector, 4> far;
    for (size_t i = 0; i < section.size(); ++i)
    {
        const CVector corner = frame.mulVector(section[i]);
        near[i] = Cone ? CVector::Null : corner;
        far[i] = corner + (End - Start);
    }

    Planes[0].make(near[3], far[3], far[2]);
    Planes[1].make(near[1], far[1], far[0]);
    Planes[2].make(far[0], far[1], far[2]);
    Planes[3].make(near[2], far[2], far[1]);
    Planes[4].make(near[0], far[0], far[3]);
    Planes[5].make(near[0], near[2], near[1]);
    NumPlanes = Cone ? 5 : 6;
}

void CSweepQuery::minDistToTriangle(const CVector &p0, const CVector &p1, const CVector &p2, float &best) const
{
    if (!(Length > 0))
        return;
    if (SimpleRay)
        return lowerBySegment(p0, p1, p2, best);

    // Where the axis crosses the triangle is a point of the volume, and the one that a volume much thinner than it
    // is long keeps: rounding loses its section in the clip.
    lowerBySegment(p0, p1, p2, best);

    TClipBuffer corners{p0 - Start, p1 - Start, p2 - Start};
    CPlane plane;
    plane.make(corners[0], corners[1], corners[2]);
    const std::span<const CVector> inside = clipTriangle(corners, std::span(Planes).first(NumPlanes));
    if (inside.empty())
        return;

    const float distance = getSquaredDistance(inside, plane);
    if (distance >= best)
        return;
    if (Cone)
        lowerByCone(inside, best);
    else
        best = distance;
}

void CSweepQuery::lowerBySegment(const CVector &p0, const CVector &p1, const CVector &p2, float &best) const
{
    CPlane plane;
    plane.make(p0, p1, p2);
    CVector hit;
    if (plane.getNormal() == CVector::Null || !KVMISC::CTriangle(p0, p1, p2).intersect(Start, End, hit, plane))
        return;
    const float distance = std::clamp((hit - Start).dot(Direction), 0.f, Length);
    best = std::min(best, distance * distance);
}

/// Where the ray through `point` is, off the axis, at a depth of 1.
CVector CSweepQuery::getRadialOffset(const CVector &point) const
{
    const float depth = point.dot(Direction);
    return depth > 0 ? point / depth - Direction : -Direction;
}

uint32 CSweepQuery::countConeSteps(std::span<const CVector> polygon) const
{
    float nearest = Length;
    float furthest = 0;
    float perimeter = 0;
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        nearest = std::min(nearest, polygon[i].dot(Direction));
        furthest = std::max(furthest, polygon[i].dot(Direction));
        perimeter += (getRadialOffset(polygon[(i + 1) % polygon.size()]) - getRadialOffset(polygon[i])).norm();
    }

    // A corner at the apex has no real offset, and would ask for endless steps in a narrow cone.
    constexpr sint32 maxSteps = 64;
    const sint32 depthSteps = KVMISC::truncateToInt((furthest - nearest) / (Length / ConeDepthSteps));
    const sint32 widthSteps = KVMISC::truncateToInt(perimeter / (MaxRatio * 2 / ConeWidthSteps * 4));
    return std::clamp(std::max(depthSteps, widthSteps), 1, maxSteps);
}

/// Points near the axis count at their true distance, and those towards the wall more and more at the full length,
/// so that a camera eases in as an obstacle comes into its way.
void CSweepQuery::lowerByCone(std::span<const CVector> polygon, float &best) const
{
    const auto lowerByPoint = [&](const CVector &point)
    {
        const float outward = std::clamp((getRadialOffset(point).norm() - MinRatio) * InvRatioRange, 0.f, 1.f);
        const float share = outward * outward;
        const float distance = (1 - share) * point.norm() + share * Length;
        best = std::min(best, distance * distance);
    };

    const uint32 steps = countConeSteps(polygon);
    for (size_t fan = 0; fan + 2 < polygon.size(); ++fan)
        for (uint32 i = 0; i <= steps; ++i)
            for (uint32 j = 0; i + j <= steps; ++j)
                lowerByPoint((polygon[0] * static_cast<float>(i) + polygon[fan + 1] * static_cast<float>(j) +
                              polygon[fan + 2] * static_cast<float>(steps - i - j)) /
                             static_cast<float>(steps));
}

float CSweepQuery::getFreeFraction(float best) const
{
    return best != NoHit && Length > 0 ? std::min(std::sqrt(best) / Length, 1.f) : 1;
}

} // namespace KV3D
