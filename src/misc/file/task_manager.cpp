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
    if (IThread::getCurrentThread() == _Worker.get())
        return;

    std::unique_lock lock(_Mutex);
    const uint64 finishedBefore = _FinishedCount;
    _Changed.wait(lock, [&] { return !_RunningTask || _FinishedCount != finishedBefore; });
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
    const std::scoped_lock lock(_Mutex);
    if (!_PriorityCallback)
        return;
    for (CQueuedTask &waiting : _Queue)
        waiting.Priority = _PriorityCallback->getTaskPriority(*waiting.Task);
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
    _Changed.wait(lock, [this] { return _Stopping || !_Queue.empty(); });
    if (_Stopping)
        return nullptr;

    recomputePriorities();
    const auto next = std::ranges::min_element(_Queue, {}, &CQueuedTask::Priority);
    IRunnable *const task = next->Task;
    _RunningTask = next->describe();
    _Queue.erase(next);
    return task;
}

void CTaskManager::finishTask()
{
    const std::scoped_lock lock(_Mutex);
    _DoneTasks.push_front(std::move(*_RunningTask));
    if (_DoneTasks.size() > DoneListLength)
        _DoneTasks.pop_back();
    _RunningTask.reset();
    ++_FinishedCount;
    _Changed.notify_all();
}

} // namespace KVMISC
