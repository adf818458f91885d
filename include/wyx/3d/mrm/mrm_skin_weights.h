#pragma once

#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/mrm/mrm_settings.h"

namespace KV3D
{

/// The positive weights, largest first and scaled to add up to 1. The other slots hold matrix 0.
CMesh::CSkinWeight renormalizeSkinWeight(const CMesh::CSkinWeight &skin);

/// The skin of a vertex that lies at `t` between `kept` (0) and `removed` (1).
CMesh::CSkinWeight collapseSkinWeight(const CMesh::CSkinWeight &kept, const CMesh::CSkinWeight &removed, float t,
                                      CMRMSettings::TSkinReductionMode mode);

/// The slots that move the vertex: the first, whatever its weight, and those up to the first without weight.
uint32 countSkinSlots(const CMesh::CSkinWeight &skin);

} // namespace KV3D
