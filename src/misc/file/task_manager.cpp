/*
 * Runs queued tasks one at a time on a worker thread that the manager owns. The worker loops
 * through startNextTask, the task's run and finishTask, while other threads add, remove and
 * inspect waiting tasks. _Mutex guards the queue, the counters and the texts about running and
 * finished tasks; _Changed announces new tasks, finished tasks and stopping. An entry leaves the
 * queue before its task runs, so removeTask reaches only waiting ones.
 */
#include "wyx/misc/file/task_manager.h"

#include "wyx/misc/file/big_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

namespace KVMISC
{

namespace
{

constexpr std::size_t DoneListLength = 20;

void runLoggingFailure(IRunnable &task)
{
    // The name is fetched before the run, so that a failure can be logged without touching the
    // task again.
    const std::string name = task.getName();
    try
    {
        task.run();
    }
    catch (const std::exception &error)
    {
        kvwarning("Task '%s' failed: %s", name.c_str(), error.what());
    }
    catch (...)
    {
        kvwarning("Task '%s' failed", name.c_str());
    }
}

} // namespace

std::string CTaskManager::CQueuedTask::describe() const
{
    return Task->getName() + ' ' + toString("%f", static_cast<double>(Priority));
}

CTaskManager::CTaskManager() : _Worker(IThread::create(&_WorkerLoop))
{
    _Worker->start();
}

CTaskManager::~CTaskManager()
{
    {
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep. Stopping wins over waiting tasks, so the queue is expected to be empty
        // by now.
        const std::scoped_lock lock(_Mutex);
        _Stopping = true;
    }
    _Changed.notify_all();
    _Worker->terminate();
    kvassertAs(_Queue.empty(), "acces.value().empty()");
}

void CTaskManager::addTask(IRunnable *task, float priority)
{
    const std::scoped_lock lock(_Mutex);
    _Queue.push_back({task, priority});
    _Changed.notify_all();
}

bool CTaskManager::removeTask(IRunnable *task)
{
    return takeWaitingTask([task](const IRunnable *waiting) { return waiting == task; }) != nullptr;
}

IRunnable *CTaskManager::takeWaitingTask(const std::function<bool(const IRunnable *)> &matches)
{
    const std::scoped_lock lock(_Mutex);
    const auto found = std::ranges::find_if(_Queue, matches, &CQueuedTask::Task);
    if (found == _Queue.end())
        return nullptr;

    IRunnable *const task = found->Task;
    _Queue.erase(found);
    // Tells a recomputePriorities in progress, whose callback may have led here, that queue
    // positions have shifted.
    ++_Removals;
    return task;
}

uint32 CTaskManager::getWaitingTaskCount() const
{
    const std::scoped_lock lock(_Mutex);
    return static_cast<uint32>(_Queue.size());
}

void CTaskManager::waitForCurrentTask()
{
    // A task that asks would wait for itself.
    if (isCalledByTask())
        return;

    std::unique_lock lock(_Mutex);
    // The count catches a task that ended when the next one started before this thread woke:
    // _RunningTask is set again by then, but the count went from, say, 4 to 5.
    const uint64 finishedBefore = _FinishedCount;
    _Changed.wait(lock, [&] { return !_RunningTask || _FinishedCount != finishedBefore; });
}

bool CTaskManager::isCalledByTask() const
{
    return IThread::getCurrentThread() == _Worker.get();
}

void CTaskManager::dump(std::vector<std::string> &result) const
{
    const std::scoped_lock lock(_Mutex);
    result.clear();
    for (const std::string &done : _DoneTasks)
        result.push_back("Done : " + done);
    if (_RunningTask)
        result.push_back("Current : " + *_RunningTask);
    for (const CQueuedTask &waiting : _Queue)
        result.push_back("Waiting : " + waiting.describe());
}

void CTaskManager::clearDoneList()
{
    const std::scoped_lock lock(_Mutex);
    _DoneTasks.clear();
}

void CTaskManager::registerTaskPriorityCallback(ITaskPriorityCallback *callback)
{
    const std::scoped_lock lock(_Mutex);
    _PriorityCallback = callback;
}

void CTaskManager::recomputePriorities()
{
    // startNextTask calls this with the lock held, so _Mutex has to let its owner lock it again.
    const std::scoped_lock lock(_Mutex);
    if (!_PriorityCallback)
        return;

    // The callback may add and remove tasks, and a removed task may be deleted at once: each is asked about only while
    // it still waits, and the entries are found again once every answer is in.
    const uint64 removalsBefore = _Removals;
    std::vector<CQueuedTask> answers;
    // The loop runs over a copy, because the callback can change _Queue and invalidate its
    // iterators.
    for (const CQueuedTask &asked : std::vector(_Queue.begin(), _Queue.end()))
    {
        if (_Removals != removalsBefore && std::ranges::count(_Queue, asked.Task, &CQueuedTask::Task) == 0)
            continue;
        if (!_PriorityCallback)
            return;
        answers.push_back({asked.Task, _PriorityCallback->getTaskPriority(*asked.Task)});
    }

    if (_Removals == removalsBefore)
    {
        // Tasks added meanwhile stand after those asked about, and keep their priorities until the next pick.
        auto waiting = _Queue.begin();
        // Without removals the answers line up with the front of the queue by position, so a task
        // queued twice gets an answer for each entry.
        for (const CQueuedTask &answer : answers)
            (waiting++)->Priority = answer.Priority;
        return;
    }
    for (CQueuedTask &waiting : _Queue)
    {
        if (const auto answer = std::ranges::find(answers, waiting.Task, &CQueuedTask::Task); answer != answers.end())
            waiting.Priority = answer->Priority;
    }
}

void CTaskManager::CWorkerLoop::run()
{
    while (IRunnable *task = Manager.startNextTask())
    {
        runLoggingFailure(*task);
        Manager.finishTask();
    }
    CBigFile::closeThreadHandles();
}

IRunnable *CTaskManager::startNextTask()
{
    std::unique_lock lock(_Mutex);
    do
    {
        _Changed.wait(lock, [this] { return _Stopping || !_Queue.empty(); });
        if (_Stopping)
            return nullptr;
        // The priority callback may have taken the last tasks out.
        recomputePriorities();
    } while (_Queue.empty());
    // The lowest value runs first, and among equals the one queued first: of 2, 1 and 1 the second
    // entry is taken.
    const auto next = std::ranges::min_element(_Queue, {}, &CQueuedTask::Priority);
    IRunnable *const task = next->Task;
    // Text is kept rather than the pointer, so that dump and finishTask do not need the task once
    // it has run.
    _RunningTask = next->describe();
    _Queue.erase(next);
    return task;
}

void CTaskManager::finishTask()
{
    const std::scoped_lock lock(_Mutex);
    _DoneTasks.push_front(std::move(*_RunningTask));
    // The newest stands in front, so a 21st entry pushes the oldest off the back.
    if (_DoneTasks.size() > DoneListLength)
        _DoneTasks.pop_back();
    _RunningTask.reset();
    ++_FinishedCount;
    _Changed.notify_all();
}

} // namespace KVMISC
