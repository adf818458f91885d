#pragma once

#include "wyx/3d/particle/makers/plane_basis.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/ps_attrib.h"

#include <algorithm>
#include <memory>

namespace KV3D
{

/// Gives each particle the value that its scheme computes at the particle's birth, and keeps it for the particle's
/// life: entry i of the table belongs to particle i of the owner, which reports every birth, death and change of
/// capacity. The maker owns its scheme. The bodies are in ps_attrib_maker_memory_inline.h.
template <class T>
class CPSAttribMakerMemoryBase : public CPSAttribMaker<T>
{
public:
    CPSAttribMakerMemoryBase() { this->_HasMemory = true; }
    ~CPSAttribMakerMemoryBase() override = default;

    /// Version 1, the base record, the scheme as a polymorphic pointer, the table and the default value. Reading
    /// replaces all three; a scheme named twice in the stream, or by another owner, throws EInvalidDataStream.
    void serial(KVMISC::IStream &stream) override;

    /// Always the default value: a memory used as another maker's scheme gives that at a birth.
    T get(const CPSEmitterSnapshot &emitter) const override;
    /// The stored value, or the default one past the table.
    T get(CPSLocated *loc, uint32 index) const override;

    /// With `allowOwnTable`, a step of 0x10000, a stride of sizeof(T) and a run inside the table, returns the stored
    /// values themselves. Entries past the table read as the default value.
    const void *make(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib, bool allowOwnTable,
                     uint32 srcStep, bool forceClamp) const override;
    void make4(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
               uint32 srcStep) const override;
    void makeN(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib, uint32 nbReplicate,
               uint32 srcStep) const override;

    /// Stores the scheme's value for the emitter, or the default one for a particle born without an emitter or while
    /// there is no scheme. A full table drops it.
    void newElement(const CPSEmitterSnapshot &emitter) override;
    /// Moves the last value into `index`.
    void deleteElement(uint32 index) override;
    /// Sets the table's capacity and fills or cuts it to `size` values; new entries get the default value. A capacity
    /// of PSMaxArraySize or more, which the table could not read back, is reported and changes nothing.
    void resize(uint32 capacity, uint32 size) override;
    /// A table of room for 0 or 1 takes every value; a larger one, if smaller than the owner's, would drop the owner's
    /// next births and fall out of step.
    bool holdsValuesFor(uint32 count, uint32 capacity = 0) const override
    {
        const bool takesEachBirth = _Values.getMaxSize() >= capacity || _Values.getMaxSize() <= 1;
        return _Values.getSize() == count && takesEachBirth &&
               (!_Scheme || !_Scheme->hasMemory() || _Scheme->holdsValuesFor(count, capacity));
    }

    virtual void setDefaultValue(const T &value) { _DefaultValue = value; }
    virtual T getDefaultValue() const { return _DefaultValue; }

    /// Takes the scheme that computes the birth values. Once an owner has sized the table, a scheme with memory is
    /// fitted to it, as an owner fits a scheme it is given; a new maker's owner fits both when it takes the maker.
    virtual void setScheme(std::unique_ptr<CPSAttribMaker<T>> scheme)
    {
        _Scheme = std::move(scheme);
        if (_FollowsParticles && _Scheme && _Scheme->hasMemory())
            _Scheme->resize(_Values.getMaxSize(), _Values.getSize());
    }
    CPSAttribMaker<T> *getScheme() const { return _Scheme.get(); }

protected:
    /// A deep copy: the scheme is cloned.
    CPSAttribMakerMemoryBase(const CPSAttribMakerMemoryBase &src);
    CPSAttribMakerMemoryBase &operator=(const CPSAttribMakerMemoryBase &) = delete;

    CPSAttrib<T> _Values;
    T _DefaultValue{};
    std::unique_ptr<CPSAttribMaker<T>> _Scheme;
    /// Set once an owner has sized the table or a stream has filled it: from then on the table follows particles,
    /// also while it is as empty and as small as a new maker's.
    bool _FollowsParticles = false;

private:
    template <class Copies>
    void copyValues(uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib, uint32 srcStep, Copies copies) const;
};

/// The memory makers that the registered classes derive from. Those of numbers also keep the smallest and the largest
/// value that their table has held since it was read.
template <class T>
class CPSAttribMakerMemory : public CPSAttribMakerMemoryBase<T>
{
};

template <class T>
    requires CPSValueTraits<T>::IsNumber
class CPSAttribMakerMemory<T> : public CPSAttribMakerMemoryBase<T>
{
public:
    /// Reading a table with values sets the bounds to its smallest and largest.
    void serial(KVMISC::IStream &stream) override
    {
        CPSAttribMakerMemoryBase<T>::serial(stream);
        if (!stream.isReading() || this->_Values.getSize() == 0)
            return;
        const auto [lowest, highest] = std::minmax_element(this->_Values.begin(), this->_Values.end());
        _MinValue = *lowest;
        _MaxValue = *highest;
    }

    /// Widens the bounds to the value stored; deaths never narrow them.
    void newElement(const CPSEmitterSnapshot &emitter) override
    {
        CPSAttribMakerMemoryBase<T>::newElement(emitter);
        const uint32 size = this->_Values.getSize();
        if (size != 0)
            widenBounds(this->_Values[size - 1], size == 1);
    }

    /// The entries that the table gains hold the default value, which widens the bounds as a birth's value does: the
    /// owner's bounding box and emission dates are taken from them.
    void resize(uint32 capacity, uint32 size) override
    {
        const uint32 before = this->_Values.getSize();
        CPSAttribMakerMemoryBase<T>::resize(capacity, size);
        if (this->_Values.getSize() > before)
            widenBounds(this->_DefaultValue, before == 0);
    }

    T getMinValue() const override { return _MinValue; }
    T getMaxValue() const override { return _MaxValue; }

protected:
    T _MinValue{};
    T _MaxValue{};

private:
    /// Takes in `value`; the bounds become it when it is the table's first.
    void widenBounds(const T &value, bool first)
    {
        _MinValue = first ? value : std::min(_MinValue, value);
        _MaxValue = first ? value : std::max(_MaxValue, value);
    }
};

extern template class CPSAttribMakerMemoryBase<float>;
extern template class CPSAttribMakerMemoryBase<sint32>;
extern template class CPSAttribMakerMemoryBase<uint32>;
extern template class CPSAttribMakerMemoryBase<CRGBA>;
extern template class CPSAttribMakerMemoryBase<CPlaneBasis>;
extern template class CPSAttribMakerMemory<CRGBA>;
extern template class CPSAttribMakerMemory<CPlaneBasis>;
extern template class CPSAttribMakerMemory<float>;
extern template class CPSAttribMakerMemory<sint32>;
extern template class CPSAttribMakerMemory<uint32>;

} // namespace KV3D
