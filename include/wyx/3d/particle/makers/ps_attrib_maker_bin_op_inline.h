#pragma once

// The bodies of the binary-operator makers, for the sources that instantiate them.

#include "wyx/3d/particle/behaviour/ps_color_ops.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_bin_op.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_iterators.h"
#include "wyx/3d/particle/system/ps_located.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

namespace KV3D
{

/// The two chunk buffers of a binary operator while it makes a run, taken for its level of nesting on this thread.
/// Levels are allocated the first time a thread goes that deep, and kept.
template <class T>
class CPSBinOpChunkBuffers
{
public:
    CPSBinOpChunkBuffers() : _Level(depth()++)
    {
        if (levels().size() <= _Level)
            levels().push_back(std::make_unique<T[]>(2 * BinOpChunkSize));
        _First = levels()[_Level].get();
    }
    ~CPSBinOpChunkBuffers() { --depth(); }
    CPSBinOpChunkBuffers(const CPSBinOpChunkBuffers &) = delete;
    CPSBinOpChunkBuffers &operator=(const CPSBinOpChunkBuffers &) = delete;

    T *first() const { return _First; }
    T *second() const { return _First + BinOpChunkSize; }

private:
    static uint32 &depth()
    {
        thread_local uint32 current = 0;
        return current;
    }
    static std::vector<std::unique_ptr<T[]>> &levels()
    {
        thread_local std::vector<std::unique_ptr<T[]>> buffers;
        return buffers;
    }

    uint32 _Level;
    T *_First;
};

template <class T>
CPSAttribMakerBinOp<T>::CPSAttribMakerBinOp(const CPSAttribMakerBinOp &source)
    : CPSAttribMaker<T>(source), _Op(source._Op), _Size(source._Size), _MaxSize(source._MaxSize),
      _FollowsParticles(source._FollowsParticles)
{
    for (uint32 index = 0; index < 2; ++index)
        if (source._Arg[index])
            _Arg[index] = source._Arg[index]->clone();
}

template <class T>
CPSAttribMakerBinOp<T>::~CPSAttribMakerBinOp()
{
    releaseArgs();
}

template <class T>
void CPSAttribMakerBinOp<T>::releaseArgs()
{
    _Arg[0].reset();
    _Arg[1].reset();
}

template <class T>
void CPSAttribMakerBinOp<T>::serial(KVMISC::IStream &stream)
{
    if (stream.isReading())
        releaseArgs();
    stream.serialClassVersion(1);
    // An operator outside the enumeration is kept: it reports when evaluated, and its runs give T's default.
    stream.serialEnumValue(_Op);
    stream.serialPolymorphicPtr(_Arg[0]);
    stream.serialPolymorphicPtr(_Arg[1]);
    stream.serial(_Size, _MaxSize);
    if (stream.isReading())
        _FollowsParticles = true;
}

template <class T>
T CPSAttribMakerBinOp<T>::combine(const T &a, const T &b) const
{
    switch (_Op)
    {
    case modulate:
        return PSBinOpModulate(a, b);
    case add:
        return PSBinOpAdd(a, b);
    case subtract:
        return PSBinOpSubtract(a, b);
    default:
        // get has reported the operator.
        return T{};
    }
}

template <class T>
const CPSAttribMaker<T> *CPSAttribMakerBinOp<T>::selected() const
{
    return _Op == selectArg1 ? _Arg[0].get() : _Op == selectArg2 ? _Arg[1].get() : nullptr;
}

template <class T>
bool CPSAttribMakerBinOp<T>::hasArguments(std::source_location where) const
{
    checkBothArguments(_Arg[0] && _Arg[1], where);
    if (_Op == selectArg1)
        return _Arg[0] != nullptr;
    if (_Op == selectArg2)
        return _Arg[1] != nullptr;
    return _Arg[0] && _Arg[1];
}

template <class T>
T CPSAttribMakerBinOp<T>::get(const CPSEmitterSnapshot &emitter) const
{
    if (_Op < selectArg1 || _Op > subtract)
    {
        // An operator outside the enumeration, from a stream: neither argument is asked.
        kvstop();
        return T{};
    }
    if (_Op == selectArg1 || _Op == selectArg2)
        return selected() ? selected()->get(emitter) : T{};
    if (!(_Arg[0] && _Arg[1]))
        return T{};
    // The second first: with random inputs, it takes the first draw.
    const T second = _Arg[1]->get(emitter);
    return combine(_Arg[0]->get(emitter), second);
}

template <class T>
T CPSAttribMakerBinOp<T>::get(CPSLocated *loc, uint32 index) const
{
    if (_Op < selectArg1 || _Op > subtract)
    {
        // An operator outside the enumeration, from a stream: neither argument is asked.
        kvstop();
        return T{};
    }
    if (_Op == selectArg1 || _Op == selectArg2)
        return selected() ? selected()->get(loc, index) : T{};
    if (!(_Arg[0] && _Arg[1]))
        return T{};
    const T second = _Arg[1]->get(loc, index);
    return combine(_Arg[0]->get(loc, index), second);
}

template <class T>
const void *CPSAttribMakerBinOp<T>::make(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                                         bool allowOwnTable, uint32 srcStep, bool forceClamp) const
{
    if (!hasArguments())
        fillDefault(tab, stride, numAttrib, CPSFixedCopies<1>{});
    else if (const CPSAttribMaker<T> *arg = selected())
        return arg->make(loc, startIndex, tab, stride, numAttrib, allowOwnTable, srcStep, forceClamp);
    else
        combineChunks(loc, startIndex, tab, stride, numAttrib, srcStep, forceClamp, CPSFixedCopies<1>{});
    return tab;
}

template <class T>
void CPSAttribMakerBinOp<T>::make4(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                                   uint32 srcStep) const
{
    if (!hasArguments())
        fillDefault(tab, stride, numAttrib, CPSFixedCopies<4>{});
    else if (const CPSAttribMaker<T> *arg = selected())
        arg->make4(loc, startIndex, tab, stride, numAttrib, srcStep);
    else
        combineChunks(loc, startIndex, tab, stride, numAttrib, srcStep, false, CPSFixedCopies<4>{});
}

template <class T>
void CPSAttribMakerBinOp<T>::makeN(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                                   uint32 nbReplicate, uint32 srcStep) const
{
    if (!hasArguments())
        fillDefault(tab, stride, numAttrib, CPSCopies{nbReplicate});
    else if (const CPSAttribMaker<T> *arg = selected())
        arg->makeN(loc, startIndex, tab, stride, numAttrib, nbReplicate, srcStep);
    else
        combineChunks(loc, startIndex, tab, stride, numAttrib, srcStep, false, CPSCopies{nbReplicate});
}

template <class T>
template <class Copies>
void CPSAttribMakerBinOp<T>::fillDefault(void *tab, uint32 stride, uint32 numAttrib, Copies copies) const
{
    const T value{};
    uint8 *dest = static_cast<uint8 *>(tab);
    for (uint64 slot = 0; slot < uint64(numAttrib) * copies.count(); ++slot, dest += stride)
        std::memcpy(dest, &value, sizeof(T));
}

// Value k of a run comes from source position (startIndex + k) × srcStep in every maker, so a chunk that starts at
// startIndex + done reads what one call over the whole run would.
template <class T>
template <class Copies>
void CPSAttribMakerBinOp<T>::combineChunks(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride,
                                           uint32 numAttrib, uint32 srcStep, bool forceClamp, Copies copies) const
{
    if (numAttrib == 0)
        return;
    const CPSBinOpChunkBuffers<T> buffers;
    uint8 *dest = static_cast<uint8 *>(tab);
    for (uint32 done = 0; done < numAttrib;)
    {
        const uint32 count = std::min(numAttrib - done, BinOpChunkSize);
        // An argument that refuses its run reports and writes nothing: its values are then T's default, not those
        // that an earlier run, perhaps of another system, left in the buffers.
        std::fill_n(buffers.first(), count, T{});
        std::fill_n(buffers.second(), count, T{});
        const T *first = static_cast<const T *>(
            _Arg[0]->make(loc, startIndex + done, buffers.first(), sizeof(T), count, true, srcStep, forceClamp));
        const T *second = static_cast<const T *>(
            _Arg[1]->make(loc, startIndex + done, buffers.second(), sizeof(T), count, true, srcStep, forceClamp));
        switch (_Op)
        {
        case modulate:
            combineValues<modulate>(dest, first, second, stride, count, copies);
            break;
        case add:
            combineValues<add>(dest, first, second, stride, count, copies);
            break;
        case subtract:
            combineValues<subtract>(dest, first, second, stride, count, copies);
            break;
        default:
            // An operator outside the enumeration, from a stream: the arguments are asked, and T's default is written
            // as get gives it, since the caller reads every entry.
            fillDefault(dest, stride, count, copies);
            break;
        }
        dest += uint64(count) * copies.count() * stride;
        done += count;
    }
}

static_assert(uint32(modulate) == PSColorModulate && uint32(add) == PSColorAdd && uint32(subtract) == PSColorSubtract,
              "the colour kernels take the maker's operator codes");

template <class T>
template <TBinOp Op, class Copies>
void CPSAttribMakerBinOp<T>::combineValues(uint8 *dest, const T *first, const T *second, uint32 stride, uint32 count,
                                           Copies copies)
{
    if constexpr (std::is_same_v<T, CRGBA>)
    {
        // Colours have kernels of their own; their operator codes are the maker's.
        applyColorBinOpN(reinterpret_cast<CRGBA *>(dest), first, second, stride, count, uint32(Op), copies.count());
        return;
    }
    const auto combined = [first, second](uint32 value)
    {
        if constexpr (Op == modulate)
            return PSBinOpModulate(first[value], second[value]);
        else if constexpr (Op == add)
            return PSBinOpAdd(first[value], second[value]);
        else
            return PSBinOpSubtract(first[value], second[value]);
    };
    const uint32 copyCount = copies.count();
    // A packed table of single values, the common case, in a loop that the compiler can vectorise.
    if (copyCount == 1 && stride == sizeof(T))
    {
        for (uint32 value = 0; value < count; ++value)
        {
            const T result = combined(value);
            std::memcpy(dest + size_t(value) * sizeof(T), &result, sizeof(T));
        }
        return;
    }
    for (uint32 value = 0; value < count; ++value)
    {
        const T result = combined(value);
        for (uint32 copy = 0; copy < copyCount; ++copy, dest += stride)
            std::memcpy(dest, &result, sizeof(T));
    }
}

template <class T>
T CPSAttribMakerBinOp<T>::getMinValue() const
{
    return bound(false);
}

template <class T>
T CPSAttribMakerBinOp<T>::getMaxValue() const
{
    return bound(true);
}

template <class T>
T CPSAttribMakerBinOp<T>::bound(bool highest, std::source_location where) const
{
    if constexpr (!CPSValueTraits<T>::IsNumber)
        return highest ? CPSAttribMaker<T>::getMaxValue() : CPSAttribMaker<T>::getMinValue();
    else
    {
        if (!hasArguments(where))
            return T{};
        if (const CPSAttribMaker<T> *arg = selected())
            return highest ? arg->getMaxValue() : arg->getMinValue();
        const T aMin = _Arg[0]->getMinValue(), aMax = _Arg[0]->getMaxValue();
        const T bMin = _Arg[1]->getMinValue(), bMax = _Arg[1]->getMaxValue();
        // The bound sought of each argument, and the other bound of b, which a difference subtracts.
        const T aNear = highest ? aMax : aMin;
        const T bNear = highest ? bMax : bMin;
        const T bFar = highest ? bMin : bMax;
        switch (_Op)
        {
        case modulate:
            if constexpr (!CPSValueTraits<T>::IsSigned)
                return PSBinOpModulate(aNear, bNear);
            else
            {
                const std::initializer_list<T> products = {PSBinOpModulate(aMin, bMin), PSBinOpModulate(aMin, bMax),
                                                           PSBinOpModulate(aMax, bMin), PSBinOpModulate(aMax, bMax)};
                return highest ? std::max(products) : std::min(products);
            }
        case add:
            return PSBinOpAdd(aNear, bNear);
        case subtract:
            return PSBinOpSubtract(aNear, bFar);
        default:
            kvassert(0);
            return T{};
        }
    }
}

template <class T>
void CPSAttribMakerBinOp<T>::newElement(const CPSEmitterSnapshot &emitter)
{
    for (const auto &arg : _Arg)
        if (arg && arg->hasMemory())
            arg->newElement(emitter);
    if (_Size != _MaxSize)
        ++_Size;
}

template <class T>
void CPSAttribMakerBinOp<T>::deleteElement(uint32 index)
{
    for (const auto &arg : _Arg)
        if (arg && arg->hasMemory())
            arg->deleteElement(index);
    kvassert(_Size != 0);
    if (_Size != 0)
        --_Size;
}

template <class T>
void CPSAttribMakerBinOp<T>::resize(uint32 capacity, uint32 size)
{
    kvassert(capacity < (1 << 16));
    _MaxSize = capacity;
    _Size = size;
    _FollowsParticles = true;
    for (const auto &arg : _Arg)
        if (arg && arg->hasMemory())
            arg->resize(capacity, size);
}

template <class T>
void CPSAttribMakerBinOp<T>::setColorFormat(CVertexBuffer::TVertexColorFormat format)
{
    for (const auto &arg : _Arg)
        if (arg)
            arg->setColorFormat(format);
}

} // namespace KV3D
