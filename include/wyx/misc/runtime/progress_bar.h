#pragma once

#include <string_view>

namespace KVMISC
{

/// Rewrites the console's current line with the label and a bar that is `progress`, 0 to 1, full.
void printProgressBar(std::string_view label, float progress);

} // namespace KVMISC
