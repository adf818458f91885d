#include "wyx/misc/math/plane.h"

#include "wyx/misc/stream/stream.h"

namespace KVMISC
{
namespace
{

/// Walks a polygon's edges and keeps what has a negative `distanceOf`. `keep(slot, vertex)` and
/// `cut(slot, from, to, fromDistance, toDistance)` write the output, whose vertex count is returned.
template <class Distance, class Keep, class Cut>
uint32 clipEdges(uint32 count, Distance distanceOf, Keep keep, Cut cut)
{
    if (count <= 2)
        return 0;
    uint32 written = 0;
    uint32 previous = count - 1;
    float previousDistance = distanceOf(previous);
    for (uint32 current = 0; current < count; previous = current++)
    {
        const float distance = distanceOf(current);
        if ((distance < 0) != (previousDistance < 0))
            cut(written++, previous, current, previousDistance, distance);
        if (distance < 0)
            keep(written++, current);
        previousDistance = distance;
    }
    return written;
}

} // namespace

uint32 CPlane::clipPolygonBack(const CVector *in, CVector *out, uint32 count) const
{
    return clipEdges(
        count, [&](uint32 vertex) { return distance(in[vertex]); },
        [&](uint32 slot, uint32 vertex) { out[slot] = in[vertex]; },
        [&](uint32 slot, uint32 from, uint32 to, float d0, float d1)
        { out[slot] = crossing(in[from], in[to], d0, d1); });
}

uint32 CPlane::clipPolygonFront(const CVector *in, CVector *out, uint32 count) const
{
    return (-*this).clipPolygonBack(in, out, count);
}

uint32 CPlane::clipPolygonBack(const CVector *in, const CUV *inUV, CVector *out, CUV *outUV, uint32 count) const
{
    const auto keep = [&](uint32 slot, uint32 vertex)
    {
        out[slot] = in[vertex];
        outUV[slot] = inUV[vertex];
    };
    const auto cut = [&](uint32 slot, uint32 from, uint32 to, float d0, float d1)
    {
        // A vertex lying on the plane is emitted by both of its edges: this keeps the two apart.
        constexpr float nudge = 1e-5f;
        const float exact = d0 / (d0 - d1);
        const float factor = exact != 0 ? exact : nudge;
        out[slot] = blendVector(in[from], in[to], factor);
        outUV[slot] = blendUV(inUV[from], inUV[to], factor);
    };
    return clipEdges(
        count, [&](uint32 vertex) { return distance(in[vertex]); }, keep, cut);
}

void CPlane::serial(IStream &stream)
{
    stream.serial(a, b, c, d);
}

} // namespace KVMISC
