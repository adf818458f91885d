#pragma once

#include "wyx/misc/file/task_manager.h"

#include <atomic>
#include <string>
#include <vector>

namespace KVMISC
{

/// The task manager that the whole process shares for loading in the background.
class CAsyncFileManager : public CTaskManager
{
public:
    /// Set it to null before queuing, then poll it. It becomes either loadFailed() or an array for `delete[]`.
    using TDestination = std::atomic<uint8 *>;

    class ICancelCallback
    {
    public:
        virtual ~ICancelCallback() = default;

        /// True for the task to cancel.
        virtual bool callback(const IRunnable *task) const = 0;
    };

    static CAsyncFileManager &getInstance();
    /// Waits for the running task and ends the worker. The next getInstance starts another. A task of the manager that
    /// calls it is warned and the manager goes on.
    static void terminate();

    static uint8 *loadFailed() { return reinterpret_cast<uint8 *>(~std::uintptr_t{0}); }

    void addLoadTask(IRunnable *task);
    /// Deletes the first waiting task that `callback` accepts. When there is none, waits for the running task, which
    /// may be the one meant, and returns false.
    bool cancelLoadTask(const ICancelCallback &callback);

    /// `fileName` is a path on disk: neither search paths nor archives are consulted.
    void loadFile(const std::string &fileName, TDestination *destination);
    void loadFiles(const std::vector<std::string> &fileNames, const std::vector<TDestination *> &destinations);

    /// Clears `flag` now and sets it when the tasks queued so far have run.
    void signal(std::atomic<bool> *flag);
    /// Deletes the first waiting signal of `flag`. Once this returns, no signal touches the flag again, so that it may
    /// be released: a signal that had just begun has set it by then.
    void cancelSignal(std::atomic<bool> *flag);

private:
    class CFileLoad;
    class CMultipleFileLoad;
    class CSignal;
};

} // namespace KVMISC
