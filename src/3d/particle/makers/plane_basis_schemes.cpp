#include "wyx/3d/particle/makers/plane_basis_schemes.h"

#include "wyx/3d/particle/makers/ps_attrib_maker_template_inline.h"
#include "wyx/misc/stream/class_registry.h"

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
    _Functor.setValues(keys, 2, 16);
}

void registerPlaneBasisSchemes()
{
    using KVMISC::CClassRegistry;
    CClassRegistry::registerClass<CPSPlaneBasisBlender>(CPSPlaneBasisBlender::ClassName);
    CClassRegistry::registerClass<CPSPlaneBasisGradient>(CPSPlaneBasisGradient::ClassName);
    CClassRegistry::registerClass<CPSPlaneBasisMemory>(CPSPlaneBasisMemory::ClassName);
    CClassRegistry::registerClass<CPSPlaneBasisBinOp>(CPSPlaneBasisBinOp::ClassName);
    CClassRegistry::registerClass<CPSPlaneBasisFollowSpeed>("CPSPlaneBasisFollowSpeed");
    CClassRegistry::registerClass<CPSBasisSpinner>(CPSBasisSpinner::ClassName);
}

} // namespace KV3D
