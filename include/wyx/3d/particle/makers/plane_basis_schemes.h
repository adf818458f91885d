#pragma once

// The plane-basis schemes that particle systems store by class name, and their registration.

#include "wyx/3d/particle/makers/functor_makers.h"
#include "wyx/3d/particle/makers/plane_basis_follow_speed.h"
#include "wyx/3d/particle/makers/plane_basis_functors.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_bin_op.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_memory.h"

namespace KV3D
{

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
