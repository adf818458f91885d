#include "wyx/misc/runtime/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace KVMISC
{

void printProgressBar(std::string_view label, float progress)
{
    constexpr int BarLength = 20;
    const int dots = progress > 0 ? static_cast<int>(std::min<float>(progress * (BarLength + 1), BarLength)) : 0;

    std::string line = '\r' + std::string(label) + ": [";
    line.append(dots, '.').append(BarLength - dots, ' ').push_back(']');
    std::printf("%-79s\r", line.c_str());
    std::fflush(stdout);
}

} // namespace KVMISC
