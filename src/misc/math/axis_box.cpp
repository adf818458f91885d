#include "wyx/misc/math/axis_box.h"

#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/polygon.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>

namespace KVMISC
{

void CAxisBox::buildBoundingPlanes(CPlane planes[6]) const
{
    planes[0].make({-1, 0, 0}, getMin());
    planes[1].make({1, 0, 0}, getMax());
    planes[2].make({0, -1, 0}, getMin());
    planes[3].make({0, 1, 0}, getMax());
    planes[4].make({0, 0, -1}, getMin());
    planes[5].make({0, 0, 1}, getMax());
}

bool CAxisBox::clipSegment(CVector &a, CVector &b) const
{
    if (include(a) && include(b))
        return true;

    CPlane planes[6];
    buildBoundingPlanes(planes);
    CVector start = a;
    CVector end = b;
    for (const CPlane &plane : planes)
    {
        if (!plane.clipSegmentBack(start, end))
            return false;
    }
    a = start;
    b = end;
    return true;
}

bool CAxisBox::intersect(const CVector &a, const CVector &b) const
{
    CVector start = a;
    CVector end = b;
    return include(a) || include(b) || clipSegment(start, end);
}

bool CAxisBox::intersect(const CVector &a, const CVector &b, const CVector &c) const
{
    if (include(a) || include(b) || include(c))
        return true;

    CPlane planes[6];
    buildBoundingPlanes(planes);
    CPolygon triangle(a, b, c);
    triangle.clip(planes);
    return !triangle.Vertices.empty();
}

void CAxisBox::computeIntersection(const CAxisBox &first, const CAxisBox &second)
{
    CVector min;
    CVector max;
    min.setComponentMax(first.getMin(), second.getMin());
    max.setComponentMin(first.getMax(), second.getMax());
    setFromMinMax(min, max);
}

CAxisBox CAxisBox::transformAxisBox(const CMatrix &matrix, const CAxisBox &box)
{
    const CVector low = box.getMin();
    const CVector high = box.getMax();
    CVector min = matrix.mulPoint(low);
    CVector max = min;
    for (int i = 1; i < 8; ++i)
    {
        const CVector corner =
            matrix.mulPoint({i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z});
        min.setComponentMin(min, corner);
        max.setComponentMax(max, corner);
    }
    CAxisBox result;
    result.setFromMinMax(min, max);
    return result;
}

void CAxisBox::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(_Center, _HalfSize);
}

void CAxisBoxExt::updateRadius()
{
    const CVector &half = getHalfSize();
    _MaxRadius = half.norm();
    _MinRadius = std::min({std::abs(half.x), std::abs(half.y), std::abs(half.z)});
}

void CAxisBoxExt::setHalfSize(const CVector &halfSize)
{
    CAxisBox::setHalfSize(halfSize);
    updateRadius();
}

void CAxisBoxExt::setFromMinMax(const CVector &min, const CVector &max)
{
    CAxisBox::setFromMinMax(min, max);
    updateRadius();
}

void CAxisBoxExt::extend(const CVector &point)
{
    CAxisBox::extend(point);
    updateRadius();
}

void CAxisBoxExt::computeIntersection(const CAxisBox &first, const CAxisBox &second)
{
    CAxisBox::computeIntersection(first, second);
    updateRadius();
}

void CAxisBoxExt::serial(IStream &stream)
{
    CAxisBox::serial(stream);
    if (stream.isReading())
        updateRadius();
}

} // namespace KVMISC
