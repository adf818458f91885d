#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace KVTEST
{

/// The shortest wall-clock time of `runs` calls, in seconds.
double bestSeconds(const std::function<void()> &work, int runs = 3);

/// Whether `bestSecondsInTurns` calls each work untimed before each timed call.
enum class EWarmUp
{
    /// The timed call then finds the processor's caches and the heap as the work itself leaves them, rather than as
    /// the work before it did: for work done in this process.
    EachRun,
    /// For a whole program, whose first run is like the others: the page cache holds it and its inputs already.
    None,
};

/// The shortest wall-clock time of each of `works`, in seconds, over `runs` rounds that time every work once in turn,
/// so that a moment's load on the machine, its clock or its neighbours fall on all of them alike rather than on one.
std::vector<double> bestSecondsInTurns(const std::vector<std::function<void()>> &works, int runs,
                                       EWarmUp warmUp = EWarmUp::EachRun);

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
