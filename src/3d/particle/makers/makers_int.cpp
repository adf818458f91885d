// The integer makers, and every functor-driven integer maker compiled once here.

#include "wyx/3d/particle/makers/makers_int.h"

#include "register_makers.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_template_inline.h"

namespace KV3D
{

namespace
{

// One table for each integer type, since a gradient takes a pointer to keys of its own value type.
template <class T>
constexpr T DefaultGradientKeys[] = {0, 10};
// Equal to the distance between the two keys, so that dividing the range into this many stages
// gives whole steps: (10 - 0) / 10 = 1.
constexpr uint32 DefaultGradientStages = 10;

} // namespace

CPSIntBlender::CPSIntBlender(sint32 startValue, sint32 endValue, float cycleCount) : CPSRegisteredMaker(cycleCount)
{
    _Functor.setValues(startValue, endValue);
}

CPSUIntBlender::CPSUIntBlender(uint32 startValue, uint32 endValue, float cycleCount) : CPSRegisteredMaker(cycleCount)
{
    _Functor.setValues(startValue, endValue);
}

// Delegates to the constructor that takes keys, so a default gradient has values from the start.
// The 2 has to match the length of the table, as the pointer does not carry it.
CPSIntGradient::CPSIntGradient() : CPSIntGradient(DefaultGradientKeys<sint32>, 2, DefaultGradientStages) {}

CPSUIntGradient::CPSUIntGradient() : CPSUIntGradient(DefaultGradientKeys<uint32>, 2, DefaultGradientStages) {}

void registerIntAttribMakers()
{
    registerMakerClasses<CPSIntBlender, CPSIntMemory, CPSIntBinOp, CPSIntGradient, CPSUIntBlender, CPSUIntMemory,
                         CPSUIntBinOp, CPSUIntGradient>();
}

template class CPSAttribMakerT<sint32, CPSValueBlendFunc<sint32>>;
template class CPSAttribMakerT<sint32, CPSValueGradientFunc<sint32>>;
template class CPSAttribMakerT<uint32, CPSValueBlendFunc<uint32>>;
template class CPSAttribMakerT<uint32, CPSValueGradientFunc<uint32>>;

} // namespace KV3D
