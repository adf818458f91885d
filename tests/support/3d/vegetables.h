#pragma once

#include "wyx/3d/vegetation/vegetable_shape.h"

namespace KVTEST
{

/// One upright triangle, (-0.5, 0, 0) (0.5, 0, 0) (0.5, 0, 2), whose normals point to -y. All its flags are off.
KV3D::CVegetableShapeBuild grassBlade();

} // namespace KVTEST
