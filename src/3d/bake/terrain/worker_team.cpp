#include "wyx/3d/bake/terrain/worker_team.h"

#include "wyx/misc/runtime/thread.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <utility>
#include <vector>

namespace KV3D
{

namespace
{

uint32 countProcessors()
{
    return std::popcount(KVMISC::IProcess::getCurrentProcess()->getCPUMask());
}

} // namespace

CWorkerTeam::CWorkerTeam(uint32 workerCount, TProgress progress)
    : _WorkerCount(std::min(workerCount != 0 ? workerCount : countProcessors(), MaxWorkers)),
      _Progress(std::move(progress))
{
}

void CWorkerTeam::report(const char *step, size_t done, size_t total) const
{
    report(step, done < total ? float(done) / float(total) : 1.f);
}

void CWorkerTeam::run(const char *step, size_t jobCount, const TJob &job) const
{
    std::atomic<size_t> nextJob = 0;
    const auto work = [&](uint32 worker)
    {
        try
        {
            if (worker == _WorkerCount - 1)
                waitWhileAside(nextJob, jobCount);
            for (size_t index; (index = nextJob++) < jobCount;)
            {
                if (worker == 0)
                    report(step, index, jobCount);
                job(index);
            }
        }
        catch (...)
        {
            nextJob = jobCount;
            throw;
        }
    };

    // These wait for their threads when an exception destroys them.
    std::vector<std::future<void>> others;
    for (uint32 worker = 1; worker < _WorkerCount && worker < jobCount; ++worker)
        others.push_back(std::async(std::launch::async, work, worker));
    work(0);
    for (std::future<void> &other : others)
        other.get();
}

void CWorkerTeam::startAside(std::function<void()> task)
{
    finishAside();
    if (_WorkerCount > 1)
        _Aside = std::async(std::launch::async, std::move(task));
    else
        task();
}

void CWorkerTeam::finishAside()
{
    if (_Aside.valid())
        _Aside.get();
}

void CWorkerTeam::waitWhileAside(const std::atomic<size_t> &nextJob, size_t jobCount) const
{
    constexpr std::chrono::microseconds interval(500);
    while (_Aside.valid() && nextJob < jobCount)
        if (_Aside.wait_for(interval) == std::future_status::ready)
            return;
}

} // namespace KV3D
