// The float makers, and every functor-driven float maker compiled once here.

#include "wyx/3d/particle/makers/makers_float.h"

#include "register_makers.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_template_inline.h"

namespace KV3D
{

CPSFloatBlender::CPSFloatBlender(float startValue, float endValue, float cycleCount) : CPSRegisteredMaker(cycleCount)
{
    // The two ends of the range go to the functor; the base gets only the cycle count.
    _Functor.setValues(startValue, endValue);
}

// The float instances of CPSAttribMakerMemory and CPSAttribMakerBinOp are compiled in
// ps_maker_instances_float.cpp, so the list below names functor-driven templates only.
void registerFloatAttribMakers()
{
    registerMakerClasses<CPSFloatBlender, CPSFloatGradient, CPSFloatMemory, CPSFloatBinOp, CPSFloatCurve>();
}

template class CPSAttribMakerT<float, CPSValueBlendFunc<float>>;
template class CPSAttribMakerT<float, CPSValueGradientFunc<float>>;
template class CPSAttribMakerT<float, CPSFloatCurveFunctor>;

} // namespace KV3D
