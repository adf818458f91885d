#pragma once

// The plane-basis schemes that particle systems store by class name, and their registration.

#include "wyx/3d/particle/makers/plane_basis_follow_speed.h"
#include "wyx/3d/particle/makers/plane_basis_functors.h"

namespace KV3D
{

/// Enters the plane-basis schemes in the class registry. Once, at start-up: a second call throws ERegisteredClass.
void registerPlaneBasisSchemes();

} // namespace KV3D
