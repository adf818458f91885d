/*
 * Reads the platform's tick counter, converts it to milliseconds or seconds, and checks how evenly
 * it advances when the calling thread moves between processors. The probe pins the thread to one
 * processor after another, sorts the differences between neighbouring readings into four groups
 * and turns the counts into a result and log warnings. Calendar time comes from the system clock
 * instead, so it shares no origin with the tick values.
 */
#include "wyx/misc/runtime/time.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/thread.h"
#include "wyx/platform/clock.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace KVMISC
{

using KVPLATFORM::TicksPerSecond;

namespace
{

/// How successive readings of the counter relate to each other.
struct CTimerSteps
{
    void count(sint64 step)
    {
        // A twentieth of a second: a larger forward step between two readings counts as a jump.
        constexpr sint64 LongestRegularStep = TicksPerSecond / 20;
        if (step == 0)
            ++Identical;
        else if (step < 0)
            ++Backwards;
        else if (step > LongestRegularStep)
            ++Skipping;
        else
            ++Regular;
    }

    int Identical = 0;
    int Backwards = 0;
    int Regular = 0;
    int Skipping = 0;
};

CTimerSteps sampleEveryProcessor(IThread &thread)
{
    constexpr int NumPasses = 32;
    const uint64 processMask = IProcess::getCurrentProcess()->getCPUMask();
    const uint64 ownMask = thread.getCPUMask();

    CTimerSteps steps;
    // `previous` is carried over from processor to processor, so a step compares the counters of
    // two processors and not just one with itself.
    uint64 previous = CTime::getPerformanceTime();
    for (int pass = 0; pass < NumPasses; ++pass)
    {
        // The loop ends when the shift pushes the bit out of the 64-bit mask and leaves 0.
        for (uint64 processor = 1; processor != 0; processor <<= 1)
        {
            if (!(processMask & processor))
                continue;
            // A refused mask ends this pass only; the next pass starts again from the first
            // processor.
            if (!thread.setCPUMask(processor))
                break;
            std::this_thread::yield();

            const uint64 sample = CTime::getPerformanceTime();
            // The unsigned difference wraps when the counter went back, and the cast turns it into
            // a negative step.
            steps.count(static_cast<sint64>(sample - previous));
            previous = sample;
        }
    }
    // Without this the caller would stay pinned to the last processor sampled.
    thread.setCPUMask(ownMask);
    return steps;
}

} // namespace

sint64 CTime::getLocalTime()
{
    return static_cast<sint64>(getPerformanceTime() / (TicksPerSecond / 1000));
}

uint64 CTime::getPerformanceTime()
{
    return KVPLATFORM::readTicks();
}

double CTime::ticksToSeconds(uint64 ticks)
{
    return static_cast<double>(ticks) / TicksPerSecond;
}

sint64 CTime::getSecondsSince1970()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Splits the duration from the largest unit down and leaves out units that are zero: 3661 gives "1
// hours 1 minutes 1 seconds ", with the trailing space. The sign is dropped, and 0 gives "0
// seconds ". Months are 30 days and years 365, so 360 days read as "12 months ".
std::string CTime::formatDuration(sint32 seconds)
{
    static constexpr struct
    {
        sint64 Seconds;
        const char *Name;
    } Units[] = {{31536000, " years "}, {2592000, " months "}, {604800, " weeks "},
                 {86400, " days "},     {3600, " hours "},     {60, " minutes "}};

    // Widened first, because the absolute value of the lowest sint32 does not fit in a sint32.
    sint64 rest = std::abs(sint64{seconds});
    std::string text;
    for (const auto &unit : Units)
    {
        if (rest >= unit.Seconds)
            text += std::to_string(rest / unit.Seconds) + unit.Name;
        rest %= unit.Seconds;
    }
    if (rest != 0 || text.empty())
        text += std::to_string(rest) + " seconds ";
    return text;
}

void CTime::probeTimerInfo(CTimerProbeResult &result)
{
    IThread *thread = IThread::getCurrentThread();
    kvassert(thread);
    const CTimerSteps steps = thread ? sampleEveryProcessor(*thread) : CTimerSteps();

    // The counter's frequency is a constant of the platform.
    constexpr int FrequencyChanges = 0;
    result.Resolution = TicksPerSecond;
    // One backward step in all passes is enough to set this.
    result.RequiresSingleCore = steps.Backwards != 0;

    kvdebug("Timer resolution: %i Hz", static_cast<int>(result.Resolution));
    kvdebug("Time identical: %i, backwards: %i, regular: %i, skipping: %i, frequency bug: %i", steps.Identical,
            steps.Backwards, steps.Regular, steps.Skipping, FrequencyChanges);
    if (steps.Regular < steps.Identical)
        kvwarning("The system timer is of relatively low resolution, you may experience issues");
    if (result.RequiresSingleCore)
        kvwarning("The current system timer is not reliable across multiple cpu cores");
}

} // namespace KVMISC
