#pragma once

#include "wyx/vesk/quad_node.h"

#include <limits>
#include <memory>

namespace KVVESK
{

/// The range of heights of a surface, square by square. Filled by `init`, `addVertex` and `compile`, in that order.
class CSurfaceQuadTree
{
public:
    CSurfaceQuadTree() = default;
    CSurfaceQuadTree(const CSurfaceQuadTree &other);
    CSurfaceQuadTree(CSurfaceQuadTree &&) noexcept = default;
    CSurfaceQuadTree &operator=(const CSurfaceQuadTree &other);
    CSurfaceQuadTree &operator=(CSurfaceQuadTree &&) noexcept = default;

    void clear() { _Root.reset(); }
    void init(float maxThickness, uint32 maxLevel, const CVector &center, float halfSize);
    /// Ignores a vertex outside the box.
    void addVertex(const CVector &vertex);
    /// Merges the squares whose heights differ by no more than the maximum thickness.
    void compile() { IQuadNode::reduce(_Root); }

    void translate(const CVector &offset);
    bool check() const { return !_Root || _Root->check(); }

    const IQuadNode *getRoot() const { return _Root.get(); }
    const CAxisBox &getBBox() const { return _BBox; }

    /// Null where no vertex fell.
    const CQuadLeaf *getLeaf(const CVector &position) const;

    /// A mean of the leaf under `position` and of the leaves along its edges; `position.z` where there is no leaf.
    float getInterpZ(const CVector &position) const;

    void serial(IStream &stream);

private:
    std::unique_ptr<IQuadNode> _Root;
    float _MaxThickness = std::numeric_limits<float>::max();
    uint8 _MaxLevel = 1;
    CAxisBox _BBox;
};

} // namespace KVVESK
