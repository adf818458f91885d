// Every maker template for one value type, compiled once here.

#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_bin_op_inline.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_memory_inline.h"

namespace KV3D
{

template class CPSAttribMaker<float>;
template class CPSAttribMakerMemoryBase<float>;
template class CPSAttribMakerMemory<float>;
template class CPSAttribMakerBinOp<float>;

} // namespace KV3D
