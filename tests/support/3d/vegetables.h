#pragma once

#include "wyx/3d/vegetation/vegetable_shape.h"

namespace KV3D
{
class CLandscape;
}

namespace KVTEST
{

/// One upright triangle, (-0.5, 0, 0) (0.5, 0, 0) (0.5, 0, 2), whose normals point to -y. All its flags are off.
KV3D::CVegetableShapeBuild grassBlade();

class CTempDir;

/// Grass blades on every tile of the landscape's first tile set, `density` a square metre and drawn green. Their files
/// go in `dir`. The vegetation still has to be enabled.
void sowGrass(KV3D::CLandscape &landscape, const CTempDir &dir, float density);

} // namespace KVTEST
