#pragma once

#include "wyx/misc/runtime/h_timer_stats.h"

#include <atomic>
#include <thread>

namespace KVMISC
{

/// What the hierarchical timers have measured. All but `Thread` belongs to the benchmark's thread.
struct CBenchState
{
    /// Never destroyed, so that the destructors of static objects may be timed.
    static CBenchState &get()
    {
        static CBenchState *const state = new CBenchState;
        return *state;
    }

    /// Returns to the root. The scopes that are open belong to the old session and will not be measured.
    void dropOpenSections()
    {
        CurrNode = &RootNode;
        ++Session;
    }

    std::atomic<std::thread::id> Thread;
    uint32 Session = 0;
    bool BenchStartedOnce = false;
    bool KeepMeasures = false;

    CPathNode RootNode;
    CPathNode *CurrNode = &RootNode;

    /// Milliseconds in a tick.
    double TickPeriod = 0;
    /// The cost of reading the clock, in ticks.
    uint64 ClockOverhead = 0;
    /// The cost of entering and leaving a section, as far as the section cannot measure it itself.
    uint64 PairOverhead = 0;
};

} // namespace KVMISC
