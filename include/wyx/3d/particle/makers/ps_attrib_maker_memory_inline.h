#pragma once

// The bodies of the memory makers, for the sources that instantiate them.

#include "wyx/3d/particle/makers/ps_attrib_maker_iterators.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_memory.h"
#include "wyx/3d/particle/system/ps_located.h"

#include <algorithm>
#include <cstring>

namespace KV3D
{

template <class T>
CPSAttribMakerMemoryBase<T>::CPSAttribMakerMemoryBase(const CPSAttribMakerMemoryBase &src)
    : CPSAttribMaker<T>(src), _Values(src._Values), _DefaultValue(src._DefaultValue),
      _FollowsParticles(src._FollowsParticles)
{
    // A copy of the table does not keep its reserve.
    _Values.resize(src._Values.getMaxSize());
    kvassert(src._Scheme);
    if (src._Scheme)
        _Scheme = src._Scheme->clone();
}

template <class T>
void CPSAttribMakerMemoryBase<T>::serial(KVMISC::IStream &stream)
{
    stream.serialClassVersion(1);
    CPSAttribMaker<T>::serial(stream);
    if (stream.isReading())
        _Scheme.reset();
    stream.serialPolymorphicPtr(_Scheme);
    stream.serial(_Values, _DefaultValue);
    if (stream.isReading())
        _FollowsParticles = true;
}

template <class T>
T CPSAttribMakerMemoryBase<T>::get(const CPSEmitterSnapshot &emitter) const
{
    (void)emitter;
    return _DefaultValue;
}

template <class T>
T CPSAttribMakerMemoryBase<T>::get(CPSLocated *loc, uint32 index) const
{
    (void)loc;
    return index < _Values.getSize() ? _Values[index] : _DefaultValue;
}

template <class T>
const void *CPSAttribMakerMemoryBase<T>::make(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride,
                                              uint32 numAttrib, bool allowOwnTable, uint32 srcStep,
                                              bool forceClamp) const
{
    (void)loc;
    (void)forceClamp;
    if (numAttrib == 0)
        return tab;
    if (allowOwnTable && srcStep == PSUnitSrcStep && stride == sizeof(T) &&
        runFitsTable(_Values.getSize(), startIndex, numAttrib, srcStep))
        return _Values.data() + startIndex;
    copyValues(startIndex, tab, stride, numAttrib, srcStep, CPSFixedCopies<1>{});
    return tab;
}

template <class T>
void CPSAttribMakerMemoryBase<T>::make4(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                                        uint32 srcStep) const
{
    (void)loc;
    copyValues(startIndex, tab, stride, numAttrib, srcStep, CPSFixedCopies<4>{});
}

template <class T>
void CPSAttribMakerMemoryBase<T>::makeN(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                                        uint32 nbReplicate, uint32 srcStep) const
{
    (void)loc;
    copyValues(startIndex, tab, stride, numAttrib, srcStep, CPSCopies{nbReplicate});
}

// The table comes from the owner's record and need not match the run asked for: what lies past it reads as the
// default value.
template <class T>
template <class Copies>
void CPSAttribMakerMemoryBase<T>::copyValues(uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                                             uint32 srcStep, Copies copies) const
{
    const T *const values = _Values.data();
    const uint32 size = _Values.getSize();
    const T defaultValue = _DefaultValue;
    const uint32 copyCount = copies.count();
    uint8 *dest = static_cast<uint8 *>(tab);
    const auto writeValue = [&](const T &value)
    {
        for (uint32 copy = 0; copy < copyCount; ++copy, dest += stride)
            std::memcpy(dest, &value, sizeof(T));
    };
    if (srcStep == PSUnitSrcStep)
    {
        // The entries from startIndex on, then the default value: a packed run of the first is one block.
        const uint32 stored = startIndex < size ? std::min(numAttrib, size - startIndex) : 0;
        if (copyCount == 1 && stride == sizeof(T))
        {
            // An empty table has no storage to point into.
            if (stored != 0)
                std::memmove(dest, values + startIndex, size_t(stored) * sizeof(T));
            dest += size_t(stored) * sizeof(T);
        }
        else
        {
            for (uint32 value = 0; value < stored; ++value)
                writeValue(values[startIndex + value]);
        }
        for (uint32 value = stored; value < numAttrib; ++value)
            writeValue(defaultValue);
        return;
    }
    uint32 position = startIndex * srcStep;
    for (uint32 value = 0; value < numAttrib; ++value, position += srcStep)
    {
        const uint32 index = position >> 16;
        writeValue(index < size ? values[index] : defaultValue);
    }
}

template <class T>
void CPSAttribMakerMemoryBase<T>::newElement(const CPSEmitterSnapshot &emitter)
{
    kvassert(_Scheme);
    // A scheme with values of its own records the birth before it is asked for one.
    if (_Scheme && _Scheme->hasMemory())
        _Scheme->newElement(emitter);
    _Values.insert(_Scheme && emitter.EmitterLocated ? _Scheme->get(emitter) : _DefaultValue);
}

template <class T>
void CPSAttribMakerMemoryBase<T>::deleteElement(uint32 index)
{
    kvassert(_Scheme);
    _Values.remove(index);
    if (_Scheme && _Scheme->hasMemory())
        _Scheme->deleteElement(index);
}

template <class T>
void CPSAttribMakerMemoryBase<T>::resize(uint32 capacity, uint32 size)
{
    kvassert(capacity < (1 << 16));
    // A table that large could not be read back.
    if (capacity >= PSMaxArraySize)
        return;
    _FollowsParticles = true;
    // A full table refuses values, so room is made first for an owner's count above the capacity.
    const bool beyondCapacity = size > capacity && size < PSMaxArraySize;
    _Values.resize(beyondCapacity ? size : capacity);
    while (_Values.getSize() < size && _Values.insert(_DefaultValue) >= 0)
    {
    }
    if (beyondCapacity)
        _Values.resize(capacity);
    while (_Values.getSize() > size)
        _Values.remove(_Values.getSize() - 1);
    if (_Scheme && _Scheme->hasMemory())
        _Scheme->resize(capacity, size);
}

} // namespace KV3D
