#pragma once

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/vector.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <iterator>
#include <memory>

namespace KV3D
{

/// Elements filed by their boxes in square cells on the X and Z axes of a basis, each level of cells half the size of
/// the one above it. A box goes to the deepest level whose cells are still larger than it, into each cell it meets
/// there, so into four at most. A cell holds what lies above its lower X and Z edges and up to its upper ones; a box
/// that is not inside the root is held by the root.
///
/// The selection lists each element once: those of the deepest cells first, from the last cell of a depth-first walk
/// (a cell, then its children by lower X and lower Z, upper X, lower X and upper Z, upper X and upper Z) back to the
/// first, and those of the root last; within one cell, in the order in which they were inserted. When everything is
/// in the root, that is the order of insertion.
template <class T>
class CQuadTree
{
    struct CNode;

public:
    /// The elements selected, from the front.
    class CSelection
    {
    public:
        class CIterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = T;
            using difference_type = std::ptrdiff_t;
            using pointer = const T *;
            using reference = const T &;

            CIterator() = default;
            explicit CIterator(const CNode *node) : _Node(node) {}
            const T &operator*() const { return _Node->Element; }
            const T *operator->() const { return &_Node->Element; }
            CIterator &operator++()
            {
                _Node = _Node->SelectNext;
                return *this;
            }
            CIterator operator++(int)
            {
                const CIterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const CIterator &) const = default;

        private:
            const CNode *_Node = nullptr;
        };

        explicit CSelection(const CNode *front) : _Front(front) {}
        CIterator begin() const { return CIterator(_Front); }
        CIterator end() const { return CIterator(); }

    private:
        const CNode *_Front;
    };

    CQuadTree() = default;
    CQuadTree(const CQuadTree &) = delete;
    CQuadTree &operator=(const CQuadTree &) = delete;

    /// Empties the tree. The root is the square of side `size` around `center` as the basis set now places it, and
    /// cells are split down to level `depthMax`.
    void create(uint32 depthMax, const KVMISC::CVector &center, float size)
    {
        clear();
        _DepthMax = depthMax;
        _Size = size;
        const KVMISC::CVector middle = _Basis.mulPoint(center);
        const float half = size / 2;
        _Root.Min = {middle.x - half, middle.y, middle.z - half};
        _Root.Max = {middle.x + half, middle.y, middle.z + half};
    }

    /// Every box inserted from now on is first taken through `basis`.
    void setBasis(const KVMISC::CMatrix &basis) { _Basis = basis; }

    void insert(const KVMISC::CVector &boxMin, const KVMISC::CVector &boxMax, const T &element)
    {
        const KVMISC::CVector first = _Basis.mulPoint(boxMin);
        const KVMISC::CVector second = _Basis.mulPoint(boxMax);
        KVMISC::CVector min;
        KVMISC::CVector max;
        min.setComponentMin(first, second);
        max.setComponentMax(first, second);
        kvassertAs(max.x >= min.x, "myboxmax.x>=myboxmin.x");
        kvassertAs(max.y >= min.y, "myboxmax.y>=myboxmin.y");
        kvassertAs(max.z >= min.z, "myboxmax.z>=myboxmin.z");

        CNode &node = _Elements.emplace_back(element);
        // A box on the root's lower edge meets no cell, and would otherwise never be selected.
        if (!_Root.contains(min, max) || !_Root.overlaps(min, max))
        {
            _Root.addElement(node);
            return;
        }
        insertBelow(_Root, min, max, getLevelOf(min, max), node);
    }

    void selectAll()
    {
        clearSelection();
        selectBelow(_Root);
    }

    void clearSelection()
    {
        for (CNode *node = _Selection.SelectNext; node;)
        {
            CNode *const next = node->SelectNext;
            node->SelectNext = nullptr;
            node->Selected = false;
            node = next;
        }
        _Selection.SelectNext = nullptr;
    }

    CSelection getSelection() const { return CSelection(_Selection.SelectNext); }

    /// Removes every element and every cell below the root.
    void clear()
    {
        _Selection.SelectNext = nullptr;
        _Root.QuadNexts = {};
        _Root.Children = {};
        _Elements.clear();
    }

private:
    /// Links into the lists that hold elements. A cell heads its own list through the link of its sibling position,
    /// and an element follows the same link, so that it can be in one list of each position.
    struct CBaseNode
    {
        std::array<CNode *, 4> QuadNexts{};
        CNode *SelectNext = nullptr;
    };

    struct CNode : CBaseNode
    {
        explicit CNode(const T &element) : Element(element) {}

        T Element;
        bool Selected = false;
    };

    struct CQuadNode : CBaseNode
    {
        uint32 Level = 0;
        /// Among its siblings; the root counts as 0.
        uint32 ListIndex = 0;
        /// Only X and Z count.
        KVMISC::CVector Min;
        KVMISC::CVector Max;
        std::array<std::unique_ptr<CQuadNode>, 4> Children;

        bool isLeaf() const { return !Children[0]; }

        bool contains(const KVMISC::CVector &min, const KVMISC::CVector &max) const
        {
            return min.x >= Min.x && max.x <= Max.x && min.z >= Min.z && max.z <= Max.z;
        }

        bool overlaps(const KVMISC::CVector &min, const KVMISC::CVector &max) const
        {
            return !(min.x > Max.x || min.z > Max.z || Min.x >= max.x || Min.z >= max.z);
        }

        void split()
        {
            kvassertAs(isLeaf(), "isLeaf()");
            if (!isLeaf())
                return;
            const float middleX = (Min.x + Max.x) / 2;
            const float middleZ = (Min.z + Max.z) / 2;
            for (uint32 index = 0; index < 4; ++index)
            {
                const bool upperX = index & 1;
                const bool upperZ = index & 2;
                CQuadNode &child = *(Children[index] = std::make_unique<CQuadNode>());
                child.Level = Level + 1;
                child.ListIndex = index;
                child.Min = {upperX ? middleX : Min.x, Min.y, upperZ ? middleZ : Min.z};
                child.Max = {upperX ? Max.x : middleX, Max.y, upperZ ? Max.z : middleZ};
            }
        }

        /// At the front of the list.
        void addElement(CNode &element)
        {
            CNode *&next = element.QuadNexts[ListIndex];
            kvassertAs(next == nullptr, "newNode->QuadNexts[ListIndex]==NULL");
            if (next)
                return;
            next = this->QuadNexts[ListIndex];
            this->QuadNexts[ListIndex] = &element;
        }
    };

    /// The deepest whose cells are larger than the box by more than a hundredth. A point goes to the last level.
    uint32 getLevelOf(const KVMISC::CVector &min, const KVMISC::CVector &max) const
    {
        const float boxSize = std::max(max.x - min.x, max.z - min.z);
        float cellSize = _Size;
        uint32 level = 0;
        while (boxSize * 1.01f < cellSize / 2 && level < _DepthMax)
        {
            cellSize /= 2;
            ++level;
        }
        return level;
    }

    void insertBelow(CQuadNode &cell, const KVMISC::CVector &min, const KVMISC::CVector &max, uint32 level, CNode &node)
    {
        if (!cell.overlaps(min, max))
            return;
        if (cell.Level == level)
        {
            cell.addElement(node);
            return;
        }
        if (cell.isLeaf())
            cell.split();
        for (const std::unique_ptr<CQuadNode> &child : cell.Children)
            insertBelow(*child, min, max, level, node);
    }

    /// Each element goes to the front of the selection, so the cells visited last come first.
    void selectBelow(const CQuadNode &cell)
    {
        for (CNode *node = cell.QuadNexts[cell.ListIndex]; node; node = node->QuadNexts[cell.ListIndex])
        {
            if (node->Selected)
                continue;
            node->Selected = true;
            node->SelectNext = _Selection.SelectNext;
            _Selection.SelectNext = node;
        }
        if (!cell.isLeaf())
            for (const std::unique_ptr<CQuadNode> &child : cell.Children)
                selectBelow(*child);
    }

    CQuadNode _Root;
    uint32 _DepthMax = 0;
    float _Size = 0;
    KVMISC::CMatrix _Basis;
    CBaseNode _Selection;
    /// A deque, so that the lists' links stay valid as it grows.
    std::deque<CNode> _Elements;
};

} // namespace KV3D
