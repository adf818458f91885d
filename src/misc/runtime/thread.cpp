#include "wyx/misc/runtime/thread.h"

#include "wyx/misc/log/debug.h"
#include "wyx/platform/environment.h"
#include "wyx/platform/process.h"
#include "wyx/platform/stop_signals.h"
#include "wyx/platform/thread.h"

#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace KVMISC
{

namespace
{

constinit thread_local IThread *CurrentThread = nullptr;

class CThread final : public IThread
{
public:
    explicit CThread(IRunnable *runnable) : _Runnable(runnable) {}
    ~CThread() override;

    /// Never destroyed, so that static objects may ask for it to the end.
    static CThread &getMainThread();

    void start() override;
    bool isRunning() const override { return _Run->Running; }
    void terminate() override;
    void wait() override;
    IRunnable *getRunnable() const override { return _Runnable; }

    bool setCPUMask(uint64 mask) override { return isRunning() && KVPLATFORM::setThreadAffinity(getSystemId(), mask); }
    uint64 getCPUMask() const override
    {
        return isRunning() ? KVPLATFORM::getThreadAffinity(getSystemId()).value_or(1) : 1;
    }

    void setPriority(sint32) override {}
    std::string getUserName() const override { return KVPLATFORM::getUserName(); }

private:
    /// What a run shares with its system thread, which may outlive this object when the run lets go of it.
    struct CRun
    {
        std::atomic<bool> Running = false;
        std::atomic<uint32> SystemId = 0;
        /// Set once `start` has stored the system thread, which the run may then destroy with this object.
        std::atomic<bool> Stored = false;
        std::exception_ptr Failure;
    };

    static void runBody(CThread *thread, IRunnable *runnable, CRun &run);

    bool isCallersOwn() const { return CurrentThread == this && _Thread.joinable(); }

    /// Only a thread can learn its own number, so just after `start` this may have to wait for it.
    uint32 getSystemId() const
    {
        _Run->SystemId.wait(0);
        return _Run->SystemId;
    }

    IRunnable *_Runnable;
    std::thread _Thread;
    const std::shared_ptr<CRun> _Run = std::make_shared<CRun>();
};

CThread::~CThread()
{
    if (!isCallersOwn())
    {
        terminate();
        return;
    }
    // The run lets go of its own object: it goes on to the end of its work, which nobody can wait for now.
    CurrentThread = nullptr;
    _Thread.detach();
}

CThread &CThread::getMainThread()
{
    static CThread *const mainThread = []
    {
        auto *thread = new CThread(nullptr);
        thread->_Run->SystemId = KVPLATFORM::getProcessId();
        thread->_Run->Running = true;
        return thread;
    }();
    return *mainThread;
}

void CThread::start()
{
    if (isRunning())
        throw EThread("Starting a thread that is already started, existing thread will continue running, "
                      "this should not happen");

    // An earlier run may have ended without anybody waiting for it.
    terminate();

    // Every run of this object shares one record, since any thread may be asking whether it runs.
    _Run->SystemId = 0;
    _Run->Stored = false;
    _Run->Running = true;
    try
    {
        _Thread = std::thread([this, runnable = _Runnable, run = _Run] { runBody(this, runnable, *run); });
    }
    catch (const std::system_error &)
    {
        _Run->Running = false;
        throw EThread("Cannot create new thread");
    }
    // The run may delete this object as soon as it is let go.
    const std::shared_ptr<CRun> run = _Run;
    run->Stored = true;
    run->Stored.notify_all();
}

// Touches nothing of the thread object once the runnable has returned, since the run may have deleted it.
void CThread::runBody(CThread *thread, IRunnable *runnable, CRun &run)
{
    const KVPLATFORM::CSignalStack signalStack;
    CurrentThread = thread;
    run.SystemId = KVPLATFORM::getThreadId();
    run.SystemId.notify_all();
    run.Stored.wait(false);
    try
    {
        runnable->run();
    }
    catch (...)
    {
        run.Failure = std::current_exception();
    }
    run.Running = false;
}

void CThread::wait()
{
    // A thread that waited for itself would never end.
    if (isCallersOwn())
        return;
    if (_Thread.joinable())
        _Thread.join();
    if (_Run->Failure)
        std::rethrow_exception(std::exchange(_Run->Failure, nullptr));
}

void CThread::terminate()
{
    try
    {
        wait();
    }
    catch (const std::exception &failure)
    {
        kvwarning("A thread ended with an exception: %s", failure.what());
    }
    catch (...)
    {
        kvwarning("A thread ended with an unknown exception");
    }
}

} // namespace

std::unique_ptr<IThread> IThread::create(IRunnable *runnable, uint32)
{
    return std::make_unique<CThread>(runnable);
}

IThread *IThread::getCurrentThread()
{
    if (!CurrentThread && KVPLATFORM::getThreadId() == KVPLATFORM::getProcessId())
        CurrentThread = &CThread::getMainThread();
    return CurrentThread;
}

} // namespace KVMISC
