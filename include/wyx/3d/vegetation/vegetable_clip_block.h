#pragma once

#include "wyx/3d/vegetation/vegetable_sort_block.h"
#include "wyx/misc/math/axis_box.h"

#include <algorithm>
#include <span>

namespace KV3D
{

/// Sort blocks that are tested against the view as one. Its bounds only ever grow.
class CVegetableClipBlock : public CTessListNode
{
private:
    friend class CVegetableManager;

    void extend(const CVector &point)
    {
        if (Empty)
            Box.setCenter(point);
        Empty = false;
        Box.extend(point);
    }

    void updateSphere() { Sphere = {Box.getCenter(), Box.getRadius()}; }

    /// The planes face outward.
    bool isInside(std::span<const CPlane> pyramid) const
    {
        return !Empty && std::ranges::all_of(pyramid, [this](const CPlane &plane) { return Sphere.clipBack(plane); });
    }

    bool Empty = true;
    KVMISC::CAxisBox Box;
    KVMISC::CBoundSphere Sphere;
    CTessList<CVegetableSortBlock> _SortBlockList;
    uint32 NumIgs = 0;
};

} // namespace KV3D
