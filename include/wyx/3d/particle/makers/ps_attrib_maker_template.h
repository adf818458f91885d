#pragma once

#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/misc/math/vector.h"

#include <source_location>

namespace KV3D
{

/// A maker that turns one input of each particle into a T through the value function F. The input, multiplied by the
/// cycle count, runs through F's range 0 to 1 that many times; past 1 it is clamped to 1 or wrapped back.
///
/// F is default-constructible and copyable, has `T operator()(float ratio) const` for ratios in [0, 1] and its own
/// `serial`. An F that is only a few values says `static constexpr bool CopiedByRuns = true`, and the batch operations
/// then read a copy of it. The bodies are in ps_attrib_maker_template_inline.h: a source instantiates
/// `CPSAttribMakerT<T, F>` once there, and the header that declares F says `extern template`.
template <class T, class F>
class CPSAttribMakerT : public CPSAttribMaker<T>
{
public:
    explicit CPSAttribMakerT(float cycleCount) : CPSAttribMaker<T>(cycleCount) {}

    /// Version 2: the base record, F's record, the input kind, the user parameter's index when the kind reads one,
    /// and the clamp flag. Reading throws EInvalidDataStream for an index of MaxPSUserParam or more, which setInput
    /// does not take either.
    void serial(KVMISC::IStream &stream) override;

    /// F at `input`, without cycles: reports an input outside [0, 1], and evaluates it all the same.
    T get(float input) const override;
    T get(const CPSEmitterSnapshot &emitter) const override;
    T get(CPSLocated *loc, uint32 index) const override;

    /// Always fills `tab` and returns it. A run that would read outside the located's tables is reported and leaves
    /// `tab` as it was.
    const void *make(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib, bool allowOwnTable,
                     uint32 srcStep, bool forceClamp) const override;
    void make4(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
               uint32 srcStep) const override;
    /// An `nbReplicate` of 1 is reported and writes each value once; 0 writes nothing.
    void makeN(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib, uint32 nbReplicate,
               uint32 srcStep) const override;

    bool hasSelectableInput() const override { return true; }
    /// Stored as given; an input kind outside the enumeration makes the maker produce T's default. A user parameter of
    /// index MaxPSUserParam or more, which no system has, is reported and leaves the input as it was.
    void setInput(const CPSMakerInput &input) override;
    CPSMakerInput getInput() const override { return _Input; }
    bool supportsClamping() const override { return true; }
    void setClamping(bool clamp) override { _ClampInput = clamp; }
    bool getClamping() const override { return _ClampInput; }

    /// F at `input` × the cycle count: with clamping, at 1 from 1 upward; else at 1 for exactly 1 and at the
    /// fractional part otherwise, so 2 or 3 give F(0).
    virtual T getCycledValue(float input) const;

    F &getFunctor() { return _Functor; }
    const F &getFunctor() const { return _Functor; }

    // The fill loops of the batch operations, one instance for each kind of input iterator.

    /// `numAttrib` values at `tab`, one each stride. `mayExceedOne` tells that the input can pass 1, so that it is
    /// clamped or wrapped even with one cycle; `forceClamp` clamps it whatever the clamp flag.
    template <class Iterator>
    void makeByIterator(Iterator it, void *tab, uint32 stride, uint32 numAttrib, bool mayExceedOne,
                        bool forceClamp) const;
    template <class Iterator>
    void make4ByIterator(Iterator it, void *tab, uint32 stride, uint32 numAttrib, bool mayExceedOne) const;
    template <class Iterator>
    void makeNByIterator(Iterator it, void *tab, uint32 stride, uint32 numAttrib, uint32 nbReplicate,
                         bool mayExceedOne) const;

protected:
    CPSAttribMakerT(const CPSAttribMakerT &) = default;
    CPSAttribMakerT &operator=(const CPSAttribMakerT &) = default;

    F _Functor;
    CPSMakerInput _Input;
    /// Past 1, the cycled input is clamped to 1 rather than wrapped.
    bool _ClampInput = false;

private:
    enum TMapping
    {
        mapPlain,
        mapClamp,
        mapWrap
    };

    /// The cycle rule of getCycledValue, without the virtual call.
    T cycled(float input) const;
    /// The clamp or the wrap of the cycle rule, on an input already cycled.
    T finish(float ratio) const;
    /// The input of one particle, through the rule of its kind. A missing located is reported at `where`, the
    /// operation that asked.
    T evaluate(CPSLocated *located, float age, const CVector &pos, const CVector &speed, float invMass,
               const std::source_location &where) const;

    template <class Iterator, class Copies>
    void fillByIterator(Iterator it, void *tab, uint32 stride, uint32 numAttrib, Copies copies, bool mayExceedOne,
                        bool forceClamp) const;
    template <TMapping Mapping, bool Scaled, class Iterator, class Copies>
    void fill(Iterator it, uint8 *dest, uint32 stride, uint32 numAttrib, Copies copies) const;
};

} // namespace KV3D
