#pragma once

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/vesk/types.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace KVVESK
{

/// Elements under their boxes, in a square grid that repeats over the plane. A selection holds every element of the
/// cells that a box covers, so the caller still tests each. It runs in reverse order of discovery; files depend on
/// that.
template <class T>
class CQuadGrid
{
    struct CNode;

public:
    /// Names an element until it is erased, and walks the selection.
    class CIterator
    {
    public:
        CIterator() = default;

        T &operator*() const { return _Node->Element; }
        T *operator->() const { return &_Node->Element; }
        CIterator &operator++()
        {
            _Node = _Node->Next;
            return *this;
        }
        bool operator==(const CIterator &) const = default;

    private:
        friend class CQuadGrid;
        explicit CIterator(CNode *node) : _Node(node) {}

        CNode *_Node = nullptr;
    };

    /// Makes `size` x `size` empty cells, `size` being a power of two. Until then nothing can be selected.
    void create(uint32 size, float eltSize)
    {
        clear();
        kvassert(KVMISC::isPowerOf2(size));
        kvassertAs(size <= MaxSize, "size<=32768");
        kvassertAs(eltSize > 0, "eltSize>0");
        _SizePower = KVMISC::getPowerOf2(std::min(size, MaxSize));
        _Size = 1u << _SizePower;
        _Cells.resize(size_t(_Size) * _Size);
        _EltSize = eltSize;
    }

    /// Removes the elements and keeps the cells.
    void clear()
    {
        for (TCell &cell : _Cells)
            cell.clear();
        _Nodes.clear();
        _Selection = nullptr;
    }

    /// Takes any two opposite corners; z is ignored.
    CIterator insert(const CVector &bmin, const CVector &bmax, const T &element)
    {
        _Nodes.push_back(std::make_unique<CNode>(CNode{element, getArea(bmin, bmax), _Nodes.size()}));
        CNode *node = _Nodes.back().get();
        forEachCell(node->Area, [node](TCell &cell) { cell.push_back(node); });
        return CIterator(node);
    }

    /// Returns the next selected element, or `end` when this one was not selected.
    CIterator erase(CIterator position)
    {
        CNode *node = position._Node;
        if (!node)
            return end();
        forEachCell(node->Area, [node](TCell &cell) { std::erase(cell, node); });

        CNode *next = node->Next;
        if (node->Selected)
            (node->Previous ? node->Previous->Next : _Selection) = next;
        if (next)
            next->Previous = node->Previous;

        _Nodes.back()->Slot = node->Slot;
        _Nodes[node->Slot].swap(_Nodes.back());
        _Nodes.pop_back();
        return CIterator(next);
    }

    void select(const CVector &bmin, const CVector &bmax)
    {
        clearSelection();
        forEachCell(getArea(bmin, bmax),
                    [this](const TCell &cell)
                    {
                        for (CNode *node : cell)
                            addToSelection(*node);
                    });
    }

    void clearSelection()
    {
        while (CNode *node = _Selection)
        {
            _Selection = node->Next;
            node->Previous = node->Next = nullptr;
            node->Selected = false;
        }
    }

    CIterator begin() const { return CIterator(_Selection); }
    CIterator end() const { return {}; }

private:
    static constexpr uint32 MaxSize = 32768;

    /// Cells along one axis, before they wrap.
    struct CInterval
    {
        uint32 First;
        uint32 End;
    };

    struct CArea
    {
        CInterval Columns;
        CInterval Rows;
    };

    struct CNode
    {
        T Element;
        CArea Area;
        /// In _Nodes.
        size_t Slot;
        bool Selected = false;
        CNode *Previous = nullptr;
        CNode *Next = nullptr;
    };

    using TCell = std::vector<CNode *>;

    CInterval getInterval(float a, float b) const
    {
        const float scale = 1 / _EltSize;
        const sint64 first = KVMISC::floorToInt(std::min(a, b) * scale);
        const sint64 count = std::max<sint64>(KVMISC::ceilToInt(std::max(a, b) * scale) - first, 1);
        if (count >= _Size)
            return {0, _Size};
        const uint32 wrapped = uint32(first) & (_Size - 1);
        return {wrapped, wrapped + uint32(count)};
    }

    CArea getArea(const CVector &a, const CVector &b) const { return {getInterval(a.x, b.x), getInterval(a.y, b.y)}; }

    void forEachCell(const CArea &area, auto &&visit)
    {
        if (_Cells.empty())
            return;
        const uint32 mask = _Size - 1;
        for (uint32 y = area.Rows.First; y < area.Rows.End; ++y)
            for (uint32 x = area.Columns.First; x < area.Columns.End; ++x)
                visit(_Cells[((y & mask) << _SizePower) + (x & mask)]);
    }

    void addToSelection(CNode &node)
    {
        if (node.Selected)
            return;
        node.Selected = true;
        node.Next = _Selection;
        if (_Selection)
            _Selection->Previous = &node;
        _Selection = &node;
    }

    std::vector<TCell> _Cells;
    std::vector<std::unique_ptr<CNode>> _Nodes;
    uint32 _Size = 16;
    uint32 _SizePower = 4;
    float _EltSize = 1;
    CNode *_Selection = nullptr;
};

} // namespace KVVESK
