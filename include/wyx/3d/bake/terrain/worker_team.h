#pragma once

#include "wyx/misc/types.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace KV3D
{

/// Shares independent jobs among a fixed number of threads, of which the caller is one. The threads are started once
/// and serve every step of a run. Only the caller uses a team, and progress is reported on its thread alone.
class CWorkerTeam
{
public:
    static constexpr uint32 MaxWorkers = 10;

    using TProgress = std::function<void(const char *step, float fraction)>;
    using TJob = std::function<void(size_t index)>;

    /// 0 asks for as many workers as the process has processors.
    CWorkerTeam(uint32 workerCount, TProgress progress);
    /// How many a team that asks for so many has.
    static uint32 countWorkers(uint32 workerCount);
    CWorkerTeam(const CWorkerTeam &) = delete;
    CWorkerTeam &operator=(const CWorkerTeam &) = delete;
    /// Waits for the work in the background and aside, and drops what it threw.
    ~CWorkerTeam();

    uint32 getWorkerCount() const { return _WorkerCount; }

    void report(const char *step, float fraction) const { _Progress(step, fraction); }
    void report(const char *step, size_t done, size_t total) const;

    /// Calls `job` once for each index, in no particular order, and returns when all are done. An exception stops
    /// the hand-out and is passed on. The background jobs are finished first, and their exception passed on. A null
    /// `step` reports nothing.
    void run(const char *step, size_t jobCount, const TJob &job) const;
    /// Jobs of one step, reported under its name; a null name reports nothing.
    struct CStep
    {
        const char *Name = nullptr;
        size_t Count = 0;
        TJob Job;
        /// For jobs that read much of what their neighbours read: each worker then takes them in runs, so that a job
        /// finds in its processor's cache what the job before it left there. The runs shorten as the step's jobs run
        /// out, so that the workers still end together.
        bool InRuns = false;
    };
    /// The jobs of all the steps in one hand-out, as `run` does them: a worker takes a job of a step once every job of
    /// the steps before it has been taken, though perhaps not finished, so a job that needs what an earlier one makes
    /// waits for it itself. With a single worker the jobs run in the order of the steps.
    void run(std::span<const CStep> steps) const;
    /// The same as `run`, followed in that hand-out by the jobs of `later`, which need what the tasks aside do: the
    /// workers go on to them as they run out of the first jobs, once those tasks are finished. Returns with the tasks
    /// aside finished, and passes an exception of theirs on as `finishAside` does. `later` reports under `laterStep`.
    void runThenAfterAside(const char *step, size_t jobCount, const TJob &job, const char *laterStep, size_t laterCount,
                           const TJob &later) const;

    /// Has the workers other than the caller call `job` for each index, while the caller goes on with other things;
    /// with no other worker the caller calls them at once. What the jobs use must outlive `finishBackground`.
    void startInBackground(size_t jobCount, TJob job);
    /// Calls the background jobs that no other worker has begun yet, waits for the rest, and passes their first
    /// exception on. `run` does this first.
    void finishBackground() const;

    /// Gives a long task that cannot be shared a thread of its own, while the whole team goes on with `run`. Tasks
    /// given before `finishAside` run one after the other, in that order, and none after one that threw. What they use
    /// must outlive `finishAside`. With a single worker a task runs at once.
    void startAside(std::function<void()> task);
    /// Waits for those tasks and passes the exception of the one that threw on.
    void finishAside();

private:
    class CThread;

    /// One hand-out of jobs, shared by the threads that take part in it.
    struct CHandOut
    {
        TJob Job;
        size_t Count = 0;
        /// How many jobs a worker takes at once from the first that none has taken, at least one. Null takes one.
        std::function<size_t(size_t first)> RunLength;
        std::atomic<size_t> Next = 0;

        /// Returns the first exception, of a job or of `beforeEach`; the jobs not yet taken are then never started, but
        /// every job taken runs.
        std::exception_ptr work(const std::function<void(size_t)> &beforeEach = {});
        /// The jobs from `first` up to `end`, or false when none are left.
        bool take(size_t &first, size_t &end);
    };

    void startHandOut(CHandOut &handOut, bool callerTakesPart) const;
    /// Shares the jobs with the caller, who reports each of its own.
    void runHandOut(CHandOut &handOut, const std::function<void(size_t)> &reportJob) const;
    /// Waits for every helper, and gives the first exception that one of them met. Once every job of the hand-out has
    /// been taken, `allTaken` lets a helper that has not yet begun its part drop it: on a busy machine it may not run
    /// for milliseconds, only to find nothing left.
    std::exception_ptr waitForHelpers(bool allTaken = false) const;

    uint32 _WorkerCount;
    TProgress _Progress;
    std::vector<std::unique_ptr<CThread>> _Helpers;
    std::unique_ptr<CThread> _Aside;
    mutable std::unique_ptr<CHandOut> _Background;
};

} // namespace KV3D
