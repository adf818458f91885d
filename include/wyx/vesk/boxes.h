#pragma once

#include "wyx/vesk/types.h"

#include <initializer_list>

namespace KVVESK
{

/// The vertical half-size of a box whose height does not matter.
inline constexpr float AnyHeight = 10000;

constexpr CAxisBox makeBox(const CVector &center, const CVector &halfSize)
{
    CAxisBox box;
    box.setCenter(center);
    box.setHalfSize(halfSize);
    return box;
}

constexpr CAxisBox moveBox(const CAxisBox &box, const CVector &offset)
{
    return makeBox(box.getCenter() + offset, box.getHalfSize());
}

/// The box of the points given so far: the zero box until there is one.
class CPointBounds
{
public:
    constexpr void add(const CVector &point)
    {
        if (_Empty)
            _Box.setCenter(point);
        else
            _Box.extend(point);
        _Empty = false;
    }

    constexpr const CAxisBox &getBox() const { return _Box; }

private:
    CAxisBox _Box;
    bool _Empty = true;
};

/// The box of a horizontal disc that moves from `start` to `end`.
constexpr CAxisBox getSweptDiscBox(const CVector &start, const CVector &end, float radius)
{
    const CVector reach(radius, radius, 0);
    CPointBounds bounds;
    for (const CVector &corner : {start - reach, start + reach, end - reach, end + reach})
        bounds.add(corner);
    return bounds.getBox();
}

} // namespace KVVESK
