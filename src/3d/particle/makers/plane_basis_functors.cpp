/*
 * Instantiates the blend and gradient value functors for plane bases.
 */
#include "wyx/3d/particle/makers/plane_basis_functors.h"

namespace KV3D
{

template class CPSValueBlendFunc<CPlaneBasis>;
template class CPSValueGradientFunc<CPlaneBasis>;

} // namespace KV3D
