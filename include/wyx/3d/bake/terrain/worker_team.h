#pragma once

#include "wyx/misc/types.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <future>

namespace KV3D
{

/// Shares independent jobs among a fixed number of threads, of which the caller is one. Only the caller uses a team,
/// and progress is reported on its thread alone.
class CWorkerTeam
{
public:
    static constexpr uint32 MaxWorkers = 10;

    using TProgress = std::function<void(const char *step, float fraction)>;
    using TJob = std::function<void(size_t index)>;

    /// 0 asks for as many workers as the process has processors.
    CWorkerTeam(uint32 workerCount, TProgress progress);

    uint32 getWorkerCount() const { return _WorkerCount; }

    void report(const char *step, float fraction) const { _Progress(step, fraction); }
    void report(const char *step, size_t done, size_t total) const;

    /// Calls `job` once for each index, in no particular order, and returns when all are done. An exception stops
    /// the hand-out and is passed on.
    void run(const char *step, size_t jobCount, const TJob &job) const;

    /// Spares one worker for a long task that cannot be shared, while the others go on with `run`. What the task uses
    /// must outlive the team.
    void startAside(std::function<void()> task);
    /// Waits for that task and passes its exception on.
    void finishAside();

private:
    void waitWhileAside(const std::atomic<size_t> &nextJob, size_t jobCount) const;

    uint32 _WorkerCount;
    TProgress _Progress;
    std::future<void> _Aside;
};

} // namespace KV3D
