/*
 * Checks the sizes of gradient tables and keeps colour gradients in the channel order in use.
 * Callers pass and receive RGBA, while the table itself is held in _ColorFormat, so values are
 * converted on the way in and out.
 */
#include "wyx/3d/particle/makers/functors_gradient.h"
#include "wyx/misc/log/caller_checks.h"

namespace KV3D
{

bool checkGradientSizes(uint32 numValues, uint32 nbStages, bool oneValueIsEnough, uint32 maxTableIndex,
                        std::source_location where)
{
    if (oneValueIsEnough)
        kvassertAt(where, numValues > 0);
    else
        kvassertAt(where, numValues > 1);
    kvassertAt(where, nbStages > 0);
    // A zero count must leave before the subtraction below, which would wrap around.
    if (numValues == 0 || nbStages == 0)
        return false;
    kvassertAt(where, uint64(numValues - 1) * nbStages <= maxTableIndex);
    // The product is the last table index: 3 values with 4 stages give 8, a table of 9 entries. It
    // is taken in 64 bits because 65536 * 65536 would wrap to 0 in 32 and pass.
    return uint64(numValues - 1) * nbStages <= maxTableIndex;
}

// Swaps a copy, so the caller's array stays as it was.
std::vector<CRGBA> CPSValueGradientFuncRGBA::inHeldFormat(const CRGBA *valueTab, size_t count) const
{
    std::vector<CRGBA> colors(valueTab, valueTab + count);
    swapRedAndBlue(colors);
    return colors;
}

void CPSValueGradientFuncRGBA::getValues(CRGBA *tab) const
{
    if (!tab)
        return;
    CPSValueGradientFunc::getValues(tab);
    if (_ColorFormat != CVertexBuffer::RGBA)
        swapRedAndBlue({tab, getNumValues()});
}

CRGBA CPSValueGradientFuncRGBA::getValue(uint32 index) const
{
    return inColorFormat(CPSValueGradientFunc::getValue(index), _ColorFormat);
}

void CPSValueGradientFuncRGBA::setValues(const CRGBA *valueTab, uint32 numValues, uint32 nbStages)
{
    if (_ColorFormat == CVertexBuffer::RGBA || !valueTab)
        CPSValueGradientFunc::setValues(valueTab, numValues, nbStages);
    else
        CPSValueGradientFunc::setValues(inHeldFormat(valueTab, numValues).data(), numValues, nbStages);
}

void CPSValueGradientFuncRGBA::setSampledValues(const CRGBA *valueTab, uint32 numValues, uint32 nbStages)
{
    // The sizes are tested before the copy, because `count` decides how many colours are read from
    // the caller's array. A null table or unfit sizes go to the base class uncopied.
    if (_ColorFormat == CVertexBuffer::RGBA || !valueTab || !gradientFitsTable<CRGBA>(numValues, nbStages))
        CPSValueGradientFunc::setSampledValues(valueTab, numValues, nbStages);
    else
    {
        const size_t count = size_t(nbStages) * (numValues - 1) + 1;
        CPSValueGradientFunc::setSampledValues(inHeldFormat(valueTab, count).data(), numValues, nbStages);
    }
}

void CPSValueGradientFuncRGBA::serial(IStream &stream)
{
    // Streams hold RGBA whatever the current order, and the object stays in RGBA afterwards until
    // setColorFormat is called again.
    setColorFormat(CVertexBuffer::RGBA);
    CPSValueGradientFunc::serial(stream);
}

void CPSValueGradientFuncRGBA::setColorFormat(TPSColorFormat format)
{
    if (format == _ColorFormat)
        return;
    // The swap is its own inverse, so it must run only on a change of format. The minimum and
    // maximum are held in the same order as the table and have to change with it.
    swapRedAndBlue(_Tab);
    _MinValue.swapRedAndBlue();
    _MaxValue.swapRedAndBlue();
    _ColorFormat = format;
}

template class CPSValueGradientFunc<float>;
template class CPSValueGradientFunc<sint32>;
template class CPSValueGradientFunc<uint32>;
template class CPSValueGradientFunc<CRGBA>;

} // namespace KV3D
