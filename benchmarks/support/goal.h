#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>

namespace KVTEST
{

/// The shortest wall-clock time of `runs` calls, in seconds.
double bestSeconds(const std::function<void()> &work, int runs = 3);

/// How often `work` calls `operator new`, on any thread.
std::size_t allocationsOf(const std::function<void()> &work);

/// Prints one "goal" line: the figure, its limit, and whether it is met. scripts/bench collects these lines.
void reportAtMost(const std::string &what, double figure, double limit);
void reportAtLeast(const std::string &what, double figure, double limit);

/// Prints a figure that has no limit.
void reportFigure(const std::string &what, double figure);

} // namespace KVTEST

/// Defines a benchmark that runs once, takes its own measurements and reports them against their goals.
#define WYX_GOAL(name)                                                                                                 \
    static void measure##name();                                                                                       \
    static void name(benchmark::State &state)                                                                          \
    {                                                                                                                  \
        for (auto _ : state)                                                                                           \
            measure##name();                                                                                           \
    }                                                                                                                  \
    BENCHMARK(name)->Iterations(1)->Unit(benchmark::kMillisecond);                                                     \
    static void measure##name()
