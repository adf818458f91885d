#pragma once

#include "prop_illuminator_lib.h"

namespace KV3D
{

/// Lays a grid over each surface of the group's interiors, and finds where its corners lie in the world. The setup must
/// have collision data; `lighter` only hears of the progress.
CIGSurfaceLightBuild sampleSurfaces(CInstanceLighter &lighter, const CPropIlluminatorLib::CSurfaceLightSetup &setup,
                                    uint32 overSampling);

} // namespace KV3D
