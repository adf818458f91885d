#pragma once

// The functor-driven makers between the template and the registered classes, and the template that names and
// copies a registered maker class.

#include "wyx/3d/particle/makers/functor_float_curve.h"
#include "wyx/3d/particle/makers/functors_blend.h"
#include "wyx/3d/particle/makers/functors_gradient.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_template.h"

#include <memory>
#include <string>
#include <utility>

namespace KV3D
{

template <class T>
T psValueTypeOf(const CPSAttribMaker<T> &maker);

/// The type of the values a maker class produces.
template <class Maker>
using TPSValueOf = decltype(psValueTypeOf(std::declval<const Maker &>()));

/// A maker class stored under the name `Derived::ClassName`, whose copy is a clone.
template <class Derived, class Base>
class CPSRegisteredMaker : public Base
{
public:
    using Base::Base;

    std::string getClassName() const override { return Derived::ClassName; }

    std::unique_ptr<CPSAttribMaker<TPSValueOf<Base>>> clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived &>(*this));
    }
};

/// A blend between two values; its bounds are its values at 0 and at 1.
template <class T>
class CPSValueBlender : public CPSAttribMakerT<T, CPSValueBlendFunc<T>>
{
public:
    explicit CPSValueBlender(float cycleCount) : CPSAttribMakerT<T, CPSValueBlendFunc<T>>(cycleCount) {}

    /// The first of the two ends unless the second is less.
    T getMinValue() const override
    {
        const T start = this->_Functor(0);
        const T end = this->_Functor(1);
        return end < start ? end : start;
    }
    /// The first of the two ends unless the second is greater.
    T getMaxValue() const override
    {
        const T start = this->_Functor(0);
        const T end = this->_Functor(1);
        return start < end ? end : start;
    }
};

/// A gradient of keys; its bounds are those of its functor.
template <class T>
class CPSValueGradient : public CPSAttribMakerT<T, CPSValueGradientFunc<T>>
{
public:
    explicit CPSValueGradient(float cycleCount) : CPSAttribMakerT<T, CPSValueGradientFunc<T>>(cycleCount) {}
    /// The functor's setValues, with its reports.
    CPSValueGradient(const T *valueTab, uint32 numValues, uint32 nbStages, float cycleCount)
        : CPSValueGradient(cycleCount)
    {
        this->_Functor.setValues(valueTab, numValues, nbStages);
    }

    T getMinValue() const override { return this->_Functor.getMinValue(); }
    T getMaxValue() const override { return this->_Functor.getMaxValue(); }
};

/// A colour maker over a colour functor F: it produces colours in the byte order last set, and is in RGBA order after
/// any record, which holds RGBA.
template <class F>
class CPSAttribMakerRGBA : public CPSAttribMakerT<CRGBA, F>
{
public:
    explicit CPSAttribMakerRGBA(float cycleCount) : CPSAttribMakerT<CRGBA, F>(cycleCount) {}

    void setColorFormat(TPSColorFormat format) override { this->_Functor.setColorFormat(format); }

    void serial(IStream &stream) override
    {
        setColorFormat(CVertexBuffer::RGBA);
        CPSAttribMakerT<CRGBA, F>::serial(stream);
    }
};

} // namespace KV3D
