#pragma once

// Gradient functors: a maker's value taken from a table sampled once from a few keys.

#include "wyx/3d/particle/behaviour/ps_color_ops.h"
#include "wyx/3d/particle/makers/functor_values.h"
#include "wyx/3d/particle/makers/ps_value_traits.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <array>
#include <source_location>
#include <type_traits>
#include <vector>

namespace KV3D
{

/// Whether a gradient table of T can be built: at least one key and one stage, and at most MaxTableIndexOf<T>
/// intervals.
template <class T>
constexpr bool gradientFitsTable(uint32 numValues, uint32 nbStages)
{
    return numValues != 0 && nbStages != 0 && uint64(numValues - 1) * nbStages <= MaxTableIndexOf<T>;
}

/// Reports what makes the counts unusable, and returns gradientFitsTable<T> for the `maxTableIndex` of T. Out of line,
/// so that no gradient adds a site of its own to a library; each report names `where`, the caller, whose flag it is.
bool checkGradientSizes(uint32 numValues, uint32 nbStages, bool oneValueIsEnough, uint32 maxTableIndex,
                        std::source_location where = std::source_location::current());

/// Fills `table` with `nbStages` samples from each key towards the next, then the last key: sample
/// i × `nbStages` + j is blendValues(key i, key i + 1, c), c growing from 0 by 1 / `nbStages` in float up to 1, but
/// a number's sample i × `nbStages` is key i itself. Sets the bounds from the keys that GradientBoundKeys names. Needs
/// at least one key and one stage, and at most MaxTableIndexOf<T> intervals; other counts leave everything as it was.
/// Colours have a builder of their own.
template <class T>
void computeGradient(const T *valueTab, uint32 numValues, uint32 nbStages, std::vector<T> &table, T &minValue,
                     T &maxValue)
{
    if (!gradientFitsTable<T>(numValues, nbStages))
        return;

    const float step = static_cast<float>(1.0 / nbStages);
    table.resize(size_t(nbStages) * (numValues - 1) + 1);
    T *sample = table.data();
    for (uint32 key = 0; key + 1 < numValues; ++key)
    {
        // Summed in float over thousands of stages, the ratio passes 1 before the next key, where an unsigned
        // blend would wrap: it stops at 1.
        float ratio = 0;
        for (uint32 stage = 0; stage < nbStages; ++stage, ratio += step)
        {
            // A number's key is its own entry, where the blend at 0 could lose it: beside an infinite key it gives
            // NaN, and a key of −0 becomes +0. The table's keys are what is stored.
            if constexpr (CPSValueTraits<T>::IsNumber)
                if (stage == 0)
                {
                    *sample++ = valueTab[key];
                    continue;
                }
            *sample++ = blendValues(valueTab[key], valueTab[key + 1], std::min(ratio, 1.f));
        }
    }
    *sample = valueTab[numValues - 1];

    minValue = maxValue = valueTab[0];
    if constexpr (GradientBoundKeys<T> != TGradientBounds::FirstKey)
    {
        const uint32 counted = GradientBoundKeys<T> == TGradientBounds::AllKeys ? numValues : numValues - 1;
        for (uint32 key = 1; key < counted; ++key)
        {
            if (maxValue < valueTab[key])
                maxValue = valueTab[key];
            if (valueTab[key] < minValue)
                minValue = valueTab[key];
        }
    }
}

/// A gradient over a sample table: key k sits at entry k × `_NbStages`, and `_NbValues` is the last index. A new
/// functor is empty: it gives T's zero and is stored with no key.
template <class T>
class CPSValueGradientFunc
{
public:
    virtual ~CPSValueGradientFunc() = default;

    /// The entry at or below the ratio, clamped into the table: ratio 1 alone gives the last key.
    T operator()(float ratio) const { return lookupSample(std::span<const T>(_Tab), _NbValues, ratio); }

    /// 0 while the functor is empty.
    uint32 getNumValues() const { return _NbStages == 0 ? 0 : _NbValues / _NbStages + 1; }

    /// Writes getNumValues() keys to `tab`.
    virtual void getValues(T *tab) const;

    /// An index past the last key gives the last key.
    virtual T getValue(uint32 index) const;

    /// Builds the table from `numValues` keys with `nbStages` steps between two. One key gives a constant
    /// gradient; no key, no stage or more than MaxTableIndexOf<T> intervals is reported and changes nothing.
    virtual void setValues(const T *valueTab, uint32 numValues, uint32 nbStages);

    /// Takes a table already sampled: the first `nbStages` × (`numValues` − 1) + 1 values of `valueTab`. Numbers
    /// are bounded by all of those values; types whose bounds computeGradient takes from fewer keys, by the first
    /// value alone. Counts that setValues refuses are refused here too.
    virtual void setSampledValues(const T *valueTab, uint32 numValues, uint32 nbStages);

    /// Version 1, `_NbStages`, the number of keys and the keys (those that setValues was given, where the table does
    /// not hold them); the table is rebuilt from them on reading, charged to what the stream lets its records unfold
    /// to. A record without keys or stages reads back as an empty functor; stages without keys, keys without stages or
    /// too many intervals throw EInvalidDataStream, and a table that the stream does not grant EStreamOverflow; the
    /// functor is then left as it was.
    virtual void serial(IStream &stream);

    T getMinValue() const { return _MinValue; }
    T getMaxValue() const { return _MaxValue; }

protected:
    /// Reports what makes the counts unusable, at `where`, and returns gradientFitsTable.
    static bool checkSizes(uint32 numValues, uint32 nbStages, bool oneValueIsEnough,
                           std::source_location where = std::source_location::current());

    void readKeys(IStream &stream);

    /// Whether the table's entry at a key is not the key itself, so that the keys are kept apart: a plane basis is
    /// rebuilt across its normal there, and a key's normal, of any length, weighs it in the blends towards the next.
    static constexpr bool KeysKept = std::is_same_v<T, CPlaneBasis>;

    std::vector<T> _Tab;
    /// The keys that setValues was given, when KeysKept, and what is stored, so that a gradient read back builds the
    /// table it was written with; empty after setSampledValues, whose keys are the table's.
    std::vector<T> _Keys;
    uint32 _NbStages = 0;
    uint32 _NbValues = 0;
    T _MaxValue{};
    T _MinValue{};
};

template <class T>
void CPSValueGradientFunc<T>::getValues(T *tab) const
{
    kvassert(tab);
    if (!tab)
        return;
    const uint32 numValues = getNumValues();
    for (uint32 key = 0; key < numValues; ++key)
        tab[key] = _Tab[size_t(key) * _NbStages];
}

template <class T>
T CPSValueGradientFunc<T>::getValue(uint32 index) const
{
    const uint32 numValues = getNumValues();
    kvassert(index < getNumValues());
    if (numValues == 0)
        return T{};
    return _Tab[size_t(std::min(index, numValues - 1)) * _NbStages];
}

template <class T>
bool CPSValueGradientFunc<T>::checkSizes(uint32 numValues, uint32 nbStages, bool oneValueIsEnough,
                                         std::source_location where)
{
    return checkGradientSizes(numValues, nbStages, oneValueIsEnough, MaxTableIndexOf<T>, where);
}

template <class T>
void CPSValueGradientFunc<T>::setValues(const T *valueTab, uint32 numValues, uint32 nbStages)
{
    if constexpr (std::is_same_v<T, CRGBA>)
    {
        // The colour builder reports too few keys or no stage itself; of those it builds only a single key.
        if (numValues < 2 || nbStages == 0)
        {
            computeGradient(valueTab, numValues, nbStages, _Tab, _MinValue, _MaxValue);
            if (numValues == 1 && nbStages != 0)
            {
                _NbStages = nbStages;
                _NbValues = 0;
            }
            return;
        }
    }
    if (!checkSizes(numValues, nbStages, false))
        return;
    computeGradient(valueTab, numValues, nbStages, _Tab, _MinValue, _MaxValue);
    _NbStages = nbStages;
    _NbValues = uint32(_Tab.size() - 1);
    if constexpr (KeysKept)
        _Keys.assign(valueTab, valueTab + numValues);
}

template <class T>
void CPSValueGradientFunc<T>::setSampledValues(const T *valueTab, uint32 numValues, uint32 nbStages)
{
    if (!checkSizes(numValues, nbStages, true))
        return;
    _NbStages = nbStages;
    _NbValues = nbStages * (numValues - 1);
    _Tab.assign(valueTab, valueTab + _NbValues + 1);
    _Keys.clear();

    // Numbers are bounded by every entry; the other types by the first alone, as colours are.
    _MinValue = _MaxValue = _Tab.front();
    if constexpr (GradientBoundKeys<T> == TGradientBounds::AllKeys)
        for (const T &value : _Tab)
        {
            if (_MaxValue < value)
                _MaxValue = value;
            if (value < _MinValue)
                _MinValue = value;
        }
}

template <class T>
void CPSValueGradientFunc<T>::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    if (stream.isReading())
    {
        readKeys(stream);
        return;
    }
    uint32 numValues = getNumValues();
    stream.serial(_NbStages, numValues);
    for (uint32 key = 0; key < numValues; ++key)
        stream.serial(_Keys.empty() ? _Tab[size_t(key) * _NbStages] : _Keys[key]);
}

template <class T>
void CPSValueGradientFunc<T>::readKeys(IStream &stream)
{
    uint32 nbStages = 0;
    uint32 numValues = 0;
    stream.serial(nbStages, numValues);
    if (numValues == 0)
    {
        // What an empty functor writes; stages without keys come from no functor.
        stream.checkData(nbStages == 0, "gradient of stages without keys");
        *this = CPSValueGradientFunc();
        return;
    }
    stream.checkData(nbStages != 0, "gradient without stages");
    stream.checkData(gradientFitsTable<T>(numValues, nbStages), "gradient of too many samples");
    stream.checkCount(numValues, sizeof(T));
    claimTable<T>(stream, (numValues - 1) * nbStages);

    // Short lists, the usual ones, are read without allocating.
    constexpr uint32 localKeys = 256;
    std::array<T, localKeys> local{};
    std::vector<T> allocated;
    T *keys = local.data();
    if (numValues > localKeys)
    {
        allocated.resize(numValues);
        keys = allocated.data();
    }
    for (uint32 key = 0; key < numValues; ++key)
        stream.serial(keys[key]);
    setValues(keys, numValues, nbStages);
}

/// The colour gradient. Its table is held in the byte order `_ColorFormat`; colours pass in and out in RGBA order.
/// Its bounds are the first key.
class CPSValueGradientFuncRGBA : public CPSValueGradientFunc<CRGBA>
{
public:
    /// Does nothing for a null `tab`.
    void getValues(CRGBA *tab) const override;
    CRGBA getValue(uint32 index) const override;
    void setValues(const CRGBA *valueTab, uint32 numValues, uint32 nbStages) override;
    void setSampledValues(const CRGBA *valueTab, uint32 numValues, uint32 nbStages) override;

    /// Switches to RGBA first, so that the keys are stored in RGBA order and the functor is RGBA afterwards.
    void serial(IStream &stream) override;

    void setColorFormat(TPSColorFormat format);
    TPSColorFormat getColorFormat() const { return _ColorFormat; }

private:
    /// The given colours, copied into the held byte order.
    std::vector<CRGBA> inHeldFormat(const CRGBA *valueTab, size_t count) const;

    TPSColorFormat _ColorFormat = CVertexBuffer::RGBA;
};

extern template class CPSValueGradientFunc<float>;
extern template class CPSValueGradientFunc<sint32>;
extern template class CPSValueGradientFunc<uint32>;
extern template class CPSValueGradientFunc<CRGBA>;

} // namespace KV3D
