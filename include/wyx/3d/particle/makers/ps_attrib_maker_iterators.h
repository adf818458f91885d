#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/math/vector.h"

#include <cmath>
#include <source_location>

namespace KV3D
{

/// The distance from `value` to its integer part toward zero, in [0, 1): 2.25 and −1.75 give 0.25 and 0.75, a whole
/// number gives 0. Floats of 2^23 and more are whole and give 0; a NaN stays a NaN.
inline float absFractionalPart(float value)
{
    if (std::fabs(value) >= 8388608.f)
        return 0.f;
    const float whole = std::trunc(value);
    return value < 0.f ? whole - value : value - whole;
}

/// The source step that reads every particle once.
inline constexpr uint32 PSUnitSrcStep = 0x10000;

/// Whether `numAttrib` values from value `startIndex` at `srcStep` read only elements below `size`. The positions of
/// a stepped run must not wrap past 2^32.
inline bool runFitsTable(uint32 size, uint32 startIndex, uint32 numAttrib, uint32 srcStep)
{
    if (srcStep == PSUnitSrcStep)
        return uint64(startIndex) + numAttrib <= size;
    if (numAttrib == 0)
        return true;
    // Any step but 0 takes a value index past 2^32 − 1 beyond 2^32, where the product below may not fit 64 bits.
    const uint64 lastValue = uint64(startIndex) + numAttrib - 1;
    if (srcStep != 0 && lastValue >> 32 != 0)
        return false;
    const uint64 lastPosition = lastValue * srcStep;
    return lastPosition >> 32 == 0 && (lastPosition >> 16) < size;
}

class CPSLocated;

// The reports of the makers' runs. Out of line, so that no instance of a maker adds a site of its own to a library;
// each report names `where`, the operation that asked, and that operation of that instance has a flag of its own
// (wyx/misc/log/caller_checks.h), as a check written in it would.

/// Whether there is a located to read; reports "loc" when there is none.
bool checkLocated(const CPSLocated *loc, std::source_location where = std::source_location::current());
/// Whether particle `index` stands in all of the tables of `loc` that one value reads; reports "particleExists"
/// when it does not.
bool checkParticleExists(const CPSLocated &loc, uint32 index,
                         std::source_location where = std::source_location::current());
/// Whether there is a located for an input that the particle's system gives; reports "located" when there is none.
bool checkInputLocated(const CPSLocated *located, std::source_location where = std::source_location::current());
/// Reports "input >= 0.f && input <= 1.f" for an input outside [0, 1].
void checkInputRatio(float input, std::source_location where = std::source_location::current());
/// runFitsTable, and a report of "runInsideTable" when the run does not fit.
bool checkRunFitsTable(uint32 size, uint32 startIndex, uint32 numAttrib, uint32 srcStep,
                       std::source_location where = std::source_location::current());
/// Reports "nbReplicate > 1" when each value is to be written fewer than twice.
void checkReplicateCount(uint32 nbReplicate, std::source_location where = std::source_location::current());
/// Reports "_Arg[0] && _Arg[1]" when a binary operator misses an argument.
void checkBothArguments(bool bothPresent, std::source_location where = std::source_location::current());

/// How many times a fill loop writes each value: a constant, or a count given to the call.
template <uint32 Count>
struct CPSFixedCopies
{
    static constexpr uint32 count() { return Count; }
};

struct CPSCopies
{
    uint32 Count;
    uint32 count() const { return Count; }
};

// The input iterators. The batch operations of a maker build one for the run they are asked for and hand it by
// value to their fill loop, which calls `get` once for each value and then `advance`. An iterator reads the located's
// tables in place and owns nothing; the caller keeps the run inside them.

/// The element itself: an age or an inverse mass.
struct CPSReadFloat
{
    using TElement = float;
    float operator()(float element) const { return element; }
};

/// The length of a position or a speed.
struct CPSReadVectorNorm
{
    using TElement = CVector;
    float operator()(const CVector &element) const { return element.norm(); }
};

/// The depth d of a position along the system's LOD vector: 0 at the viewer, 1 at the LOD distance, negative behind.
/// Each form is limited to 1 whatever the maker's clamp setting; a NaN passes through.
struct CPSReadLODBase
{
    using TElement = CVector;
    CVector _LODVect;
    float _LODOffset = 0;

    float depthOf(const CVector &position) const { return position.dot(_LODVect) + _LODOffset; }
    static float atMostOne(float value) { return value > 1.f ? 1.f : value; }
};

/// |d|.
struct CPSReadLODDist : CPSReadLODBase
{
    float operator()(const CVector &position) const { return atMostOne(std::fabs(depthOf(position))); }
};

/// d × d.
struct CPSReadLODSquare : CPSReadLODBase
{
    float operator()(const CVector &position) const
    {
        const float depth = depthOf(position);
        return atMostOne(depth * depth);
    }
};

/// d; 1 behind the viewer.
struct CPSReadLODClamp : CPSReadLODBase
{
    float operator()(const CVector &position) const
    {
        const float depth = depthOf(position);
        return depth < 0.f ? 1.f : atMostOne(depth);
    }
};

/// d × d; 1 behind the viewer.
struct CPSReadLODClampSquare : CPSReadLODBase
{
    float operator()(const CVector &position) const
    {
        const float depth = depthOf(position);
        return depth < 0.f ? 1.f : atMostOne(depth * depth);
    }
};

/// Reads the particles of a run one after another, from the first one given.
template <class Rule>
class CPSTableIterator
{
public:
    using TElement = typename Rule::TElement;

    CPSTableIterator(const TElement *first, const Rule &rule = {}) : _It(first), _Rule(rule) {}

    float get() const { return _Rule(*_It); }
    void advance() { ++_It; }

private:
    const TElement *_It;
    Rule _Rule;
};

/// Reads element `_CurrPos` >> 16 of a table, the 16.16 position moving on by `_Step` after each value and wrapping
/// on 32 bits. Value k of a run that starts at value `startIndex` reads element ((`startIndex` + k) × step) >> 16.
template <class Rule>
class CPSTableStepIterator
{
public:
    using TElement = typename Rule::TElement;

    CPSTableStepIterator(const TElement *table, uint32 startIndex, uint32 step, const Rule &rule = {})
        : _Base(table), _CurrPos(startIndex * step), _Step(step), _Rule(rule)
    {
    }

    float get() const { return _Rule(_Base[_CurrPos >> 16]); }
    void advance() { _CurrPos += _Step; }

private:
    const TElement *_Base;
    uint32 _CurrPos;
    uint32 _Step;
    Rule _Rule;
};

using CPSFloatAttribIterator = CPSTableIterator<CPSReadFloat>;
using CPSVectorNormIterator = CPSTableIterator<CPSReadVectorNorm>;
using CPSLODDistIterator = CPSTableIterator<CPSReadLODDist>;
using CPSLODSquareIterator = CPSTableIterator<CPSReadLODSquare>;
using CPSLODClampIterator = CPSTableIterator<CPSReadLODClamp>;
using CPSLODClampSquareIterator = CPSTableIterator<CPSReadLODClampSquare>;

using CPSFloatAttribStepIterator = CPSTableStepIterator<CPSReadFloat>;
using CPSVectorNormStepIterator = CPSTableStepIterator<CPSReadVectorNorm>;
using CPSLODDistStepIterator = CPSTableStepIterator<CPSReadLODDist>;
using CPSLODSquareStepIterator = CPSTableStepIterator<CPSReadLODSquare>;
using CPSLODClampStepIterator = CPSTableStepIterator<CPSReadLODClamp>;
using CPSLODClampSquareStepIterator = CPSTableStepIterator<CPSReadLODClampSquare>;

/// A new draw of the engine's generator for each value, n × (1 / 32767) in [0, 1]: 32767 gives exactly 1. The draws
/// of a run are taken from the shared sequence at once, and are the values that as many single draws would give.
class CPSRandomIterator
{
public:
    explicit CPSRandomIterator(uint32 numAttrib) : _Draws(KVMISC::reserveRandom(numAttrib)) {}

    /// One draw of the shared sequence.
    static float draw() { return toInput(KVMISC::nextRandom()); }

    float get() { return toInput(_Draws.next()); }
    void advance() {}

private:
    static float toInput(sint32 draw) { return static_cast<float>(draw * (1.0 / KVMISC::CRandom::Max)); }

    KVMISC::CRandom _Draws;
};

/// The input of a kind outside the enumeration: no value at all, so that a run gives T's default as one particle's
/// value does.
struct CPSUnknownInputIterator
{
};

/// One user parameter, read once for the run.
class CPSUserParamIterator
{
public:
    explicit CPSUserParamIterator(float value) : _Value(value) {}

    float get() const { return _Value; }
    void advance() {}

private:
    float _Value;
};

} // namespace KV3D
