#pragma once

// The plane-basis schemes that particle systems store by class name, and their registration.

#include "wyx/3d/particle/makers/functor_makers.h"
#include "wyx/3d/particle/makers/plane_basis_follow_speed.h"
#include "wyx/3d/particle/makers/plane_basis_functors.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_bin_op.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_memory.h"

namespace KV3D
{

extern template class CPSAttribMakerT<CPlaneBasis, CPSValueBlendFunc<CPlaneBasis>>;
extern template class CPSAttribMakerT<CPlaneBasis, CPSValueGradientFunc<CPlaneBasis>>;
extern template class CPSAttribMakerT<CPlaneBasis, CSpinnerFunctor>;

/// Blends two bases through their normals (blendPlaneBasis) by its input. Its bounds are the bases it gives at 0
/// and at 1, which are rebuilt from the normals and so need not be the bases it was given.
class CPSPlaneBasisBlender final : public CPSRegisteredMaker<CPSPlaneBasisBlender, CPSValueBlender<CPlaneBasis>>
{
public:
    static constexpr const char *ClassName = "CPSPlaneBasisBlender";

    /// From the basis across x to the basis across y.
    CPSPlaneBasisBlender();
    CPSPlaneBasisBlender(const CPlaneBasis &startBasis, const CPlaneBasis &endBasis, float cycleCount = 1);
};

/// Steps through blends of key bases by its input. Its bounds are taken over every key but the last.
class CPSPlaneBasisGradient final : public CPSRegisteredMaker<CPSPlaneBasisGradient, CPSValueGradient<CPlaneBasis>>
{
public:
    static constexpr const char *ClassName = "CPSPlaneBasisGradient";

    /// The keys across x and across y, with 16 stages between them.
    CPSPlaneBasisGradient();
    CPSPlaneBasisGradient(const CPlaneBasis *valueTab, uint32 numValues, uint32 nbStages, float cycleCount = 1)
        : CPSRegisteredMaker(valueTab, numValues, nbStages, cycleCount)
    {
    }
};

/// Turns a basis about an axis by its input, once as the input goes from 0 to 1 (see CSpinnerFunctor). A new one
/// turns about z but has no sample, and gives the null basis until it has a count.
class CPSBasisSpinner final : public CPSRegisteredMaker<CPSBasisSpinner, CPSAttribMakerT<CPlaneBasis, CSpinnerFunctor>>
{
public:
    static constexpr const char *ClassName = "CPSBasisSpinner";

    CPSBasisSpinner() : CPSRegisteredMaker(1.f) {}
};

/// Fixes each particle's basis at its birth, from its scheme. A new one has no scheme, and gives the basis across z
/// to particles born without one.
class CPSPlaneBasisMemory final : public CPSRegisteredMaker<CPSPlaneBasisMemory, CPSAttribMakerMemory<CPlaneBasis>>
{
public:
    static constexpr const char *ClassName = "CPSPlaneBasisMemory";

    CPSPlaneBasisMemory() { _DefaultValue = CPlaneBasis(CVector::K); }
};

/// Combines two plane-basis schemes. Only modulate combines bases, reading the second in the frame of the first:
/// add and subtract report and give the null basis. A new one selects its first argument and has none.
class CPSPlaneBasisBinOp final : public CPSRegisteredMaker<CPSPlaneBasisBinOp, CPSAttribMakerBinOp<CPlaneBasis>>
{
public:
    static constexpr const char *ClassName = "CPSPlaneBasisBinOp";
};

/// Enters the plane-basis schemes in the class registry. Once, at start-up: a second call throws ERegisteredClass.
void registerPlaneBasisSchemes();

} // namespace KV3D
