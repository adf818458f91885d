#include "wyx/vesk/surface_quad_tree.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/vesk/boxes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace KVVESK
{

namespace
{

/// Toward -y, +x, +y and -x.
constexpr uint32 DirectionCount = 4;

/// By child and direction: the child across that side, and whether it has the same parent.
constexpr uint32 Mirror[4][DirectionCount] = {{3, 1, 3, 1}, {2, 0, 2, 0}, {1, 3, 1, 3}, {0, 2, 0, 2}};
constexpr bool HasSibling[4][DirectionCount] = {
    {false, true, true, false}, {false, false, true, true}, {true, false, false, true}, {true, true, false, false}};

struct CDescentStep
{
    const IQuadNode *Branch;
    uint32 Child;
};

/// Whether `pos` lies on the node's square, up to the rounding of squares' centres and half sizes: a child's side,
/// rebuilt from its own centre and half size, can lie a rounding inside the side of its parent that it shares.
bool onSquare(const IQuadNode &node, const CVector &pos)
{
    const CAxisBox box = node.getBBox();
    const CVector center = box.getCenter();
    const float half = box.getHalfSize().x;
    const float slack = (std::abs(center.x) + std::abs(center.y) + half) * 8 * std::numeric_limits<float>::epsilon();
    return std::abs(pos.x - center.x) <= half + slack && std::abs(pos.y - center.y) <= half + slack;
}

/// The leaf under `position`, or null. Calls `onStep` for each branch on the way.
const IQuadNode *descend(const CSurfaceQuadTree &tree, const CVector &position, auto &&onStep)
{
    const CVector pos(position.x, position.y, 0);
    const IQuadNode *node = tree.getBBox().include(pos) ? tree.getRoot() : nullptr;
    while (node && !node->isLeaf())
    {
        kvassertAs(onSquare(*node, pos), "node->getBBox().include(pos)");
        const uint32 child = node->getChildIndex(pos);
        onStep(CDescentStep{node, child});
        node = node->getChild(child);
    }
    return node;
}

/// The square, no smaller than the leaf at the end of `path`, that lies across its side.
const IQuadNode *findNeighbour(const std::vector<CDescentStep> &path, uint32 direction)
{
    size_t depth = path.size();
    while (depth > 0 && !HasSibling[path[depth - 1].Child][direction])
        --depth;
    if (depth == 0)
        return nullptr;

    const IQuadNode *node = path[depth - 1].Branch;
    for (; depth <= path.size() && node && !node->isLeaf(); ++depth)
        node = node->getChild(Mirror[path[depth - 1].Child][direction]);
    return node;
}

/// Appends the leaves of a neighbour in that direction that lie along the shared side.
void collectFacingLeaves(const IQuadNode *node, uint32 direction, std::vector<const IQuadNode *> &leaves)
{
    if (!node)
        return;
    if (node->isLeaf())
        return leaves.push_back(node);
    collectFacingLeaves(node->getChild((direction + 3) % 4), direction, leaves);
    collectFacingLeaves(node->getChild((direction + 2) % 4), direction, leaves);
}

float blendHeights(const std::vector<const IQuadNode *> &leaves, const CVector &position)
{
    constexpr float WeightLossPerLevel = 1.5f;

    float weights = 0;
    float heights = 0;
    for (const IQuadNode *leaf : leaves)
    {
        const float distance = CVec2(position - leaf->getBBox().getCenter()).norm();
        if (distance == 0)
            return leaf->getMidHeight();
        const float weight = 1 / (std::pow(WeightLossPerLevel, float(leaf->getLevel())) * distance);
        weights += weight;
        heights += weight * leaf->getMidHeight();
    }
    return heights / weights;
}

} // namespace

CSurfaceQuadTree::CSurfaceQuadTree(const CSurfaceQuadTree &other)
    : _Root(other._Root ? other._Root->clone() : nullptr), _MaxThickness(other._MaxThickness),
      _MaxLevel(other._MaxLevel), _BBox(other._BBox)
{
}

CSurfaceQuadTree &CSurfaceQuadTree::operator=(const CSurfaceQuadTree &other)
{
    return *this = CSurfaceQuadTree(other);
}

void CSurfaceQuadTree::init(float maxThickness, uint32 maxLevel, const CVector &center, float halfSize)
{
    kvassert(maxLevel > 0);
    clear();
    _MaxThickness = maxThickness;
    _MaxLevel = std::max<uint8>(uint8(maxLevel), 1);
    _BBox = makeBox(center, {halfSize, halfSize, AnyHeight});
}

void CSurfaceQuadTree::addVertex(const CVector &vertex)
{
    if (!_BBox.include(vertex))
        return;
    if (!_Root)
    {
        _Root = IQuadNode::create({.MaxThickness = _MaxThickness,
                                   .Level = _MaxLevel,
                                   .XCenter = _BBox.getCenter().x,
                                   .YCenter = _BBox.getCenter().y,
                                   .HalfSize = _BBox.getHalfSize().x});
    }
    _Root->addVertex(vertex);
}

void CSurfaceQuadTree::translate(const CVector &offset)
{
    _BBox = moveBox(_BBox, offset);
    if (_Root)
        _Root->translate(offset);
}

const CQuadLeaf *CSurfaceQuadTree::getLeaf(const CVector &position) const
{
    return static_cast<const CQuadLeaf *>(descend(*this, position, [](CDescentStep) {}));
}

float CSurfaceQuadTree::getInterpZ(const CVector &position) const
{
    std::vector<CDescentStep> path;
    const IQuadNode *leaf = descend(*this, position, [&](CDescentStep step) { path.push_back(step); });
    if (!leaf)
        return position.z;

    std::vector leaves{leaf};
    for (uint32 direction = 0; direction < DirectionCount; ++direction)
        collectFacingLeaves(findNeighbour(path, direction), direction, leaves);
    return blendHeights(leaves, position);
}

void CSurfaceQuadTree::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(_MaxThickness, _MaxLevel, _BBox);
    IQuadNode::serialNode(stream, _Root);
}

} // namespace KVVESK
