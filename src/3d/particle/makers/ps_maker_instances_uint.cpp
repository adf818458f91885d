// Every maker template for one value type, compiled once here.

#include "wyx/3d/particle/makers/ps_attrib_maker.h"

namespace KV3D
{

template class CPSAttribMaker<uint32>;

} // namespace KV3D
