#include "wyx/3d/particle/makers/plane_basis_schemes.h"

#include "wyx/misc/stream/class_registry.h"

namespace KV3D
{

void registerPlaneBasisSchemes()
{
    using KVMISC::CClassRegistry;
    CClassRegistry::registerClass<CPSPlaneBasisMemory>(CPSPlaneBasisMemory::ClassName);
    CClassRegistry::registerClass<CPSPlaneBasisBinOp>(CPSPlaneBasisBinOp::ClassName);
    CClassRegistry::registerClass<CPSPlaneBasisFollowSpeed>("CPSPlaneBasisFollowSpeed");
}

} // namespace KV3D
