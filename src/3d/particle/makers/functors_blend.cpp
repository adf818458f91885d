/*
 * Blends between two values, with integer results defined for every input, and keeps colour blends
 * in the channel order the vertex buffer wants. The templates are instantiated here for the types
 * listed at the end.
 */
#include "wyx/3d/particle/makers/functors_blend.h"

namespace KV3D
{

namespace
{

// Double holds every 32-bit integer exactly, where float would already turn 16777217 into
// 16777216.
double blendInDouble(double start, double end, float ratio)
{
    const double r = ratio;
    return start * (1 - r) + end * r;
}

} // namespace

sint32 blendValues(sint32 start, sint32 end, float ratio)
{
    const double sum = std::trunc(blendInDouble(start, end, ratio));
    // Fractions are cut toward zero, so 2.5 gives 2 and -2.5 gives -2. A NaN fails both
    // comparisons and takes the fallback, avoiding an undefined cast.
    if (sum >= -2147483648.0 && sum <= 2147483647.0)
        return static_cast<sint32>(sum);
    return std::numeric_limits<sint32>::min();
}

uint32 blendValues(uint32 start, uint32 end, float ratio)
{
    const double sum = std::trunc(blendInDouble(start, end, ratio));
    if (std::fabs(sum) < 9223372036854775808.0)
        return static_cast<uint32>(static_cast<sint64>(sum));
    return 0;
}

void CPSValueBlendFuncRGBA::setColorFormat(TPSColorFormat format)
{
    if (format == _ColorFormat)
        return;
    _StartValue.swapRedAndBlue();
    _EndValue.swapRedAndBlue();
    _ColorFormat = format;
}

void CPSValueBlendFuncRGBA::serial(IStream &stream)
{
    setColorFormat(CVertexBuffer::RGBA);
    CPSValueBlendFunc::serial(stream);
}

void CPSValueBlendSampleFuncRGBA::setColorFormat(TPSColorFormat format)
{
    if (format == _ColorFormat)
        return;
    swapRedAndBlue(_Samples);
    _ColorFormat = format;
}

void CPSValueBlendSampleFuncRGBA::serial(IStream &stream)
{
    setColorFormat(CVertexBuffer::RGBA);
    stream.serialClassVersion(1);
    CRGBA startValue = _Samples.front();
    CRGBA endValue = _Samples.back();
    stream.serial(startValue, endValue);
    // Only the two ends are streamed; the samples between are rebuilt from them.
    if (stream.isReading())
        setValues(startValue, endValue);
}

template class CPSValueBlendFunc<float>;
template class CPSValueBlendFunc<sint32>;
template class CPSValueBlendFunc<uint32>;
template class CPSValueBlendFunc<CRGBA>;
template class CPSValueBlendSampleFunc<CRGBA, 64>;

} // namespace KV3D
