/*
 * Builds and stores a tree of squares that records the lowest and highest vertex in each region. A
 * vertex enters at the top, widens the height range of the nodes it passes and creates missing
 * children on its way down to a leaf. reduce then trades thin branches for leaves, and serialNode
 * writes or reads the tree depth first.
 */
#include "wyx/vesk/quad_node.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/vesk/boxes.h"

#include <algorithm>

namespace KVVESK
{

namespace
{

// These numbers are written to the stream, so changing one makes stored trees unreadable.
enum TNodeType : uint8
{
    NoNode,
    LeafNode,
    BranchNode
};

/// Levels are counted in a byte.
constexpr uint32 MaxDepth = 255;

std::unique_ptr<IQuadNode> createStored(const IStream &stream, uint8 type)
{
    switch (type)
    {
    case NoNode:
        return nullptr;
    case LeafNode:
        return std::make_unique<CQuadLeaf>();
    case BranchNode:
        return std::make_unique<CQuadBranch>();
    default:
        kverror("While serializing (read) CQuadBranch: unknown child type");
        stream.throwInvalidData("unknown type of height-tree node");
    }
}

} // namespace

void CQuadSquare::serial(IStream &stream)
{
    stream.serial(MinHeight, MaxHeight, Level, MaxThickness, XCenter, YCenter, HalfSize);
}

std::unique_ptr<IQuadNode> IQuadNode::create(const CQuadSquare &square)
{
    if (square.Level <= 1)
        return std::make_unique<CQuadLeaf>(square);
    return std::make_unique<CQuadBranch>(square);
}

void IQuadNode::reduce(std::unique_ptr<IQuadNode> &node)
{
    if (!node || node->isLeaf())
        return;
    // The new leaf copies the square before the old branch is destroyed. The finer heights of the
    // children are lost with it, and a thin branch is replaced without visiting them.
    if (node->isThin())
        node = std::make_unique<CQuadLeaf>(node->_Square);
    else
        std::ranges::for_each(static_cast<CQuadBranch &>(*node)._Children, reduce);
}

void IQuadNode::serialNode(IStream &stream, std::unique_ptr<IQuadNode> &node, uint32 depth)
{
    stream.checkData(depth <= MaxDepth, "the height tree is too deep");
    // When reading, the stored type replaces this value, and the node is rebuilt from it before
    // its square is read.
    uint8 type = !node ? NoNode : node->isLeaf() ? LeafNode : BranchNode;
    stream.serial(type);
    if (stream.isReading())
        node = createStored(stream, type);

    if (type != NoNode)
        stream.serial(node->_Square);
    if (type == BranchNode)
    {
        // Empty children are stored as a NoNode byte, so a child's index follows from its place in
        // the stream.
        for (auto &child : static_cast<CQuadBranch &>(*node)._Children)
            serialNode(stream, child, depth + 1);
    }
}

uint32 IQuadNode::getChildIndex(const CVector &point) const
{
    // Children run 0 to 3 from low x and low y, through high x, to low x and high y. A point on a
    // centre line falls to the lower side.
    const bool right = point.x > _Square.XCenter;
    if (point.y > _Square.YCenter)
        return right ? 2 : 3;
    return right ? 1 : 0;
}

CAxisBox IQuadNode::getBBox() const
{
    // The height range is left out of the box, which reaches AnyHeight up and down instead.
    return makeBox({_Square.XCenter, _Square.YCenter, 0}, {_Square.HalfSize, _Square.HalfSize, AnyHeight});
}

void IQuadNode::addVertex(const CVector &vertex)
{
    _Square.MinHeight = std::min(_Square.MinHeight, vertex.z);
    _Square.MaxHeight = std::max(_Square.MaxHeight, vertex.z);
}

void IQuadNode::translate(const CVector &offset)
{
    _Square.XCenter += offset.x;
    _Square.YCenter += offset.y;
    _Square.MinHeight += offset.z;
    _Square.MaxHeight += offset.z;
}

bool IQuadNode::check() const
{
    return _Square.MinHeight <= _Square.MaxHeight;
}

std::unique_ptr<IQuadNode> CQuadLeaf::clone() const
{
    return std::make_unique<CQuadLeaf>(_Square);
}

const IQuadNode *CQuadLeaf::getChild(uint32 child) const
{
    kverror("Can't access child %d on the leaf!", child);
    return nullptr;
}

bool CQuadLeaf::check() const
{
    // A leaf above level 1 is valid only when thin, as reduce makes them.
    return IQuadNode::check() && (_Square.Level == 1 || isThin());
}

std::unique_ptr<IQuadNode> CQuadBranch::clone() const
{
    auto copy = std::make_unique<CQuadBranch>(_Square);
    std::ranges::transform(_Children, copy->_Children.begin(),
                           [](const auto &child) { return child ? child->clone() : nullptr; });
    return copy;
}

const IQuadNode *CQuadBranch::getChild(uint32 child) const
{
    // Null without an error means an empty quarter; an index out of range also returns null, but
    // is logged.
    if (child < _Children.size())
        return _Children[child].get();
    kverror("Can't access child %d on the branch", child);
    return nullptr;
}

void CQuadBranch::addVertex(const CVector &vertex)
{
    IQuadNode::addVertex(vertex);

    std::unique_ptr<IQuadNode> &child = _Children[getChildIndex(vertex)];
    if (!child)
    {
        const float half = _Square.HalfSize / 2;
        // The comparisons must match those of getChildIndex, or the child would not lie around its
        // vertex. With centre (0, 0) and half size 8, the vertex (3, -1) goes to child 1, centred
        // on (4, -4) with half size 4.
        child = create({.MaxThickness = _Square.MaxThickness,
                        .Level = uint8(_Square.Level - 1),
                        .XCenter = _Square.XCenter + (vertex.x > _Square.XCenter ? half : -half),
                        .YCenter = _Square.YCenter + (vertex.y > _Square.YCenter ? half : -half),
                        .HalfSize = half});
    }
    child->addVertex(vertex);
}

void CQuadBranch::translate(const CVector &offset)
{
    IQuadNode::translate(offset);
    for (const auto &child : _Children)
    {
        if (child)
            child->translate(offset);
    }
}

bool CQuadBranch::check() const
{
    return IQuadNode::check() &&
           std::ranges::all_of(_Children, [](const auto &child) { return !child || child->check(); });
}

} // namespace KVVESK
