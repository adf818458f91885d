#pragma once

#include "wyx/3d/types.h"

#include <iterator>

namespace KV3D
{

/// Walks a per-particle table one particle in a 16.16 fixed-point step: element `position >> 16` is the current one.
/// The drawing routines take it, or a plain pointer when every particle is drawn.
template <class T>
class CPSStepIterator
{
public:
    using value_type = std::remove_const_t<T>;
    using difference_type = std::ptrdiff_t;

    CPSStepIterator() = default;
    CPSStepIterator(T *table, uint32 position, uint32 step) : _Table(table), _Position(position), _Step(step) {}

    T &operator*() const { return _Table[_Position >> 16]; }
    T *operator->() const { return &**this; }

    CPSStepIterator &operator++()
    {
        _Position += _Step;
        return *this;
    }
    CPSStepIterator operator++(int)
    {
        CPSStepIterator before = *this;
        ++*this;
        return before;
    }
    CPSStepIterator &operator+=(uint32 count)
    {
        _Position += count * _Step;
        return *this;
    }
    CPSStepIterator operator+(uint32 count) const
    {
        CPSStepIterator result = *this;
        return result += count;
    }

    bool operator==(const CPSStepIterator &other) const { return _Position == other._Position; }

private:
    T *_Table = nullptr;
    uint32 _Position = 0;
    uint32 _Step = 0x10000;
};

/// Calls `draw` with an iterator on `table` that takes one element in `step` (16.16): a plain pointer for every
/// element, else a CPSStepIterator from element 0.
template <class T, class TDraw>
void visitParticleTable(T *table, uint32 step, TDraw &&draw)
{
    if (step == 0x10000)
        draw(table);
    else
        draw(CPSStepIterator<T>(table, 0, step));
}

} // namespace KV3D
