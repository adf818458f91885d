#include "vesk/walkmesh_baker/surf_element.h"

#include "vesk/walkmesh_baker/geometry.h"
#include "vesk/walkmesh_baker/prim_checker.h"
#include "wyx/misc/math/polygon.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/vesk/boxes.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace KVMISC;

namespace KVVESK
{

namespace
{

/// The normal's z on a slope of 45 degrees, and on one that nothing can make walkable.
constexpr float WalkableNormalZ = 0.707f;
constexpr float CliffNormalZ = 0.3f;
constexpr float BandHeight = 2;

/// What the flag grid says under the corners of an element. Made for every element, in line with its few lookups.
class CCornerCells
{
public:
    [[gnu::always_inline]] CCornerCells(const CSurfElement &element, const std::vector<CVector> &vertices,
                                        const CPrimChecker &primChecker)
    {
        // A bake without primitives asks this of every element, and every answer would be none.
        if (primChecker.isBlank())
            return;
        for (uint32 corner = 0; corner < 3; ++corner)
        {
            const CVector &position = element.getCorner(vertices, corner);
            const uint32 x = uint32(truncateToInt(position.x));
            const uint32 y = uint32(truncateToInt(position.y));
            const uint8 flags = primChecker.getFlags(x, y);
            _Flags |= flags;
            if (flags & CPrimChecker::Water)
                _Waters[corner] = primChecker.getWaterIndex(x, y);
        }
    }

    bool has(CPrimChecker::TFlag flag) const { return (_Flags & flag) != 0; }

    /// The water that two corners agree on, else that of the first wet corner. There must be one.
    uint16 chooseWater() const
    {
        if (_Waters[1] && _Waters[1] == _Waters[2])
            return *_Waters[1];
        return _Waters[0].value_or(_Waters[1].value_or(_Waters[2].value_or(0)));
    }

private:
    uint8 _Flags = 0;
    std::array<std::optional<uint16>, 3> _Waters;
};

bool isInsideEveryEdge(const std::vector<CVector> &outline, const CVector &normal, const CVector &point)
{
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const CVector &end = outline[(i + 1) % outline.size()];
        if (normal.cross(end - outline[i]).dot(point - end) > 0)
            return false;
    }
    return true;
}

} // namespace

float CSurfElement::getLowestHeight(const std::vector<CVector> &vertices) const
{
    return std::min({getCorner(vertices, 0).z, getCorner(vertices, 1).z, getCorner(vertices, 2).z});
}

CAxisBox CSurfElement::getBBox(const std::vector<CVector> &vertices) const
{
    CPointBounds bounds;
    for (uint32 corner = 0; corner < 3; ++corner)
        bounds.add(getCorner(vertices, corner));
    return bounds.getBox();
}

uint32 CSurfElement::findEdgeTo(const CSurfElement *neighbour) const
{
    return uint32(std::ranges::find(EdgeLinks, neighbour) - EdgeLinks.begin());
}

void CSurfElement::computeQuantas(const std::vector<CVector> &vertices, const CPrimChecker &primChecker)
{
    // Each corner is read once, for the band and the area.
    const CVector &first = getCorner(vertices, 0);
    const CVector &second = getCorner(vertices, 1);
    const CVector &third = getCorner(vertices, 2);
    const float lowest = std::min({first.z, second.z, third.z});
    Area = 0.5f * std::abs(cross2D(first, second, third));
    QuantHeight = uint8(floorToInt(lowest / BandHeight)) % 255;

    const CCornerCells cells(*this, vertices, primChecker);
    IsValid = (Normal.z > WalkableNormalZ || cells.has(CPrimChecker::Include)) && !cells.has(CPrimChecker::Exclude);
    ClusterHint = IsValid && cells.has(CPrimChecker::ClusterHint);
    ForceInvalid = cells.has(CPrimChecker::Exclude) || Normal.z <= CliffNormalZ;

    if (!ForceInvalid && cells.has(CPrimChecker::Water))
    {
        WaterShape = cells.chooseWater();
        bool exists = false;
        if (primChecker.getWaterHeight(WaterShape, exists) > lowest && exists)
        {
            ForceInvalid = cells.has(CPrimChecker::Submerged);
            IsValid = IsUnderWater = !ForceInvalid;
        }
    }
    IsValid = IsValid && !ForceInvalid;
}

bool CSurfElement::hangsInWater(const std::vector<CVector> &vertices, const CPrimChecker &primChecker,
                                float waterThreshold) const
{
    if (Normal.z >= 0)
        return false;
    const CCornerCells cells(*this, vertices, primChecker);
    return cells.has(CPrimChecker::Water) &&
           primChecker.getWaterHeight(cells.chooseWater()) + waterThreshold >= getLowestHeight(vertices);
}

void CSurfElement::serial(IStream &stream, std::vector<CSurfElement> &elements)
{
    // What a stream holds as the number is the element's place, and is read only to be passed over.
    auto number = uint32(this - elements.data());
    stream.serial(number, Tri, Normal, ZoneId);
    for (CSurfElement *&link : EdgeLinks)
    {
        sint32 id = link ? sint32(link - elements.data()) : -1;
        stream.serial(id);
        stream.checkData(id == -1 || isIndexOf(id, elements), "an element has no such neighbour");
        link = id < 0 ? nullptr : &elements[id];
    }
}

bool isElementCornerInPolygon(const CPolygon &polygon, const CSurfElement &element,
                              const std::vector<CVector> &vertices)
{
    const std::vector<CVector> &outline = polygon.Vertices;
    if (outline.size() < 3)
        return false;
    const CVector normal = (outline[0] - outline[1]).cross(outline[2] - outline[1]).normalized();
    return std::ranges::any_of(element.Tri,
                               [&](uint32 vertex) { return isInsideEveryEdge(outline, normal, vertices[vertex]); });
}

} // namespace KVVESK
