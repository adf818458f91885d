#pragma once

#include "wyx/3d/vegetation/vegetable_instance_group.h"

#include <array>

namespace KV3D
{

/// The groups of one tile. Their transparent triangles are kept sorted for each quadrant, so that a frame only has to
/// order the blocks and pick a list in each.
class CVegetableSortBlock : public CTessListNode
{
public:
    CVegetableSortBlock(CVegetableClipBlock *owner, const CVector &center, float radius)
        : Owner(owner), Center(center), Radius(radius)
    {
    }

    /// Must follow any change to the block's groups, before the next frame. Cheap when nothing changed.
    void updateSortBlock();

private:
    friend class CVegetableManager;

    using TQuadrantKeys = std::array<sint16, KV3D_VEGETABLE_NUM_QUADRANT>;

    /// The sort keys of a triangle whose centre is at that point of the world.
    TQuadrantKeys keysOf(const CVector &triangleCenter) const;
    /// Sets ZSortDist and QuadrantId.
    void faceViewer(const CVector &viewCenter, const CVector &front);
    /// The first index of the list for the current quadrant.
    uint32 getFirstSortedIndex() const { return QuadrantId * _NTriangles * 3; }

    CVegetableClipBlock *Owner;
    CVector Center;
    float Radius;
    bool Dirty = false;
    bool UnderWater = false;
    /// The sorted pass of all its groups must use one allocator.
    bool ZSortHardMode = true;
    CTessList<CVegetableInstanceGroup> _InstanceGroupList;

    /// Negative behind the viewer.
    float ZSortDist = 0;
    uint32 QuadrantId = 0;
    /// One list after another.
    CIndexBuffer SortedTriangleArray{"CVegetableSortBlock"};
    uint32 _NTriangles = 0;
};

} // namespace KV3D
