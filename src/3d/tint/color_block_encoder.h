#pragma once

#include "wyx/misc/bitmap/dxtc_block.h"

namespace KV3D
{

/// Fits a four-colour block to the pixels, along their main axis. It runs while textures load, so it prefers speed to
/// the best fit. Alpha is ignored.
KVMISC::CDxtcColorBlock encodeColorBlock(const KVMISC::TBlockColors &colors);

} // namespace KV3D
