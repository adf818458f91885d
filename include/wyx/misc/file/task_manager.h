#pragma once

#include "wyx/misc/math/vector.h"
#include "wyx/misc/runtime/thread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace KVMISC
{

/// A task with a place in the world, by which a priority callback can order it.
class IRunnablePos : public IRunnable
{
public:
    CVector Position;
};

class ITaskPriorityCallback
{
public:
    virtual ~ITaskPriorityCallback() = default;

    /// Called on the worker thread, with the queue locked. It may add and remove tasks, this one too.
    virtual float getTaskPriority(const IRunnable &task) = 0;
};

/// One worker thread that runs queued tasks, the smallest priority first and equal ones in order of arrival.
///
/// Tasks are borrowed, and never touched once their `run` has begun, so a task may delete itself. One that throws is
/// logged and the next one runs. Any thread may call any operation.
class CTaskManager
{
public:
    CTaskManager();
    /// Waits for the running task. The queue should be empty by then.
    virtual ~CTaskManager();

    void addTask(IRunnable *task, float priority = 0);
    /// False when the task is not waiting.
    bool removeTask(IRunnable *task);
    uint32 getWaitingTaskCount() const;
    void waitForCurrentTask();

    /// Replaces `result` by a line for each recently done, running and waiting task.
    void dump(std::vector<std::string> &result) const;
    void clearDoneList();

    /// The callback is borrowed, and may be null. It renews every priority before each pick.
    void registerTaskPriorityCallback(ITaskPriorityCallback *callback);
    void recomputePriorities();

protected:
    /// Whether the caller is a task that this manager runs.
    bool isCalledByTask() const;

    /// Takes the first waiting task that `matches` out of the queue; null when there is none.
    IRunnable *takeWaitingTask(const std::function<bool(const IRunnable *)> &matches);

private:
    struct CQueuedTask
    {
        IRunnable *Task;
        float Priority;

        std::string describe() const;
    };

    /// An object of its own, so that the thread never calls into a manager that is still being built.
    struct CWorkerLoop : IRunnable
    {
        explicit CWorkerLoop(CTaskManager &manager) : Manager(manager) {}
        void run() override;

        CTaskManager &Manager;
    };

    /// Waits for a task; null when the manager is being destroyed.
    IRunnable *startNextTask();
    void finishTask();

    /// Recursive, because callbacks run under it and may call back.
    mutable std::recursive_mutex _Mutex;
    std::condition_variable_any _Changed;
    ITaskPriorityCallback *_PriorityCallback = nullptr;
    std::list<CQueuedTask> _Queue;
    std::optional<std::string> _RunningTask;
    std::deque<std::string> _DoneTasks;
    uint64 _FinishedCount = 0;
    /// Of waiting tasks.
    uint64 _Removals = 0;
    bool _Stopping = false;
    CWorkerLoop _WorkerLoop{*this};
    std::unique_ptr<IThread> _Worker;
};

} // namespace KVMISC
