#include "wyx/misc/runtime/thread.h"

#include "wyx/misc/log/debug.h"
#include "wyx/platform/environment.h"
#include "wyx/platform/process.h"
#include "wyx/platform/thread.h"

#include <atomic>
#include <exception>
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
    ~CThread() override { terminate(); }

    /// Never destroyed, so that static objects may ask for it to the end.
    static CThread &getMainThread();

    void start() override;
    bool isRunning() const override { return _Running; }
    void terminate() override;
    void wait() override;
    IRunnable *getRunnable() const override { return _Runnable; }

    bool setCPUMask(uint64 mask) override { return _Running && KVPLATFORM::setThreadAffinity(getSystemId(), mask); }
    uint64 getCPUMask() const override
    {
        return _Running ? KVPLATFORM::getThreadAffinity(getSystemId()).value_or(1) : 1;
    }

    void setPriority(sint32) override {}
    std::string getUserName() const override { return KVPLATFORM::getUserName(); }

private:
    void runBody();

    /// Only a thread can learn its own number, so just after `start` this may have to wait for it.
    uint32 getSystemId() const
    {
        _SystemId.wait(0);
        return _SystemId;
    }

    IRunnable *_Runnable;
    std::thread _Thread;
    std::atomic<bool> _Running = false;
    std::atomic<uint32> _SystemId = 0;
    std::exception_ptr _Failure;
};

CThread &CThread::getMainThread()
{
    static CThread *const mainThread = []
    {
        auto *thread = new CThread(nullptr);
        thread->_SystemId = KVPLATFORM::getProcessId();
        thread->_Running = true;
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

    _SystemId = 0;
    _Running = true;
    try
    {
        _Thread = std::thread(&CThread::runBody, this);
    }
    catch (const std::system_error &)
    {
        _Running = false;
        throw EThread("Cannot create new thread");
    }
}

void CThread::runBody()
{
    CurrentThread = this;
    _SystemId = KVPLATFORM::getThreadId();
    _SystemId.notify_all();
    try
    {
        _Runnable->run();
    }
    catch (...)
    {
        _Failure = std::current_exception();
    }
    _Running = false;
}

void CThread::wait()
{
    if (_Thread.joinable())
        _Thread.join();
    if (_Failure)
        std::rethrow_exception(std::exchange(_Failure, nullptr));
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
