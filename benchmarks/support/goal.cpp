/*
 * Provides the timing loops and the printed lines that the benchmarks share. Times come from the
 * steady clock, which changes of the system time don't disturb, and only the shortest run counts,
 * since outside load can only lengthen a run.
 */
#include "goal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace KVTEST
{
namespace
{

// Padding to six characters keeps "met" and "MISSED" in one column.
void report(const std::string &what, double figure, const char *bound, double limit, bool met)
{
    std::printf("goal %-6s %s: %.4g (%s %.4g)\n", met ? "met" : "MISSED", what.c_str(), figure, bound, limit);
}

} // namespace

double bestSeconds(const std::function<void()> &work, int runs)
{
    // Any real time replaces infinity; with no runs, infinity is what the caller gets.
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::vector<double> bestSecondsInTurns(const std::vector<std::function<void()>> &works, int runs, EWarmUp warmUp)
{
    std::vector<double> best(works.size(), std::numeric_limits<double>::infinity());
    for (int run = 0; run < runs; ++run)
    {
        for (std::size_t index = 0; index < works.size(); ++index)
        {
            // The untimed call comes right before the timed one, so no other work runs between
            // them.
            if (warmUp == EWarmUp::EachRun)
                works[index]();
            const auto start = std::chrono::steady_clock::now();
            works[index]();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best[index] = std::min(best[index], seconds);
        }
    }
    return best;
}

void reportAtMost(const std::string &what, double figure, double limit)
{
    // A figure that is not a number fails this comparison, and the one below, so it prints as
    // missed.
    report(what, figure, "at most", limit, figure <= limit);
}

void reportAtLeast(const std::string &what, double figure, double limit)
{
    report(what, figure, "at least", limit, figure >= limit);
}

void reportFigure(const std::string &what, double figure)
{
    std::printf("figure      %s: %.4g\n", what.c_str(), figure);
}

} // namespace KVTEST
