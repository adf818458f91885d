#pragma once

#include "wyx/3d/particle/makers/plane_basis.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/misc/log/caller_checks.h"

#include <memory>
#include <source_location>

namespace KV3D
{

/// How a binary-operator maker combines its first value a and its second b. Stored as a sint32.
enum TBinOp : sint32
{
    selectArg1, ///< a
    selectArg2, ///< b
    modulate,   ///< a × b
    add,        ///< a + b
    subtract,   ///< a − b
};

/// How many values a binary-operator maker asks of its arguments at once.
inline constexpr uint32 BinOpChunkSize = 1024;

/// Combines the values of two makers, its arguments, which it owns. Runs are made in chunks of BinOpChunkSize values
/// through buffers kept for each thread and nesting level, so that operators nested as deep as a stream allows
/// neither allocate once warm nor exhaust the stack. The bodies are in ps_attrib_maker_bin_op_inline.h.
///
/// An operator without the arguments it needs produces T's default value: the stored form allows null arguments.
template <class T>
class CPSAttribMakerBinOp : public CPSAttribMaker<T>
{
public:
    CPSAttribMakerBinOp() { this->_HasMemory = true; }
    /// The first argument goes first.
    ~CPSAttribMakerBinOp() override;

    /// Version 1, the operator, both arguments as polymorphic pointers, the particle count and the capacity; no cycle
    /// count. Reading replaces the arguments, keeps an operator outside the enumeration as it is stored, and throws
    /// EInvalidDataStream for an argument that the stream gives another owner.
    void serial(KVMISC::IStream &stream) override;

    /// The combination of the arguments' values; the second argument is evaluated first. An operator outside the
    /// enumeration reports a stop and gives T's default value; its runs ask both arguments and write T's default.
    T get(const CPSEmitterSnapshot &emitter) const override;
    T get(CPSLocated *loc, uint32 index) const override;

    /// The select operators hand the whole call to their argument, whose result `make` returns.
    const void *make(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib, bool allowOwnTable,
                     uint32 srcStep, bool forceClamp) const override;
    void make4(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
               uint32 srcStep) const override;
    void makeN(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib, uint32 nbReplicate,
               uint32 srcStep) const override;

    /// For numbers, from the arguments' bounds; for other types, T's default.
    T getMinValue() const override;
    T getMaxValue() const override;

    /// Passed on to the arguments with memory, the first first; the count is kept in step up to the capacity.
    void newElement(const CPSEmitterSnapshot &emitter) override;
    void deleteElement(uint32 index) override;
    void resize(uint32 capacity, uint32 size) override;
    /// Also whether the count is the owner's, with room for as many as the owner holds: deaths count it down, an
    /// argument given later is fitted to it, and a count stopped short of the owner's would fall out of step.
    bool holdsValuesFor(uint32 count, uint32 capacity = 0) const override
    {
        if (_Size != count || _MaxSize < capacity)
            return false;
        for (const auto &arg : _Arg)
        {
            if (arg && arg->hasMemory() && !arg->holdsValuesFor(count, capacity))
                return false;
        }
        return true;
    }

    void setColorFormat(CVertexBuffer::TVertexColorFormat format) override;

    void setOp(TBinOp op) { _Op = op; }
    TBinOp getOp() const { return _Op; }
    /// `index` is 0 or 1; another is reported and changes nothing. Once an owner has given a capacity, an argument
    /// with memory is fitted to it and to the particle count, as an owner fits a scheme it is given; a new maker's
    /// owner fits its arguments when it takes it.
    virtual void setArg(uint32 index, std::unique_ptr<CPSAttribMaker<T>> arg)
    {
        if (!checkArgIndex(index))
            return;
        _Arg[index] = std::move(arg);
        if (_FollowsParticles && _Arg[index] && _Arg[index]->hasMemory())
            _Arg[index]->resize(_MaxSize, _Size);
    }
    /// Null, reported, for an index other than 0 or 1.
    CPSAttribMaker<T> *getArg(uint32 index) const { return checkArgIndex(index) ? _Arg[index].get() : nullptr; }

protected:
    static bool checkArgIndex(uint32 index, const std::source_location &where = std::source_location::current())
    {
        kvassertAt(where, index < 2);
        return index < 2;
    }

    /// Clones the arguments present.
    CPSAttribMakerBinOp(const CPSAttribMakerBinOp &source);
    CPSAttribMakerBinOp &operator=(const CPSAttribMakerBinOp &) = delete;

    TBinOp _Op = selectArg1;
    std::unique_ptr<CPSAttribMaker<T>> _Arg[2];
    /// Bookkeeping for the stored form; nothing evaluates them.
    uint32 _Size = 0;
    uint32 _MaxSize = 0;
    /// Set once an owner has given a capacity or a stream has given one: from then on the arguments follow
    /// particles, also an owner's capacity of 0.
    bool _FollowsParticles = false;

private:
    /// Destroys the first argument, then the second.
    void releaseArgs();
    /// The argument that a select operator hands calls to, or null for the combining ones.
    const CPSAttribMaker<T> *selected() const;
    /// Whether the arguments that the operator reads are present; reports when one is missing, at `where`.
    bool hasArguments(std::source_location where = std::source_location::current()) const;
    /// The lowest value that the operator can give, or with `highest` the highest; a missing argument is reported at
    /// `where`.
    T bound(bool highest, std::source_location where = std::source_location::current()) const;
    /// Writes T's default value in place of every value.
    template <class Copies>
    void fillDefault(void *tab, uint32 stride, uint32 numAttrib, Copies copies) const;
    template <class Copies>
    void combineChunks(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib, uint32 srcStep,
                       bool forceClamp, Copies copies) const;
    template <TBinOp Op, class Copies>
    static void combineValues(uint8 *dest, const T *first, const T *second, uint32 stride, uint32 count, Copies copies);
    T combine(const T &a, const T &b) const;
};

extern template class CPSAttribMakerBinOp<float>;
extern template class CPSAttribMakerBinOp<sint32>;
extern template class CPSAttribMakerBinOp<uint32>;
extern template class CPSAttribMakerBinOp<CRGBA>;
extern template class CPSAttribMakerBinOp<CPlaneBasis>;

} // namespace KV3D
