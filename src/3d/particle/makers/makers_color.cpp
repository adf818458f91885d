// The colour makers, and every functor-driven colour maker compiled once here.

#include "wyx/3d/particle/makers/makers_color.h"

#include "register_makers.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_template_inline.h"

#include <memory>
#include <utility>

namespace KV3D
{

CPSColorBlender::CPSColorBlender(CRGBA startColor, CRGBA endColor, float cycleCount) : CPSRegisteredMaker(cycleCount)
{
    _Functor.setValues(startColor, endColor);
}

CPSColorBlenderExact::CPSColorBlenderExact(CRGBA startColor, CRGBA endColor, float cycleCount)
    : CPSRegisteredMaker(cycleCount)
{
    _Functor.setValues(startColor, endColor);
}

// Only the cycle count is set here; the functor gets no keys, unlike in the constructor below.
CPSColorGradient::CPSColorGradient() : CPSRegisteredMaker(1.f) {}

CPSColorGradient::CPSColorGradient(const CRGBA *valueTab, uint32 numValues, uint32 nbStages, float cycleCount)
    : CPSRegisteredMaker(cycleCount)
{
    _Functor.setValues(valueTab, numValues, nbStages);
}

CPSColorMemory::CPSColorMemory()
{
    // Red and blue are equal in white, so the conversion to the current channel order leaves it
    // unchanged.
    setDefaultValue(CRGBA(255, 255, 255, 255));
}

// The stored values and the default are kept in the current format, so a change swaps them in
// place. The format test keeps a repeated call from swapping them back.
void CPSColorMemory::setColorFormat(TPSColorFormat format)
{
    if (format != _ColorFormat)
    {
        swapRedAndBlue({_Values.data(), _Values.getSize()});
        _DefaultValue.swapRedAndBlue();
        _ColorFormat = format;
    }
    // Outside the test above, so the scheme is told even when the stored values need no swap.
    if (_Scheme)
        _Scheme->setColorFormat(format);
}

void CPSColorMemory::setScheme(std::unique_ptr<CPSAttribMaker<CRGBA>> scheme)
{
    CPSRegisteredMaker::setScheme(std::move(scheme));
    // Goes through the member, since the parameter has been moved from by now.
    if (_Scheme)
        _Scheme->setColorFormat(_ColorFormat);
}

void CPSColorMemory::setDefaultValue(const CRGBA &value)
{
    CPSRegisteredMaker::setDefaultValue(inColorFormat(value, _ColorFormat));
}

// Callers set and get the default in RGBA order whatever the storage holds; swapping red and blue
// twice restores a colour, so both directions use the same helper.
CRGBA CPSColorMemory::getDefaultValue() const
{
    return inColorFormat(CPSRegisteredMaker::getDefaultValue(), _ColorFormat);
}

void CPSColorMemory::serial(IStream &stream)
{
    // The record holds RGBA whatever format was in use. The maker stays in RGBA afterwards.
    setColorFormat(CVertexBuffer::RGBA);
    CPSRegisteredMaker::serial(stream);
}

void CPSColorBinOp::setColorFormat(TPSColorFormat format)
{
    // Kept as well as passed on, because setArg needs it for arguments that come later.
    _ColorFormat = format;
    CPSRegisteredMaker::setColorFormat(format);
}

void CPSColorBinOp::setArg(uint32 index, std::unique_ptr<CPSAttribMaker<CRGBA>> arg)
{
    // Done before the move, which leaves arg empty. A null argument skips this and goes to the
    // base as it is.
    if (arg)
        arg->setColorFormat(_ColorFormat);
    CPSRegisteredMaker::setArg(index, std::move(arg));
}

void CPSColorBinOp::serial(IStream &stream)
{
    setColorFormat(CVertexBuffer::RGBA);
    CPSRegisteredMaker::serial(stream);
}

void registerColorAttribMakers()
{
    registerMakerClasses<CPSColorBlender, CPSColorMemory, CPSColorBinOp, CPSColorBlenderExact, CPSColorGradient>();
}

template class CPSAttribMakerT<CRGBA, CPSValueBlendFuncRGBA>;
template class CPSAttribMakerT<CRGBA, CPSValueBlendSampleFuncRGBA>;
template class CPSAttribMakerT<CRGBA, CPSValueGradientFuncRGBA>;

} // namespace KV3D
