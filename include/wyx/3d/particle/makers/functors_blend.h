#pragma once

// Blend functors: the value of a maker between a start value, at ratio 0, and an end value, at ratio 1.

#include "wyx/3d/particle/makers/functor_values.h"
#include "wyx/misc/stream/stream.h"

#include <array>

namespace KV3D
{

template <class T>
struct CPSValueBlendFuncBase
{
    virtual ~CPSValueBlendFuncBase() = default;

    /// The values that the functor gives at 0 and at 1.
    virtual void getValues(T &startValue, T &endValue) const = 0;
    virtual void setValues(T startValue, T endValue) = 0;
};

/// The blend computed for each value, by blendValues.
template <class T>
class CPSValueBlendFunc : public CPSValueBlendFuncBase<T>
{
public:
    /// Two values: the makers' batch loops work on a copy, which stays in registers.
    static constexpr bool CopiedByRuns = true;

    T operator()(float ratio) const { return blendValues(_StartValue, _EndValue, ratio); }

    void getValues(T &startValue, T &endValue) const override
    {
        startValue = (*this)(0);
        endValue = (*this)(1);
    }

    void setValues(T startValue, T endValue) override
    {
        _StartValue = startValue;
        _EndValue = endValue;
    }

    /// Version 1, the start value, the end value.
    void serial(IStream &stream)
    {
        stream.serialClassVersion(1);
        stream.serial(_StartValue, _EndValue);
    }

protected:
    T _StartValue{};
    T _EndValue{};
};

/// The blend read from a table of `NumSamples` + 1 values, built when the values are set: entry i is the blend at
/// i / `NumSamples`, the last entry the end value itself.
template <class T, uint32 NumSamples>
class CPSValueBlendSampleFunc : public CPSValueBlendFuncBase<T>
{
public:
    /// The entry at or below the ratio: ratio 1 alone gives the end value.
    T operator()(float ratio) const { return lookupSample(std::span<const T>(_Samples), NumSamples, ratio); }

    void getValues(T &startValue, T &endValue) const override
    {
        startValue = _Samples.front();
        endValue = _Samples.back();
    }

    void setValues(T startValue, T endValue) override
    {
        constexpr float step = 1.f / NumSamples;
        float ratio = 0;
        for (uint32 sample = 0; sample < NumSamples; ++sample, ratio += step)
            _Samples[sample] = blendValues(startValue, endValue, ratio);
        _Samples.back() = endValue;
    }

protected:
    std::array<T, NumSamples + 1> _Samples{};
};

/// A colour blend over Base that holds its colours in the byte order `_ColorFormat`; they pass in and out in RGBA
/// order.
template <class Base>
class CPSColorBlendInFormat : public Base
{
public:
    void getValues(CRGBA &startValue, CRGBA &endValue) const override
    {
        Base::getValues(startValue, endValue);
        startValue = inColorFormat(startValue, _ColorFormat);
        endValue = inColorFormat(endValue, _ColorFormat);
    }
    void setValues(CRGBA startValue, CRGBA endValue) override
    {
        // The blend works channel by channel, so blending swapped colours gives the swapped blends.
        Base::setValues(inColorFormat(startValue, _ColorFormat), inColorFormat(endValue, _ColorFormat));
    }

    TPSColorFormat getColorFormat() const { return _ColorFormat; }

protected:
    TPSColorFormat _ColorFormat = CVertexBuffer::RGBA;
};

/// The exact colour blend. The end value that comes back is the blend at factor 255: a channel that rises stops one
/// step short.
class CPSValueBlendFuncRGBA : public CPSColorBlendInFormat<CPSValueBlendFunc<CRGBA>>
{
public:
    void setColorFormat(TPSColorFormat format);

    /// Switches to RGBA first, so that the record holds RGBA and the functor is RGBA afterwards.
    void serial(IStream &stream);
};

/// The colour blend read from 65 samples.
class CPSValueBlendSampleFuncRGBA : public CPSColorBlendInFormat<CPSValueBlendSampleFunc<CRGBA, 64>>
{
public:
    void setColorFormat(TPSColorFormat format);

    /// Version 1, the first and the last sample in RGBA order; reading rebuilds the table from them. Switches to
    /// RGBA first.
    void serial(IStream &stream);
};

extern template class CPSValueBlendFunc<float>;
extern template class CPSValueBlendFunc<sint32>;
extern template class CPSValueBlendFunc<uint32>;
extern template class CPSValueBlendFunc<CRGBA>;
extern template class CPSValueBlendSampleFunc<CRGBA, 64>;

} // namespace KV3D
