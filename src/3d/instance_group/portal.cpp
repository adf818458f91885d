#include "wyx/3d/instance_group/portal.h"

#include "interned_name.h"
#include "wyx/misc/math/matrix.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace KV3D
{

namespace
{

constexpr std::string_view NoOcclusion = "no occlusion";

/// The part of `polygon` behind all the planes, valid until the next call.
std::span<CVector> clipPolygon(const std::vector<CVector> &polygon, std::span<const CPlane> planes)
{
    thread_local std::vector<CVector> current;
    thread_local std::vector<CVector> next;

    current = polygon;
    for (const CPlane &plane : planes)
    {
        next.resize(2 * current.size());
        next.resize(plane.clipPolygonBack(current.data(), next.data(), static_cast<uint32>(current.size())));
        current.swap(next);
    }
    return current;
}

/// Twice the area, along the normal that the first three vertices give. Theirs alone vanishes where they lie on one
/// line, as around a vertex in the middle of an edge.
CVector getAreaNormal(std::span<const CVector> polygon)
{
    CVector normal = CVector::Null;
    for (size_t i = 2; i < polygon.size(); ++i)
        normal += (polygon[i - 1] - polygon[0]).cross(polygon[i] - polygon[0]);
    return normal;
}

} // namespace

CPortal::CPortal() : OcclusionModelId(internName(NoOcclusion)), OpenOcclusionModelId(OcclusionModelId) {}

bool CPortal::setPoly(const std::vector<CVector> &poly)
{
    if (poly.size() < 3)
        return false;

    CPlane plane;
    plane.make(getAreaNormal(poly), poly[0]);
    // A vertex that is not a number lies on no plane.
    const auto isOffPlane = [&](const CVector &vertex) { return !(std::abs(plane.distance(vertex)) <= Tolerance); };
    if (std::ranges::any_of(poly, isOffPlane))
        return false;

    LocalPoly = poly;
    Poly = poly;
    return true;
}

void CPortal::setWorldMatrix(const CMatrix &matrix)
{
    std::ranges::transform(LocalPoly, Poly.begin(), [&](const CVector &vertex) { return matrix.mulPoint(vertex); });
}

void CPortal::applyMatrix(const CMatrix &matrix)
{
    setWorldMatrix(matrix);
    LocalPoly = Poly;
}

bool CPortal::setCluster(CCluster *cluster)
{
    const auto slot = std::ranges::find(Clusters, nullptr);
    if (slot == Clusters.end())
        return false;
    *slot = cluster;
    return true;
}

bool CPortal::isInFront(const CVector &position) const
{
    return Poly.size() >= 3 && (position - Poly[0]).dot(getAreaNormal(Poly)) > 0;
}

bool CPortal::clipPyramid(const CVector &observer, std::vector<CPlane> &pyramid) const
{
    if (!Opened || Poly.size() < 3 || pyramid.empty())
        return false;

    // Without the near plane, or the next room would vanish just as the camera steps through the door.
    const std::span<CVector> seen = clipPolygon(Poly, std::span(pyramid).subspan(1));
    if (seen.size() < 3)
        return false;

    if ((observer - seen[0]).dot(getAreaNormal(seen)) < 0)
        std::ranges::reverse(seen);

    pyramid.resize(2 + seen.size());
    for (size_t i = 0; i < seen.size(); ++i)
        pyramid[2 + i].make(observer, seen[i], seen[(i + 1) % seen.size()]);
    return true;
}

bool CPortal::clipRay(const CVector &start, const CVector &end) const
{
    if (Poly.size() < 3)
        return false;

    // Relative to the first vertex, to keep precision far from the world's origin.
    const CVector origin = Poly[0];
    const CVector normal = getAreaNormal(Poly).normalized();

    const float endHeight = normal.dot(end - origin);
    const float startHeight = normal.dot(start - origin);
    if (endHeight - startHeight == 0)
        return false;
    const float t = endHeight / (endHeight - startHeight);
    if (t < 0 || t > 1)
        return false;
    const CVector crossing = blendVector(end - origin, start - origin, t);

    size_t left = 0;
    size_t right = 0;
    for (size_t i = 0; i < Poly.size(); ++i)
    {
        const CVector from = Poly[i] - origin;
        const CVector to = Poly[(i + 1) % Poly.size()] - origin;
        const float side = (to - from).cross(normal).dot(crossing - from);
        left += side < 0;
        right += side > 0;
    }
    return left == Poly.size() || right == Poly.size();
}

void CPortal::setOcclusionModel(const std::string &name)
{
    OcclusionModelId = internName(name);
}

void CPortal::setOpenOcclusionModel(const std::string &name)
{
    OpenOcclusionModelId = internName(name);
}

void CPortal::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    stream.serial(LocalPoly);
    if (stream.isReading())
        Poly = LocalPoly;
    stream.serial(Name);

    if (version >= 1)
    {
        serialInternedName(stream, OcclusionModelId, NoOcclusion);
        serialInternedName(stream, OpenOcclusionModelId, NoOcclusion);
    }
    else
        OcclusionModelId = OpenOcclusionModelId = internName(NoOcclusion);
}

} // namespace KV3D
