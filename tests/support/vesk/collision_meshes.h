#pragma once

#include "support/bytes.h"
#include "wyx/misc/math/vector.h"

namespace KVTEST
{

/// The ".cmb" file of a building 8 m by 4 m whose south-west corner is at `corner`. Its west half is a floor of
/// material 3, and its east half one of material 5 that rises by 1 m toward the east. The whole west side is a door.
Bytes roomMeshFile(const KVMISC::CVector &corner);

} // namespace KVTEST
