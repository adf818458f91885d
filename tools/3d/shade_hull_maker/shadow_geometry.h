#pragma once

#include "wyx/3d/mrm/progressive_geom.h"

/// Gives a skinned geometry, which must have a LOD, the shadow skin of the LOD nearest to a number of faces: that share
/// of the finest LOD's, but no more than `maxFaces`.
void computeShadowGeometry(KV3D::CProgressiveGeom &geometry, float faceRatio, sint32 maxFaces);
