#pragma once

#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/runnable.h"
#include "wyx/misc/types.h"

#include <memory>
#include <string>

namespace KVMISC
{

class EThread : public Exception
{
public:
    explicit EThread(const std::string &message) : Exception(message) {}
};

/// Runs an IRunnable on a thread of its own. Only its owner starts it and waits for it. Destruction waits too, but for
/// a run that deletes its own thread object: that run goes on to its end, and nobody waits for it.
class IThread
{
public:
    /// The thread is not started, and borrows the runnable. Every thread gets the system's default stack size.
    static std::unique_ptr<IThread> create(IRunnable *runnable, uint32 stackSize = 0);

    /// Null in a thread that is neither the main one nor started by an IThread.
    static IThread *getCurrentThread();

    virtual ~IThread() = default;

    /// Throws EThread when the thread already runs or the system refuses.
    virtual void start() = 0;

    /// True from `start` until `run` returns. Any thread may ask.
    virtual bool isRunning() const = 0;

    /// A thread cannot be cut short safely: this waits for it, and only logs an exception that left `run`.
    virtual void terminate() = 0;

    /// Waits until `run` has returned, and rethrows the exception that left it, if any. Returns at once in the thread
    /// itself.
    virtual void wait() = 0;

    virtual IRunnable *getRunnable() const = 0;

    /// Bit i is the i-th processor that the program may use. False when the thread does not run or the system refuses.
    virtual bool setCPUMask(uint64 mask) = 0;

    /// 1 when the thread does not run.
    virtual uint64 getCPUMask() const = 0;

    /// Scheduling is left to the system: the level has no effect.
    virtual void setPriority(sint32 level) = 0;

    /// The account that the process runs under; empty when it has no name.
    virtual std::string getUserName() const = 0;
};

/// The running process.
class IProcess
{
public:
    static IProcess *getCurrentProcess();

    virtual ~IProcess() = default;

    /// Bit i is the i-th processor that the program may use. Never 0.
    virtual uint64 getCPUMask() const = 0;
    virtual bool setCPUMask(uint64 mask) = 0;
};

} // namespace KVMISC
