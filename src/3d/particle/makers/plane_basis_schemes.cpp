/*
 * Compiles the functor-driven plane basis makers, gives the blender and the gradient their default
 * keys, and registers the plane basis makers so that the class registry can build them by name.
 */
#include "wyx/3d/particle/makers/plane_basis_schemes.h"

#include "register_makers.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_template_inline.h"

namespace KV3D
{

template class CPSAttribMakerT<CPlaneBasis, CPSValueBlendFunc<CPlaneBasis>>;
template class CPSAttribMakerT<CPlaneBasis, CPSValueGradientFunc<CPlaneBasis>>;
template class CPSAttribMakerT<CPlaneBasis, CSpinnerFunctor>;

CPSPlaneBasisBlender::CPSPlaneBasisBlender() : CPSPlaneBasisBlender(CPlaneBasis(CVector::I), CPlaneBasis(CVector::J)) {}

CPSPlaneBasisBlender::CPSPlaneBasisBlender(const CPlaneBasis &startBasis, const CPlaneBasis &endBasis, float cycleCount)
    : CPSRegisteredMaker(cycleCount)
{
    _Functor.setValues(startBasis, endBasis);
}

CPSPlaneBasisGradient::CPSPlaneBasisGradient() : CPSRegisteredMaker(1.f)
{
    const CPlaneBasis keys[] = {CPlaneBasis(CVector::I), CPlaneBasis(CVector::J)};
    // The 2 is the number of keys and has to match the array; 16 is the number of stages.
    _Functor.setValues(keys, 2, 16);
}

void registerPlaneBasisSchemes()
{
    registerMakerClasses<CPSPlaneBasisBlender, CPSPlaneBasisGradient, CPSPlaneBasisMemory, CPSPlaneBasisBinOp,
                         CPSPlaneBasisFollowSpeed, CPSBasisSpinner>();
}

} // namespace KV3D
