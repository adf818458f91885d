#pragma once

#include "wyx/misc/runtime/h_timer.h"
#include "wyx/platform/clock.h"

#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace KVMISC
{

/// A stop-watch on the high-resolution counter.
class CSimpleClock
{
public:
    void start() { _StartTick = KVPLATFORM::readTicks(); }
    void stop() { _NumTicks = KVPLATFORM::readTicks() - _StartTick; }

    /// May be 0, for an interval shorter than the counter's step.
    uint64 getNumTicks() const { return _NumTicks; }

private:
    uint64 _StartTick = 0;
    uint64 _NumTicks = 0;
};

/// The figures of one timer for one chain of sections that leads to it. Times are in ticks.
struct CPathNode
{
    static constexpr uint64 NeverMeasured = std::numeric_limits<uint64>::max();

    CPathNode() = default;
    CPathNode(CPathNode &&) = default;
    CPathNode &operator=(CPathNode &&) = default;
    /// Takes the nodes below apart one at a time: a deep recursion makes a tree as deep.
    ~CPathNode();

    /// The timers' names from the root down: "root::a::b".
    std::string pathText() const;
    void displayPath(CLog &log) const;

    /// This node and all below it.
    uint32 countNodes() const;

    CPathNode *Parent = nullptr;
    std::vector<std::unique_ptr<CPathNode>> Sons;
    CHTimer *Owner = nullptr;

    uint64 TotalTime = 0;
    uint64 SonsTotalTime = 0;
    /// SonsTotalTime at the end of the last visit, which is the part that TotalTime covers.
    uint64 LastSonsTotalTime = 0;
    uint64 MinTime = NeverMeasured;
    uint64 MaxTime = 0;
    uint64 NumVisits = 0;
    /// In milliseconds, and only when the benchmark keeps them.
    std::vector<double> Measures;

    uint64 SessionTime = 0;
    /// SessionTime of the benchmark that lasted longest.
    uint64 SessionMax = 0;

    /// What timing the sons has cost during the current visit.
    uint64 SonsPreamble = 0;
    CSimpleClock Clock;
};

/// The figures of one or more nodes together, in milliseconds.
struct CHTimer::CTimeStats
{
    /// `tickPeriod` is the length of a tick in milliseconds.
    void fill(std::span<const CPathNode *const> nodes, double tickPeriod);
    void fill(const CPathNode &node, double tickPeriod);

    /// The columns of a table. Percentages are those of `referenceTotal`.
    std::string rowText(bool extended, double referenceTotal, bool withDeviation) const;

    /// One line for each figure.
    void displayLines(CLog &log, bool extended, bool withDeviation) const;

    double StandardDeviation = 0;
    double TotalTime = 0;
    double TotalTimeWithoutSons = 0;
    double MeanTime = 0;
    uint64 NumVisits = 0;
    double MinTime = 0;
    double MaxTime = 0;
    double SessionMaxTime = 0;
};

/// Puts the larger figure first, but the smaller for MinTime. The key must not be NoSort.
struct CHTimer::CStatSorter
{
    bool operator()(const CTimeStats &first, const CTimeStats &second) const;

    TSortKey Key;
};

} // namespace KVMISC
