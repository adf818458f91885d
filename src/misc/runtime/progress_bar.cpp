/*
 * Shows progress as a bar redrawn in place on a terminal, and otherwise as separate lines, at most
 * one per quarter gained.
 */
#include "wyx/misc/runtime/progress_bar.h"

#include "wyx/platform/console.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

namespace KVMISC
{

namespace
{

constexpr int Quarters = 4;

void drawBar(std::string_view label, float progress)
{
    constexpr int BarLength = 20;
    // Scaling by 21 and capping at 20 lets the bar fill up slightly before the end: 0.5 gives 10
    // dots, and 0.96 already gives 20.
    const int dots = progress > 0 ? static_cast<int>(std::min<float>(progress * (BarLength + 1), BarLength)) : 0;

    std::string line = '\r' + std::string(label) + ": [";
    line.append(dots, '.').append(BarLength - dots, ' ').push_back(']');
    // Padding to 79 columns wipes what a longer earlier line left behind.
    std::printf("%-79s\r", line.c_str());
    std::fflush(stdout);
}

/// A log read later gains nothing from hundreds of updates that a terminal would have drawn over each other.
void printStepLine(std::string_view label, float progress)
{
    static std::mutex guard;
    static std::string lastLabel;
    static int lastQuarter = -1;

    const std::lock_guard lock(guard);
    const int quarter = std::clamp(static_cast<int>(progress * Quarters), 0, Quarters);
    // Prints for a new label or a higher quarter: after 0.5 printed 50%, 0.6 is still quarter 2
    // and stays silent.
    if (label == lastLabel && quarter <= lastQuarter)
        return;
    lastLabel = label;
    lastQuarter = quarter;
    std::printf("%s: %d%%\n", lastLabel.c_str(), quarter * 100 / Quarters);
    std::fflush(stdout);
}

} // namespace

void printProgressBar(std::string_view label, float progress)
{
    if (KVPLATFORM::isTerminal())
        drawBar(label, progress);
    else
        printStepLine(label, progress);
}

} // namespace KVMISC
