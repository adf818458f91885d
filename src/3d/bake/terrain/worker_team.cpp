/*
 * Shares numbered jobs out among the calling thread and its helper threads, with one more thread
 * aside for tasks that run next to them. A hand-out holds the job and a shared counter, from which
 * each worker takes the next index or run of indices until none is left. The caller works too,
 * then waits for the helpers and rethrows an exception if there was one. A hand-out started in the
 * background occupies the helpers after the call returns, so a later run finishes it first.
 * Nothing locks the background hand-out, so one thread at a time should drive a team.
 */
#include "wyx/3d/bake/terrain/worker_team.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/thread.h"
#include "wyx/platform/stop_signals.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace KV3D
{

namespace
{

uint32 countProcessors()
{
    return std::popcount(KVMISC::IProcess::getCurrentProcess()->getCPUMask());
}

} // namespace

/// A thread that runs the tasks that it is given, one after the other, until it is destroyed. After a task threw, the
/// tasks given before the next `wait` are dropped.
class CWorkerTeam::CThread
{
public:
    CThread() : _Thread([this] { serve(); }) {}
    CThread(const CThread &) = delete;
    CThread &operator=(const CThread &) = delete;

    /// Waits for the tasks in hand.
    ~CThread()
    {
        {
            // The loop in serve returns only on an empty queue, so tasks already posted are still
            // taken before the join.
            const std::scoped_lock lock(_Mutex);
            _Stopping = true;
        }
        _Wake.notify_one();
    }

    void post(std::function<void()> task)
    {
        {
            const std::scoped_lock lock(_Mutex);
            _Tasks.push_back(std::move(task));
        }
        _Wake.notify_one();
    }

    /// Waits until the thread is idle, and gives the first exception that its tasks threw. With `dropWaiting`, the
    /// tasks that it has not begun are dropped first.
    std::exception_ptr wait(bool dropWaiting = false)
    {
        std::unique_lock lock(_Mutex);
        if (dropWaiting)
            _Tasks.clear();
        // An empty queue is not enough, since a task leaves it before it runs.
        _Idle.wait(lock, [this] { return _Tasks.empty() && !_Running; });
        // While the error is set, serve discards tasks; clearing it lets the thread run new ones.
        return std::exchange(_Error, nullptr);
    }

private:
    void serve()
    {
        const KVPLATFORM::CSignalStack signalStack;
        std::unique_lock lock(_Mutex);
        while (true)
        {
            _Wake.wait(lock, [this] { return !_Tasks.empty() || _Stopping; });
            if (_Tasks.empty())
                return;
            // Moved out because the queue may change while the mutex is released for the run. The
            // task is destroyed with the mutex held again, so what it captured is gone before wait
            // can return.
            std::function<void()> task = std::move(_Tasks.front());
            _Tasks.pop_front();
            if (!_Error)
                runUnlocked(task, lock);
            if (_Tasks.empty())
                _Idle.notify_all();
        }
    }

    // The lock is held on entry and again on return, and released between so that a long task does
    // not block post.
    void runUnlocked(const std::function<void()> &task, std::unique_lock<std::mutex> &lock)
    {
        _Running = true;
        lock.unlock();
        std::exception_ptr error;
        try
        {
            task();
        }
        catch (...)
        {
            error = std::current_exception();
        }
        lock.lock();
        // Overwrites no earlier error, as serve calls this only while none is stored.
        _Error = error;
        _Running = false;
    }

    std::mutex _Mutex;
    std::condition_variable _Wake;
    std::condition_variable _Idle;
    std::deque<std::function<void()>> _Tasks;
    std::exception_ptr _Error;
    bool _Running = false;
    bool _Stopping = false;
    /// Last, so that it starts after the rest is built and is joined before the rest goes.
    std::jthread _Thread;
};

// Returns this worker's first exception instead of throwing it, so that the caller can still wait
// for the helpers.
std::exception_ptr CWorkerTeam::CHandOut::work(const std::function<void(size_t)> &beforeEach)
{
    std::exception_ptr error;
    const auto stop = [&]
    {
        if (!error)
            error = std::current_exception();
        // Moving the counter to the end keeps all workers from taking more. Jobs already taken
        // still run, including the rest of this worker's run.
        Next = Count;
    };
    for (size_t index = 0, end = 0; index < end || (!error && take(index, end)); ++index)
    {
        try
        {
            if (beforeEach)
                beforeEach(index);
        }
        catch (...)
        {
            stop();
        }
        // A job once taken runs, also when its report failed: a job of a later step may be waiting for it.
        try
        {
            Job(index);
        }
        catch (...)
        {
            stop();
        }
    }
    return error;
}

bool CWorkerTeam::CHandOut::take(size_t &first, size_t &end)
{
    if (!RunLength)
    {
        // Late workers push Next past Count, which the comparison below turns into false.
        first = Next++;
        end = first + 1;
        return first < Count;
    }
    // A run's length depends on where it begins, so a plain addition will not do. If another
    // worker moves Next meanwhile, the exchange fails, loads the new value into next, and the
    // length is worked out again.
    size_t next = Next;
    size_t length = 0;
    do
    {
        if (next >= Count)
            return false;
        length = std::clamp<size_t>(RunLength(next), 1, Count - next);
    } while (!Next.compare_exchange_weak(next, next + length));
    first = next;
    end = next + length;
    return true;
}

// Zero asks for as many workers as the process's mask has processors: a mask of 0xF0 gives 4,
// unless MaxWorkers is lower.
uint32 CWorkerTeam::countWorkers(uint32 workerCount)
{
    return std::min(workerCount != 0 ? workerCount : countProcessors(), MaxWorkers);
}

CWorkerTeam::CWorkerTeam(uint32 workerCount, TProgress progress)
    : _WorkerCount(countWorkers(workerCount)), _Progress(std::move(progress))
{
    // Starts at 1 because the calling thread is a worker itself: 4 workers make 3 helpers, and 1
    // makes none.
    for (uint32 helper = 1; helper < _WorkerCount; ++helper)
        _Helpers.push_back(std::make_unique<CThread>());
    if (_WorkerCount > 1)
        _Aside = std::make_unique<CThread>();
}

CWorkerTeam::~CWorkerTeam()
{
    // Helpers may still be using the hand-out that _Background owns, so they must be idle before
    // the members go. Exceptions found here are dropped.
    waitForHelpers();
    if (_Aside)
        _Aside->wait();
}

void CWorkerTeam::report(const char *step, size_t done, size_t total) const
{
    // A total of 0 gives 1 without a division.
    report(step, done < total ? float(done) / float(total) : 1.f);
}

void CWorkerTeam::startHandOut(CHandOut &handOut, bool callerTakesPart) const
{
    // Wakes no helper that would find nothing to do: 3 jobs with the caller taking part need 2
    // helpers. The inner minimum keeps the subtraction from wrapping at 0 jobs.
    const size_t helpers = std::min(_Helpers.size(), handOut.Count - std::min<size_t>(handOut.Count, callerTakesPart));
    for (size_t helper = 0; helper < helpers; ++helper)
        _Helpers[helper]->post(
            [&handOut]
            {
                if (const std::exception_ptr error = handOut.work())
                    std::rethrow_exception(error);
            });
}

std::exception_ptr CWorkerTeam::waitForHelpers(bool allTaken) const
{
    std::exception_ptr first;
    for (const std::unique_ptr<CThread> &helper : _Helpers)
        if (std::exception_ptr error = helper->wait(allTaken); error && !first)
            first = error;
    return first;
}

// Must not be called from a job on a helper, which would then wait for its own thread to become
// idle.
void CWorkerTeam::runHandOut(CHandOut &handOut, const std::function<void(size_t)> &reportJob) const
{
    finishBackground();
    startHandOut(handOut, true);
    const std::exception_ptr own = handOut.work(reportJob);
    // Once the caller's own work returns, no job is left to take, so tasks not yet begun can be
    // dropped. Those begun must end first, as they refer to the hand-out in the calling frame.
    const std::exception_ptr helpers = waitForHelpers(true);
    if (own || helpers)
        std::rethrow_exception(own ? own : helpers);
}

void CWorkerTeam::run(const char *step, size_t jobCount, const TJob &job) const
{
    CHandOut handOut;
    handOut.Job = job;
    handOut.Count = jobCount;
    runHandOut(handOut,
               [&](size_t index)
               {
                   if (step)
                       report(step, index, jobCount);
               });
}

void CWorkerTeam::run(std::span<const CStep> steps) const
{
    // The step of a job, and its index there.
    const auto locate = [steps](size_t index)
    {
        // With counts of 3, 0 and 5, index 4 becomes job 1 of the third step. An index at or past
        // the sum of the counts would run off the end.
        const CStep *step = steps.data();
        for (; index >= step->Count; ++step)
            index -= step->Count;
        return std::pair(step, index);
    };

    // Jobs are taken in the order of the steps, but one step's jobs may still be running when the
    // next step begins.
    CHandOut handOut;
    handOut.Job = [&](size_t index)
    {
        const auto [step, inStep] = locate(index);
        step->Job(inStep);
    };
    for (const CStep &step : steps)
        handOut.Count += step.Count;
    // Each run takes a share of what is left of its step, so that the last runs are single jobs.
    if (_WorkerCount > 1 && std::ranges::any_of(steps, &CStep::InRuns))
        handOut.RunLength = [&, shares = 2 * size_t{_WorkerCount}](size_t first)
        {
            // With 4 workers there are 8 shares, so 80 jobs begin with a run of 10, then 8 of the
            // 70 left. Below 8 the division gives 0, which take raises to 1.
            const auto [step, inStep] = locate(first);
            return step->InRuns ? (step->Count - inStep) / shares : 1;
        };
    runHandOut(handOut,
               [&](size_t index)
               {
                   if (const auto [step, inStep] = locate(index); step->Name)
                       report(step->Name, inStep, step->Count);
               });
}

void CWorkerTeam::runThenAfterAside(const char *step, size_t jobCount, const TJob &job, const char *laterStep,
                                    size_t laterCount, const TJob &later) const
{
    // The first worker to get that far waits for the tasks, and the others for it.
    std::once_flag asideFinished;
    std::exception_ptr asideError;
    const auto finishTasksAside = [&]
    {
        // Other workers are held here until the wait is over, then read the same error. Without a
        // thread aside, startAside has already run the tasks.
        std::call_once(asideFinished, [&] { asideError = _Aside ? _Aside->wait() : nullptr; });
        if (asideError)
            std::rethrow_exception(asideError);
    };

    const CStep steps[] = {{step, jobCount, job},
                           {laterStep, laterCount,
                            [&](size_t index)
                            {
                                finishTasksAside();
                                later(index);
                            }}};
    run(steps);
    // Needed when laterCount is 0, as no job has waited then.
    finishTasksAside();
}

void CWorkerTeam::startInBackground(size_t jobCount, TJob job)
{
    finishBackground();
    // On the heap, because the helpers go on using it after this call returns.
    _Background = std::make_unique<CHandOut>();
    _Background->Job = std::move(job);
    _Background->Count = jobCount;
    if (!_Helpers.empty())
        return startHandOut(*_Background, false);

    // Without helpers the jobs run now, and their exception leaves from here rather than from
    // finishBackground.
    const std::exception_ptr error = _Background->work();
    _Background.reset();
    if (error)
        std::rethrow_exception(error);
}

void CWorkerTeam::finishBackground() const
{
    if (!_Background)
        return;
    // The caller would only wait, so it takes the jobs that no helper has taken yet.
    const std::exception_ptr own = _Background->work();
    const std::exception_ptr helpers = waitForHelpers(true);
    // Released only once the helpers are idle, and before the throw, so that a later call finds
    // nothing left to finish.
    _Background.reset();
    if (own || helpers)
        std::rethrow_exception(own ? own : helpers);
}

void CWorkerTeam::startAside(std::function<void()> task)
{
    // A team of one worker has no thread aside, so the task runs at once and its exception goes
    // straight to the caller.
    if (_Aside)
        _Aside->post(std::move(task));
    else
        task();
}

void CWorkerTeam::finishAside()
{
    if (!_Aside)
        return;
    if (const std::exception_ptr error = _Aside->wait())
        std::rethrow_exception(error);
}

} // namespace KV3D
