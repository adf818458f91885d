#pragma once

#include <string_view>

namespace KVMISC
{

/// On a terminal, rewrites the console's current line with the label and a bar that is `progress`, 0 to 1, full.
/// Elsewhere, such as a log file, prints a whole line only when a step starts and at each quarter of it.
void printProgressBar(std::string_view label, float progress);

} // namespace KVMISC
