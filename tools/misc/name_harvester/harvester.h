#pragma once

#include <string>
#include <vector>

namespace KVTOOLS
{

/// Returns the exit status.
int runHarvester(const std::vector<std::string> &arguments);

} // namespace KVTOOLS
