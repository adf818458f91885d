/*
 * Measures, splits and clips a polygon in space, and derives a coordinate frame from it. Area and
 * triangles both come from a fan around vertex 0, which suits convex outlines, while the frame
 * rests on three vertices picked by findBestTriplet.
 */
#include "wyx/misc/math/polygon.h"

#include "best_triplet.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/stream/stream.h"

namespace KVMISC
{
namespace
{

float parallelogramArea(const CVector &edge1, const CVector &edge2)
{
    return edge1.cross(edge2).norm();
}

} // namespace

void CPolygon::buildTriangleFan(std::vector<CTriangle> &dest) const
{
    // Appends to what dest already holds; n vertices give n - 2 triangles, and fewer than three
    // give none.
    for (size_t i = 2; i < Vertices.size(); ++i)
        dest.emplace_back(Vertices[0], Vertices[i - 1], Vertices[i]);
}

float CPolygon::getArea() const
{
    float sum = 0;
    for (size_t i = 2; i < Vertices.size(); ++i)
        sum += parallelogramArea(Vertices[i - 1] - Vertices[0], Vertices[i] - Vertices[0]);
    // Each term was a parallelogram, twice its triangle.
    return sum * 0.5f;
}

void CPolygon::clip(std::span<const CPlane> planes)
{
    // Kept from call to call: this is the inner loop of the lighters.
    thread_local std::vector<CVector> clipped;

    for (const CPlane &plane : planes)
    {
        if (Vertices.empty())
            return;
        // An edge writes at most a cut point and a kept vertex, hence two slots for each vertex.
        // The output needs its own buffer because clipping still reads earlier vertices while it
        // writes.
        if (clipped.size() < 2 * Vertices.size())
            clipped.resize(2 * Vertices.size());
        const uint32 count =
            plane.clipPolygonBack(Vertices.data(), clipped.data(), static_cast<uint32>(Vertices.size()));
        Vertices.assign(clipped.begin(), clipped.begin() + count);
    }
}

void CPolygon::getBestTriplet(uint32 &index0, uint32 &index1, uint32 &index2) const
{
    kvassertAs(Vertices.size() >= 3, "Vertices.size() >= 3");
    findBestTriplet(Vertices, parallelogramArea, index0, index1, index2);
}

void CPolygon::buildBasis(CMatrix &dest) const
{
    uint32 index0 = 0;
    uint32 index1 = 1;
    uint32 index2 = 2;
    getBestTriplet(index0, index1, index2);
    // Too few vertices leave dest as it was.
    if (Vertices.size() < 3)
        return;

    const CVector &origin = Vertices[index0];
    const CVector i = (Vertices[index1] - origin).normalized();
    const CVector k = (Vertices[index2] - origin).normalized().cross(i);
    dest.setRot(i, k.cross(i), k);
    dest.setPos(origin);
}

void CPolygon::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Vertices);
}

} // namespace KVMISC
