#pragma once

#include "wyx/3d/container/quad_grid_base.h"
#include "wyx/misc/container/block_memory.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

namespace KV3D
{

/// A spatial index of elements that occupy an area of the x-y plane. The square grid repeats without end, so far
/// elements may share a cell: a query gives candidates, and the caller tests the real geometry.
///
///     grid.select(min, max);
///     for (T &element : grid) ...
///
/// Selecting changes the grid. Threads that share one use `query`.
template <class T>
class CQuadGrid : public CQuadGridBase
{
    struct CNode : CNodeBase
    {
        explicit CNode(const T &element) : Element(element) {}
        T Element;
    };

public:
    /// Refers to an element until it is erased. Advancing follows the selection.
    class CNodeIterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T *;
        using reference = T &;

        CNodeIterator() = default;

        T &operator*() const { return static_cast<CNode *>(_Node)->Element; }
        T *operator->() const { return &**this; }
        bool operator==(const CNodeIterator &) const = default;

        CNodeIterator &operator++()
        {
            _Node = _Node->Selected ? CTessList<CNodeBase>::next(_Node) : nullptr;
            return *this;
        }
        CNodeIterator operator++(int)
        {
            const CNodeIterator before = *this;
            ++*this;
            return before;
        }

    private:
        friend class CQuadGrid;
        explicit CNodeIterator(CNodeBase *node) : _Node(node) {}

        CNodeBase *_Node = nullptr;
    };

    /// `blockSize` is the number of nodes allocated at a time.
    explicit CQuadGrid(uint32 blockSize = 16) : _Nodes(blockSize) { initDefault(); }
    CQuadGrid(const CQuadGrid &other) : CQuadGrid(other._Nodes.getBlockSize()) { *this = other; }
    ~CQuadGrid() { clear(); }

    /// The copy answers every query in the same order. Its selection is empty.
    CQuadGrid &operator=(const CQuadGrid &other)
    {
        if (this == &other)
            return *this;
        changeBase(other.getBasis());
        create(other.getSize(), other.getEltSize());
        for (const CNodeBase *node : other.getNodesOldestFirst())
            insertInRange(node->Range, elementOf(*node));
        return *this;
    }

    /// An empty grid of 16 x 16 unit cells, without a change of basis.
    void initDefault()
    {
        changeBase(KVMISC::CMatrix::Identity);
        create(16, 1);
    }

    /// An empty grid of `size` x `size` cells, `size` being a power of two. The change of basis is kept.
    void create(uint32 size, float eltSize)
    {
        clear();
        createCells(size, eltSize);
    }

    /// The corners may come in any order.
    CNodeIterator insert(const KVMISC::CVector &corner0, const KVMISC::CVector &corner1, const T &element)
    {
        return insertInRange(getCellRange(corner0, corner1), element);
    }

    /// Returns the next selected element, or the end when this one was not selected. Ignores the end.
    CNodeIterator erase(CNodeIterator position)
    {
        CNodeBase *node = position._Node;
        if (!node)
            return end();
        ++position;
        unlink(*node);
        _Nodes.free(static_cast<CNode *>(node));
        return position;
    }

    void clear()
    {
        selectAll();
        while (begin() != end())
            erase(begin());
    }

    /// The selection.
    CNodeIterator begin() const { return CNodeIterator(getFirstSelected()); }
    CNodeIterator end() const { return {}; }

    /// Replaces `found` by what `select` would give, in the same order, without touching the grid.
    /// It holds either copies (`T`) or pointers into the grid (`const T *`).
    template <class Found>
    void query(const KVMISC::CVector &corner0, const KVMISC::CVector &corner1, std::vector<Found> &found) const
    {
        found.clear();
        forEachNode(getCellRange(corner0, corner1),
                    [&found](const CNodeBase &node)
                    {
                        if constexpr (std::is_same_v<Found, const T *>)
                            found.push_back(&elementOf(node));
                        else
                            found.push_back(elementOf(node));
                    });
        std::reverse(found.begin(), found.end());
    }

private:
    static const T &elementOf(const CNodeBase &node) { return static_cast<const CNode &>(node).Element; }

    CNodeIterator insertInRange(const CCellRange &range, const T &element)
    {
        CNode *node = _Nodes.allocate(element);
        link(*node, range);
        return CNodeIterator(node);
    }

    KVMISC::CBlockMemory<CNode> _Nodes;
};

} // namespace KV3D
