#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/triangle.h"

// The geometry of CCubeGrid: a cube of side 1 around the origin, whose faces are +Z, -Z, -X, +X, -Y and +Y.
namespace KV3D::CUBE
{

inline constexpr uint32 FaceCount = 6;

/// Turns the face so that it lies along x and y.
CMatrix getFaceBasis(uint32 face);

/// The face that is seen in that direction; on an edge the last of those that meet there. -1 when it is no number.
sint32 findFace(const CVector &direction);

/// Where the line from the origin through `point` meets the plane of the face; the origin when it never does.
CVector projectOnFace(uint32 face, const CVector &point);

/// The box around the part of the face that the triangle hides from the origin. False when it hides none.
bool projectOnFace(uint32 face, const KVMISC::CTriangle &triangle, CVector &min, CVector &max);

} // namespace KV3D::CUBE
