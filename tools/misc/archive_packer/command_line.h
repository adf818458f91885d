#pragma once

#include <string>
#include <vector>

namespace KVTOOLS
{

/// Returns the exit status.
int runArchivePacker(const std::vector<std::string> &arguments);

} // namespace KVTOOLS
