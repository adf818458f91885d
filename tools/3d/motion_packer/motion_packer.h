#pragma once

#include <string>
#include <vector>

namespace KV3D
{

/// Optimises the out-of-date animations of one directory into another. Returns the exit status.
int runMotionPacker(const std::vector<std::string> &arguments);

} // namespace KV3D
