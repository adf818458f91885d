#pragma once

#include "relief.h"

namespace KV3D
{

/// Writes each ".ig" file of the input directory, lifted by the relief, into the output directory; an empty group gives
/// no file. False when a directory or a group could not be used; the other groups are still written.
bool liftGroups(const SHeightfitConfig &settings, const CRelief &relief);

} // namespace KV3D
