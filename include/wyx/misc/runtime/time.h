#pragma once

#include "wyx/misc/types.h"

#include <string>

namespace KVMISC
{

struct CTimerProbeResult
{
    bool HighPrecisionAvailable = true;
    /// The counter is not consistent from one processor to another.
    bool RequiresSingleCore = false;
    /// Ticks per second.
    sint64 Resolution = 0;
};

class CTime
{
public:
    /// Milliseconds from an arbitrary origin. Never steps back.
    static sint64 getLocalTime();

    /// The high-resolution counter, in ticks from an arbitrary origin.
    static uint64 getPerformanceTime();
    static double ticksToSeconds(uint64 ticks);

    static sint64 getSecondsSince1970();

    /// 90 gives "1 minutes 30 seconds ", with the final blank. The sign is dropped.
    static std::string formatDuration(sint32 seconds);

    /// The start of 1970 in units of 100 ns since the start of 1601.
    static constexpr uint64 getEpochFileTime() { return 116'444'736'000'000'000; }

    /// Reads the counter on each processor in turn and logs how it behaves. Moves the calling thread meanwhile.
    static void probeTimerInfo(CTimerProbeResult &result);
};

} // namespace KVMISC
