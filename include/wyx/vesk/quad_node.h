#pragma once

#include "wyx/vesk/types.h"

#include <array>
#include <limits>
#include <memory>

namespace KVVESK
{

/// What a node of a height tree records of its square.
struct CQuadSquare
{
    float MinHeight = std::numeric_limits<float>::max();
    float MaxHeight = -std::numeric_limits<float>::max();
    float MaxThickness = 0;
    /// 1 for the smallest squares.
    uint8 Level = 1;
    float XCenter = 0;
    float YCenter = 0;
    float HalfSize = 0;

    void serial(IStream &stream);
};

/// A node of a CSurfaceQuadTree.
class IQuadNode
{
public:
    virtual ~IQuadNode() = default;

    /// A leaf at level 1, else a branch.
    static std::unique_ptr<IQuadNode> create(const CQuadSquare &square);

    /// Turns each branch that is no thicker than allowed into a leaf, from `node` down.
    static void reduce(std::unique_ptr<IQuadNode> &node);

    /// The type of `node`, which may be null, then its record and its subtree.
    static void serialNode(IStream &stream, std::unique_ptr<IQuadNode> &node, uint32 depth = 0);

    virtual bool isLeaf() const = 0;
    virtual std::unique_ptr<IQuadNode> clone() const = 0;

    /// Children are numbered counter-clockwise from the lower left.
    virtual const IQuadNode *getChild(uint32 child) const = 0;
    /// A point on a centre line belongs to the lower or left side.
    uint32 getChildIndex(const CVector &point) const;

    float getMinHeight() const { return _Square.MinHeight; }
    float getMaxHeight() const { return _Square.MaxHeight; }
    float getMidHeight() const { return (_Square.MinHeight + _Square.MaxHeight) * 0.5f; }
    uint8 getLevel() const { return _Square.Level; }
    CAxisBox getBBox() const;

    virtual void addVertex(const CVector &vertex);
    virtual void translate(const CVector &offset);
    virtual bool check() const;

protected:
    explicit IQuadNode(const CQuadSquare &square) : _Square(square) {}

    bool isThin() const { return _Square.MaxHeight - _Square.MinHeight <= _Square.MaxThickness; }

    CQuadSquare _Square;
};

class CQuadLeaf final : public IQuadNode
{
public:
    explicit CQuadLeaf(const CQuadSquare &square = {}) : IQuadNode(square) {}

    bool isLeaf() const override { return true; }
    std::unique_ptr<IQuadNode> clone() const override;
    const IQuadNode *getChild(uint32 child) const override;
    bool check() const override;
};

class CQuadBranch final : public IQuadNode
{
public:
    explicit CQuadBranch(const CQuadSquare &square = {}) : IQuadNode(square) {}

    bool isLeaf() const override { return false; }
    std::unique_ptr<IQuadNode> clone() const override;
    const IQuadNode *getChild(uint32 child) const override;
    void addVertex(const CVector &vertex) override;
    void translate(const CVector &offset) override;
    bool check() const override;

private:
    friend class IQuadNode;

    std::array<std::unique_ptr<IQuadNode>, 4> _Children;
};

} // namespace KVVESK
