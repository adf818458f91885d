#pragma once

#include "wyx/misc/types.h"
#include "wyx/platform/module.h"

#include <atomic>

/// Times the rest of the enclosing block: `KV_TIMED_SCOPE("KV3D_Landscape_Clip");`. Each use is a timer of its own.
/// Functions that share one timer define `constinit CHTimer` in their file and open a CHTimerScope on it.
#define KV_TIMED_SCOPE(name) KV_TIMED_SCOPE_AT(name, __LINE__)
#define KV_TIMED_SCOPE_AT(name, line) KV_TIMED_SCOPE_NUMBERED(name, line)
#define KV_TIMED_SCOPE_NUMBERED(name, number)                                                                          \
    static constinit ::KVMISC::CHTimer timer##number(name);                                                            \
    const ::KVMISC::CHTimerScope timerScope##number(timer##number)

namespace KVMISC
{

class CLog;
struct CPathNode;

/// A profiler for named sections of code. Between startBench and endBench each section that the benchmark's thread
/// enters is measured, once for each chain of sections that leads to it; at other times it costs one test.
///
/// Timers are static objects. They are told apart by identity, so two may bear the same name. A timer leaves the tree,
/// with the figures of every path through it, when the library that defines it is unloaded; its sons take its place.
class CHTimer
{
public:
    enum TSortKey
    {
        NoSort,
        TotalTime,
        TotalTimeWithoutSons,
        MeanTime,
        NumVisits,
        MaxTime,
        MinTime,
        MaxSession
    };

    // Defined in h_timer_stats.h.
    struct CTimeStats;
    struct CStatSorter;

    /// The name is borrowed from `module`, the library or program that defines the timer.
    constexpr explicit CHTimer(const char *name, bool isRoot = false,
                               KVPLATFORM::TModule module = KVPLATFORM_THIS_MODULE)
        : _Name(name), _IsRoot(isRoot), _Module(module)
    {
    }
    CHTimer(const CHTimer &) = delete;
    CHTimer &operator=(const CHTimer &) = delete;

    const char *getName() const { return _Name; }

    /// Entry and exit of the section, for the benchmark's thread while it runs. CHTimerScope sees to that.
    void doBefore();
    void doAfter(bool reportLoop = false);

    /// `keepMeasures` stores every measure, for the standard deviation. Without `reset` the figures add up.
    static void startBench(bool keepMeasures = false, bool quickFrequency = false, bool reset = true);

    /// Sections that are still open are dropped with a warning.
    static void endBench();

    /// Discards all figures.
    static void clear();

    // Reports, for the benchmark's thread or once it has ended. Times are in milliseconds.

    /// One record for each timer.
    static void displayCumulated(CLog &log, TSortKey key = TotalTime, bool inLine = true, bool extended = true);

    /// One record for each execution path.
    static void displayByExecutionPath(CLog &log, TSortKey key = TotalTime, bool inLine = true, bool alignPaths = true,
                                       bool extended = true);

    /// One line for each timer, indented under the timer in which it first ran.
    static void displayHierarchical(CLog &log, bool extended = true, uint32 labelWidth = 32, uint32 indentation = 2);

    /// One indented line for each execution path.
    static void displayHierarchicalByExecutionPath(CLog &log, bool extended = true, uint32 labelWidth = 32,
                                                   uint32 indentation = 2);
    static void displayHierarchicalByExecutionPathSorted(CLog &log, TSortKey key = TotalTime, bool extended = true,
                                                         uint32 labelWidth = 32, uint32 indentation = 2);

    /// The same down to `maxDepth` levels, the root being the first.
    static void displaySummary(CLog &log, TSortKey key, bool extended, uint32 labelWidth, uint32 indentation,
                               uint32 maxDepth);

private:
    friend class CHTimerScope;
    friend class CTimerReport;

    /// False on every thread but the benchmark's.
    bool openScope(uint32 &session);
    void closeScope(uint32 session);

    void enterNode();
    void adopt(CHTimer &son);
    void leaveTree();
    static void leaveTreeOf(void *timer);

    static void estimateOverheads();
    static void openRoot(bool keepMeasures);

    static std::atomic<bool> _Benching;
    static CHTimer _RootTimer;

    const char *_Name;
    bool _IsRoot;
    /// Set once the timer will leave the tree as its module goes.
    bool _WatchesUnload = false;
    KVPLATFORM::TModule _Module;

    // The tree is linked through the timers, so that a static timer needs no start-up code and no guard.
    CHTimer *_Parent = nullptr;
    CHTimer *_FirstSon = nullptr;
    CHTimer *_NextBrother = nullptr;
};

/// Measures from construction to destruction, provided that one benchmark spans both.
class [[nodiscard]] CHTimerScope
{
public:
    explicit CHTimerScope(CHTimer &timer)
    {
        if (CHTimer::_Benching.load(std::memory_order_relaxed) && timer.openScope(_Session)) [[unlikely]]
            _Entered = &timer;
    }

    CHTimerScope(const CHTimerScope &) = delete;
    CHTimerScope &operator=(const CHTimerScope &) = delete;

    ~CHTimerScope()
    {
        if (_Entered) [[unlikely]]
            _Entered->closeScope(_Session);
    }

private:
    CHTimer *_Entered = nullptr;
    uint32 _Session = 0;
};

} // namespace KVMISC
