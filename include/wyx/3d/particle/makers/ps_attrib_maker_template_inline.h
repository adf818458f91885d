#pragma once

// The bodies of CPSAttribMakerT, for the sources that instantiate it.

#include "wyx/3d/particle/makers/ps_attrib_maker_iterators.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_template.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <source_location>
#include <type_traits>

namespace KV3D
{

/// Builds the iterator over `loc` that `input` reads for a run of `numAttrib` values, and calls
/// `fill(iterator, mayExceedOne)` once with it; an input kind outside the enumeration gives a CPSUnknownInputIterator.
/// A missing located and a run that would leave the located's tables call nothing, and are reported at `where`, the
/// operation that asked.
template <class Fill>
void visitMakerInput(const CPSMakerInput &input, CPSLocated *loc, uint32 startIndex, uint32 numAttrib, uint32 srcStep,
                     const std::source_location &where, Fill &&fill)
{
    if (!checkLocated(loc, where))
        return;

    const auto visitTable = [&]<class Rule>(const auto &table, const Rule &rule, bool mayExceedOne)
    {
        if (!checkRunFitsTable(table.getSize(), startIndex, numAttrib, srcStep, where))
            return;
        if (srcStep == PSUnitSrcStep)
            fill(CPSTableIterator<Rule>(table.data() + startIndex, rule), mayExceedOne);
        else
            fill(CPSTableStepIterator<Rule>(table.data(), startIndex, srcStep, rule), mayExceedOne);
    };
    const auto visitLOD = [&]<class Rule>(Rule rule)
    {
        loc->getLODVect(rule._LODVect, rule._LODOffset, loc->getMatrixMode());
        visitTable(loc->getPos(), rule, false);
    };

    switch (input.Kind)
    {
    case inputAge:
        return visitTable(loc->getTime(), CPSReadFloat{}, loc->getLastForever());
    case inputPosition:
        return visitTable(loc->getPos(), CPSReadVectorNorm{}, true);
    case inputInvMass:
        return visitTable(loc->getInvMass(), CPSReadFloat{}, true);
    case inputSpeed:
        return visitTable(loc->getSpeed(), CPSReadVectorNorm{}, true);
    case inputRandom:
        // A draw can reach 1 exactly.
        return fill(CPSRandomIterator(numAttrib), true);
    case inputUserParam:
        return fill(CPSUserParamIterator(loc->getUserParam(input.UserParamIndex)), false);
    case inputLOD:
        return visitLOD(CPSReadLODDist{});
    case inputSquareLOD:
        return visitLOD(CPSReadLODSquare{});
    case inputClampedLOD:
        return visitLOD(CPSReadLODClamp{});
    case inputClampedSquareLOD:
        return visitLOD(CPSReadLODClampSquare{});
    }
    return fill(CPSUnknownInputIterator{}, false);
}

// Record

template <class T, class F>
void CPSAttribMakerT<T, F>::serial(KVMISC::IStream &stream)
{
    const uint32 version = stream.serialClassVersion(2);
    CPSAttribMaker<T>::serial(stream);
    stream.serial(_Functor);
    // Other versions had no input.
    if (version == 1 || version == 2)
    {
        stream.serialEnumValue(_Input.Kind);
        if (version == 2 && _Input.Kind == inputUserParam)
        {
            stream.serial(_Input.UserParamIndex);
            if (stream.isReading())
                stream.checkData(_Input.UserParamIndex < MaxPSUserParam,
                                 "a maker reads a user parameter of index 4 or more");
        }
        // A version 1 record holds no index: the one held stays, unless it is one that setInput takes only for
        // another kind and that no system has, which would be written and then refused.
        else if (stream.isReading() && _Input.Kind == inputUserParam && _Input.UserParamIndex >= MaxPSUserParam)
            _Input.UserParamIndex = 0;
    }
    stream.serial(_ClampInput);
}

template <class T, class F>
void CPSAttribMakerT<T, F>::setInput(const CPSMakerInput &input)
{
    // The stored form refuses such an index, and the system would be asked for a parameter it does not have.
    const bool userParamExists = input.Kind != inputUserParam || input.UserParamIndex < MaxPSUserParam;
    kvassertAs(userParamExists, "UserParamIndex < MaxPSUserParam");
    if (userParamExists)
        _Input = input;
}

// One particle

template <class T, class F>
T CPSAttribMakerT<T, F>::get(float input) const
{
    checkInputRatio(input);
    return _Functor(input);
}

template <class T, class F>
T CPSAttribMakerT<T, F>::getCycledValue(float input) const
{
    return cycled(input);
}

template <class T, class F>
T CPSAttribMakerT<T, F>::cycled(float input) const
{
    return finish(input * this->_CycleCount);
}

template <class T, class F>
T CPSAttribMakerT<T, F>::finish(float ratio) const
{
    if (_ClampInput)
        return _Functor(ratio >= 1.f ? 1.f : ratio);
    return _Functor(ratio == 1.f ? 1.f : absFractionalPart(ratio));
}

template <class T, class F>
T CPSAttribMakerT<T, F>::get(const CPSEmitterSnapshot &emitter) const
{
    return evaluate(emitter.EmitterLocated, emitter.Life, emitter.Pos, emitter.Speed, emitter.InvMass,
                    std::source_location::current());
}

template <class T, class F>
T CPSAttribMakerT<T, F>::get(CPSLocated *loc, uint32 index) const
{
    if (!checkLocated(loc))
        return T{};
    if (!checkParticleExists(*loc, index))
        return T{};
    return evaluate(loc, loc->getTime()[index], loc->getPos()[index], loc->getSpeed()[index], loc->getInvMass()[index],
                    std::source_location::current());
}

// Unlike the batch operations, one particle's value keeps an exact 1 at F(1), takes its random draw without cycles,
// and sends a square LOD input above 1 (a depth below −1) through the cycle rule unlimited: values that stored
// particle systems were built with.
template <class T, class F>
T CPSAttribMakerT<T, F>::evaluate(CPSLocated *located, float age, const CVector &pos, const CVector &speed,
                                  float invMass, const std::source_location &where) const
{
    switch (_Input.Kind)
    {
    case inputAge:
        return getCycledValue(age);
    case inputPosition:
        return getCycledValue(pos.norm());
    case inputInvMass:
        return getCycledValue(invMass);
    case inputSpeed:
        return getCycledValue(speed.norm());
    case inputRandom:
        return _Functor(CPSRandomIterator::draw());
    case inputUserParam:
    case inputLOD:
    case inputSquareLOD:
    case inputClampedLOD:
    case inputClampedSquareLOD:
        break;
    default:
        return T{};
    }

    // The other kinds ask the particle's system.
    if (!checkInputLocated(located, where))
        return T{};
    if (_Input.Kind == inputUserParam)
        return getCycledValue(located->getUserParam(_Input.UserParamIndex));

    CVector lodVect;
    float lodOffset = 0;
    located->getLODVect(lodVect, lodOffset, located->getMatrixMode());
    const float depth = pos.dot(lodVect) + lodOffset;
    const float square = depth > 1.f ? 1.f : depth * depth;
    switch (_Input.Kind)
    {
    case inputLOD:
        if constexpr (std::is_integral_v<T>)
        {
            // An integer maker saturates when the cycled depth passes 1, and otherwise finishes the depth itself,
            // uncycled.
            const float distance = std::fabs(depth);
            return finish(double(this->_CycleCount) * distance > 1.0 ? 1.f : distance);
        }
        else
            return cycled(std::min(std::fabs(depth), 1.f));
    case inputSquareLOD:
        return cycled(square);
    case inputClampedLOD:
        return depth < 0.f ? _Functor(1.f) : cycled(std::min(depth, 1.f));
    default:
        return depth < 0.f ? _Functor(1.f) : cycled(square);
    }
}

// Runs of particles

template <class T, class F>
const void *CPSAttribMakerT<T, F>::make(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                                        bool allowOwnTable, uint32 srcStep, bool forceClamp) const
{
    (void)allowOwnTable;
    visitMakerInput(_Input, loc, startIndex, numAttrib, srcStep, std::source_location::current(),
                    [&](auto it, bool mayExceedOne)
                    { makeByIterator(it, tab, stride, numAttrib, mayExceedOne, forceClamp); });
    return tab;
}

template <class T, class F>
void CPSAttribMakerT<T, F>::make4(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                                  uint32 srcStep) const
{
    visitMakerInput(_Input, loc, startIndex, numAttrib, srcStep, std::source_location::current(),
                    [&](auto it, bool mayExceedOne) { make4ByIterator(it, tab, stride, numAttrib, mayExceedOne); });
}

template <class T, class F>
void CPSAttribMakerT<T, F>::makeN(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                                  uint32 nbReplicate, uint32 srcStep) const
{
    visitMakerInput(_Input, loc, startIndex, numAttrib, srcStep, std::source_location::current(),
                    [&](auto it, bool mayExceedOne)
                    { makeNByIterator(it, tab, stride, numAttrib, nbReplicate, mayExceedOne); });
}

template <class T, class F>
template <class Iterator>
void CPSAttribMakerT<T, F>::makeByIterator(Iterator it, void *tab, uint32 stride, uint32 numAttrib, bool mayExceedOne,
                                           bool forceClamp) const
{
    fillByIterator(it, tab, stride, numAttrib, CPSFixedCopies<1>{}, mayExceedOne, forceClamp);
}

template <class T, class F>
template <class Iterator>
void CPSAttribMakerT<T, F>::make4ByIterator(Iterator it, void *tab, uint32 stride, uint32 numAttrib,
                                            bool mayExceedOne) const
{
    fillByIterator(it, tab, stride, numAttrib, CPSFixedCopies<4>{}, mayExceedOne, false);
}

template <class T, class F>
template <class Iterator>
void CPSAttribMakerT<T, F>::makeNByIterator(Iterator it, void *tab, uint32 stride, uint32 numAttrib, uint32 nbReplicate,
                                            bool mayExceedOne) const
{
    // One copy is still written, and none for 0: the caller has room for that many only.
    checkReplicateCount(nbReplicate);
    fillByIterator(it, tab, stride, numAttrib, CPSCopies{nbReplicate}, mayExceedOne, false);
}

// The mapping of the input is chosen once for the call, so that each loop body holds no test of the settings.
template <class T, class F>
template <class Iterator, class Copies>
void CPSAttribMakerT<T, F>::fillByIterator(Iterator it, void *tab, uint32 stride, uint32 numAttrib, Copies copies,
                                           bool mayExceedOne, bool forceClamp) const
{
    uint8 *const dest = static_cast<uint8 *>(tab);
    if constexpr (std::is_same_v<Iterator, CPSUnknownInputIterator>)
    {
        // The caller reads every entry, often from a table of its stack: leave none as it was.
        const T result{};
        uint8 *entry = dest;
        for (uint32 value = 0; value < numAttrib; ++value)
            for (uint32 copy = 0; copy < copies.count(); ++copy, entry += stride)
                std::memcpy(entry, &result, sizeof(T));
    }
    else
    {
        const bool scaled = this->_CycleCount != 1.f;
        // A negative cycle count runs the input below 0, where it is wrapped as one particle's value is.
        const bool mayLeaveRange = this->_CycleCount > 1.f || this->_CycleCount < 0.f || mayExceedOne;
        if (!(mayLeaveRange || forceClamp))
            scaled ? fill<mapPlain, true>(it, dest, stride, numAttrib, copies)
                   : fill<mapPlain, false>(it, dest, stride, numAttrib, copies);
        else if (_ClampInput || forceClamp)
            scaled ? fill<mapClamp, true>(it, dest, stride, numAttrib, copies)
                   : fill<mapClamp, false>(it, dest, stride, numAttrib, copies);
        else
            scaled ? fill<mapWrap, true>(it, dest, stride, numAttrib, copies)
                   : fill<mapWrap, false>(it, dest, stride, numAttrib, copies);
    }
}

template <class T, class F>
template <typename CPSAttribMakerT<T, F>::TMapping Mapping, bool Scaled, class Iterator, class Copies>
void CPSAttribMakerT<T, F>::fill(Iterator it, uint8 *dest, uint32 stride, uint32 numAttrib, Copies copies) const
{
    // The destination may be any memory, even this maker's: keep what the loop reads in locals. A functor that is a
    // few values is copied too, or each store would make the loop read them again.
    const float cycleCount = this->_CycleCount;
    const uint32 copyCount = copies.count();
    const auto run = [&](const F &functor)
    {
        for (uint32 value = 0; value < numAttrib; ++value)
        {
            float ratio = it.get();
            if constexpr (Scaled)
                ratio *= cycleCount;
            if constexpr (Mapping == mapClamp)
                ratio = ratio > 1.f ? 1.f : ratio;
            else if constexpr (Mapping == mapWrap)
                ratio = absFractionalPart(ratio);
            const T result = functor(ratio);
            // Each copy is stored from the value, never read back: the destination may be a buffer that is only
            // written.
            for (uint32 copy = 0; copy < copyCount; ++copy, dest += stride)
                std::memcpy(dest, &result, sizeof(T));
            it.advance();
        }
    };
    if constexpr (requires { requires F::CopiedByRuns; })
    {
        const F functor = _Functor;
        run(functor);
    }
    else
        run(_Functor);
}

} // namespace KV3D
