/*
 * Checks locks, thread slots, thread objects, a timer probe and process lookup by running real
 * threads against them. The interleavings that matter are forced with latches and joins, while
 * plain variables captured by reference carry results back to the test body. Those variables are
 * read only after a join, a wait or a latch has ordered the accesses. Messages sent to the shared
 * logs are captured, so a test can count reports as well as look at state.
 */
#include "support/log_capture.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/kernel_mutex.h"
#include "wyx/misc/runtime/mutex.h"
#include "wyx/misc/runtime/process.h"
#include "wyx/misc/runtime/tds.h"
#include "wyx/misc/runtime/thread.h"
#include "wyx/misc/runtime/time.h"
#include "wyx/platform/process.h"

#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace KVMISC;
using KVTEST::CLogCapture;

namespace
{

// Turns a callable into an IRunnable, so a test can write a thread body as a lambda. The thread
// gets a pointer to it, so the object and whatever its lambda captures must outlive the run.
struct CFunctionRunnable : IRunnable
{
    explicit CFunctionRunnable(std::function<void()> body) : Body(std::move(body)) {}
    void run() override { Body(); }

    std::function<void()> Body;
};

/// Each of four threads counts to 1000 under the lock that `getMutex` gives it.
template <class TGetMutex>
int countUnderLock(TGetMutex getMutex)
{
    int count = 0;
    std::vector<std::jthread> threads;
    for (int index = 0; index < 4; ++index)
    {
        threads.emplace_back(
            [&]
            {
                for (int step = 0; step < 1000; ++step)
                {
                    const CScopedLock lock(getMutex());
                    // The increment is split into a read and a write, with a yield between them in
                    // every hundredth step. If two threads were inside together, both could read
                    // 57 and both write 58, and the total would fall short of 4000.
                    const int before = count;
                    if (step % 100 == 0)
                        std::this_thread::yield();
                    count = before + 1;
                }
            });
    }
    // Destroying a jthread joins it. Without this the return value would be copied while threads
    // still count.
    threads.clear();
    return count;
}

TEST(Mutexes, ExcludeOtherThreads)
{
    CFairMutex fair;
    CSpinMutex spin;
    CUnfairMutex unfair;
    // The explicit `auto &` matters: a plain lambda would deduce a mutex by value instead of
    // returning the shared one.
    EXPECT_EQ(countUnderLock([&]() -> auto & { return fair; }), 4000);
    EXPECT_EQ(countUnderLock([&]() -> auto & { return spin; }), 4000);
    EXPECT_EQ(countUnderLock([&]() -> auto & { return unfair; }), 4000);
}

TEST(Mutexes, AWaitThatLastsIsReportedOnceAndEndsWithTheLock)
{
    // The process id keeps the name apart from that used by another run of these tests on the same
    // machine.
    const std::string name = "wyx test/" + std::to_string(KVPLATFORM::getProcessId());
    CNamedMutex holder;
    ASSERT_TRUE(holder.createByName(name));
    const auto sameMutex = KVPLATFORM::CRobustMutex::open(name);

    struct : IDisplayer
    {
        void doDisplay(const CDisplayInfo &, const char *) override { Reported.count_down(); }
        std::latch Reported{1};
    } watcher;
    CLogCapture errors(*ErrorLog);
    // The displayer must be in place before the waiter starts, or the report could pass unseen and
    // the latch would block for good.
    ErrorLog->addDisplayer(&watcher, true);

    holder.enter();
    std::thread waiter(
        [&]
        {
            EnterMutex(sameMutex.get(), std::chrono::milliseconds(1));
            LeaveMutex(sameMutex.get());
        });
    // The lock is given up only after the report, so the wait is certain to outlast its one
    // millisecond.
    watcher.Reported.wait();
    holder.leave();
    waiter.join();
    // The log was given the address of a local object, so that object is taken out before it goes
    // out of scope.
    ErrorLog->removeDisplayer(&watcher);

    EXPECT_EQ(errors.count("Dead lock in a mutex"), 1);
    EXPECT_FALSE(errors.contains("error while releasing"));
    EXPECT_TRUE(holder.destroy());
    EXPECT_FALSE(holder.destroy());
}

TEST(Mutexes, AForgottenLockIsReportedAndTakenOver)
{
    CLogCapture errors(*ErrorLog);
    CUnfairMutex mutex;
    std::thread([&] { mutex.enter(); }).join();

    // The first round meets the lock whose owner has ended and reports it. The second meets a lock
    // released in the ordinary way, so the count stays at one.
    for (int round = 0; round < 2; ++round)
        const CScopedLock lock(mutex);
    EXPECT_EQ(errors.count("A thread forgot to release the mutex"), 1);
    EXPECT_FALSE(errors.contains("error while releasing"));
}

TEST(ThreadSlot, HoldsOnePointerForEachThread)
{
    CTDS slot;
    int value = 0;
    slot.setPointer(&value);
    std::thread([&] { EXPECT_EQ(slot.getPointer(), nullptr); }).join();
    EXPECT_EQ(slot.getPointer(), &value);
}

TEST(Thread, KnowsItselfRefusesASecondStartAndRunsAgainAfterAWait)
{
    // Holds the first run open while its running state is examined. The latch stays at zero
    // afterwards, so the second run passes straight through.
    std::latch mayEnd(1);
    std::vector<IThread *> seen;
    CFunctionRunnable body(
        [&]
        {
            seen.push_back(IThread::getCurrentThread());
            mayEnd.wait();
        });
    const auto thread = IThread::create(&body);
    EXPECT_FALSE(thread->setCPUMask(1));

    thread->start();
    EXPECT_TRUE(thread->isRunning());
    EXPECT_THROW(thread->start(), EThread);
    EXPECT_EQ(thread->getCPUMask(), IProcess::getCurrentProcess()->getCPUMask());
    mayEnd.count_down();
    thread->wait();
    EXPECT_FALSE(thread->isRunning());

    thread->start();
    thread->wait();
    EXPECT_THAT(seen, testing::ElementsAre(thread.get(), thread.get()));
    EXPECT_NE(IThread::getCurrentThread(), nullptr);
    std::thread([] { EXPECT_EQ(IThread::getCurrentThread(), nullptr); }).join();
}

TEST(Thread, HandsAnExceptionToWaitAndLogsOneThatNobodyWaitsFor)
{
    CLogCapture warnings(*WarningLog);
    CFunctionRunnable body([] { throw std::range_error("out of reach"); });
    auto thread = IThread::create(&body);

    thread->start();
    EXPECT_THROW(thread->wait(), std::range_error);
    // The first wait delivers the exception and uses it up, so a further wait has nothing left to
    // throw.
    EXPECT_NO_THROW(thread->wait());

    thread->start();
    // Here the object is destroyed in place of a wait. The count of one also shows that the
    // exception already handed to wait was not logged.
    thread.reset();
    EXPECT_EQ(warnings.count("out of reach"), 1);
}

TEST(Thread, AnswersOtherThreadsWhetherItRunsWhileItsOwnerStartsItAgain)
{
    CFunctionRunnable body([] {});
    const auto thread = IThread::create(&body);
    std::atomic<bool> done = false;
    std::vector<std::jthread> askers;
    for (int index = 0; index < 3; ++index)
        askers.emplace_back(
            [&]
            {
                while (!done)
                    (void)thread->isRunning();
            });
    // A state that a new start replaced under an asker is reported by AddressSanitizer within these rounds.
    for (int round = 0; round < 2000; ++round)
    {
        thread->start();
        thread->wait();
    }
    // The flag must be set before the askers are cleared, since clearing joins threads that loop
    // until they see it.
    done = true;
    askers.clear();
    EXPECT_FALSE(thread->isRunning());
}

TEST(Thread, MayBeDeletedByItsOwnRunWhichThenGoesOnAlone)
{
    std::latch finished(1);
    bool waitedForItself = false;
    IThread *seenAfter = nullptr;
    CFunctionRunnable body(
        [&]
        {
            IThread *own = IThread::getCurrentThread();
            // A throw from wait leaves the flag false but must not skip the count down, or the
            // test would hang instead of failing.
            try
            {
                own->wait();
                waitedForItself = true;
            }
            catch (...)
            {
            }
            // From here on the body touches only locals of the test, because its thread object is
            // gone.
            delete own;
            seenAfter = IThread::getCurrentThread();
            finished.count_down();
        });
    // Ownership passes to the run itself, which deletes the object.
    IThread::create(&body).release()->start();
    finished.wait();
    EXPECT_TRUE(waitedForItself);
    EXPECT_EQ(seenAfter, nullptr);
}

TEST(Thread, GetsItsProcessorsBackAfterATimerProbe)
{
    const uint64 mask = IThread::getCurrentThread()->getCPUMask();
    CTimerProbeResult result;
    CTime::probeTimerInfo(result);
    EXPECT_FALSE(result.RequiresSingleCore);
    EXPECT_EQ(CTime::ticksToSeconds(result.Resolution), 1.0);
    EXPECT_EQ(IThread::getCurrentThread()->getCPUMask(), mask);
}

TEST(Process, IsFoundByAModuleNameInAnyCase)
{
    std::vector<uint32> ids;
    ASSERT_TRUE(CProcess::enumProcessesId(ids));
    EXPECT_THAT(ids, testing::Contains(KVPLATFORM::getProcessId()));
    EXPECT_NE(CProcess::findProcessByModuleName("LibWyx_Misc.so"), 0U);
    // Case is ignored but the name must otherwise match: without its "lib" prefix nothing is
    // found, which is reported as 0.
    EXPECT_EQ(CProcess::findProcessByModuleName("wyx_misc.so"), 0U);
    EXPECT_FALSE(CProcess::killProcess(0));
}

} // namespace
