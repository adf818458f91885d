/*
 * Packs full precision sub-chains into compressed ones, bounds them, walks them in either
 * direction and measures the distance to them. Packing computes the box from the packed vertices,
 * so the box fits what is stored and not the source.
 */
#include "wyx/vesk/sub_chain.h"

#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>

namespace KVVESK
{

namespace
{

float distanceToSegment(const CVec2 &point, const CVec2 &a, const CVec2 &b)
{
    const float length = (b - a).norm();
    const CVec2 direction = (b - a).normalized();
    const float along = direction.dot(point - a);
    // A segment of no length has no direction, so it is measured as the point `a`.
    if (along < 0 || length == 0)
        return (point - a).norm();
    if (along > length)
        return (point - b).norm();
    return std::abs(direction.cross(point - a));
}

} // namespace

void CCompressedPoint::serial(IStream &stream)
{
    stream.serial(x, y);
}

void CSubChain3f::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Vertices, Forward, Parent, IndexInParent);
}

void CSubChain::assignFrom3f(const CSubChain3f &source)
{
    Vertices.resize(source.Vertices.size());
    std::ranges::transform(source.Vertices, Vertices.begin(), CCompressedPoint::pack);
    Forward = source.Forward;
    Parent = source.Parent;
    IndexInParent = source.IndexInParent;
    computeMinMax();
}

void CSubChain::computeMinMax()
{
    Min = Max = Vertices.empty() ? CCompressedPoint() : Vertices.front();
    for (const CCompressedPoint vertex : Vertices)
    {
        Min = CCompressedPoint::componentMin(Min, vertex);
        Max = CCompressedPoint::componentMax(Max, vertex);
    }
}

bool CSubChain::boxHoldsVertices() const
{
    return std::ranges::all_of(
        Vertices, [this](CCompressedPoint vertex)
        { return Min.x <= vertex.x && vertex.x <= Max.x && Min.y <= vertex.y && vertex.y <= Max.y; });
}

void CSubChain::translate(const CVector &offset)
{
    const CCompressedPoint shift = CCompressedPoint::pack(offset);
    for (CCompressedPoint &vertex : Vertices)
        vertex = vertex + shift;
}

// A negative end means the end of the chain on that side. Forward leaves out `from` and includes
// `to`; backward includes `from` and stops before `to`. With 4 vertices, 1 to 3 forward gives 2,
// 3, and 3 to 1 backward gives 3, 2. With both ends -1, forward gives 1, 2, 3 and backward 2, 1,
// 0, so the starting vertex is left out.
void CSubChain::traverse(sint32 from, sint32 to, bool forward, std::vector<CCompressedPoint> &path) const
{
    const sint32 last = sint32(Vertices.size()) - 1;
    if (forward)
    {
        for (sint32 i = std::max(from, 0) + 1; i <= (to < 0 ? last : to); ++i)
            path.push_back(Vertices[i]);
    }
    else
    {
        for (sint32 i = from < 0 ? last - 1 : from; i > std::max(to, -1); --i)
            path.push_back(Vertices[i]);
    }
}

// Fewer than two vertices make no segment, and the result is then FarDistance.
float CSubChain::distance(const CVec2 &point) const
{
    float nearest = FarDistance;
    for (size_t i = 1; i < Vertices.size(); ++i)
        nearest = std::min(nearest, distanceToSegment(point, Vertices[i - 1].unpack(), Vertices[i].unpack()));
    return nearest;
}

void CSubChain::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    stream.serial(Vertices, Forward, Parent, IndexInParent, Length);
    // Streams of version 0 hold no box.
    if (version >= 1)
        stream.serial(Min, Max);
    else if (!Vertices.empty())
        computeMinMax();
}

} // namespace KVVESK
