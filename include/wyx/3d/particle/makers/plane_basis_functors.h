#pragma once

// The value functors of the plane-basis makers: the blend and the gradient of bases, which go through the normals
// (blendPlaneBasis), and the spinner.

#include "wyx/3d/particle/makers/functors_blend.h"
#include "wyx/3d/particle/makers/functors_gradient.h"
#include "wyx/3d/particle/makers/plane_basis.h"
#include "wyx/3d/particle/makers/plane_basis_spinner.h"

namespace KV3D
{

extern template class CPSValueBlendFunc<CPlaneBasis>;
extern template class CPSValueGradientFunc<CPlaneBasis>;

} // namespace KV3D
