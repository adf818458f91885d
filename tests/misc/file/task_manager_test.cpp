/*
 * Checks the order in which a task manager's worker runs, drops and survives its tasks, and how
 * the shared async file manager loads, signals, cancels and ends. The tests first park the worker
 * inside a CBlocker, so that tasks added next stay queued and can be counted, dumped or removed
 * without a race. Releasing the blocker lets the queue drain, and a latch or an atomic flag then
 * tells the test thread how far the worker has got. Tasks, flags and callbacks live on the test's
 * stack, so the worker must be finished with them before the test returns.
 */
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wyx/misc/file/async_file_manager.h"
#include "wyx/misc/log/debug.h"

#include <gmock/gmock.h>

#include <latch>
#include <stdexcept>
#include <thread>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

struct CTask : IRunnable
{
    explicit CTask(std::function<void()> work) : Work(std::move(work)) {}
    void run() override { Work(); }

    std::function<void()> Work;
};

/// Keeps the worker busy from its construction until `release`.
struct CBlocker : IRunnable
{
    // Returns only once the worker is inside `run`, so a task added afterwards has to wait until
    // `release`.
    explicit CBlocker(CTaskManager &manager)
    {
        manager.addTask(this);
        Started.wait();
    }

    void run() override
    {
        Started.count_down();
        Released.wait();
    }

    void release() { Released.count_down(); }

    std::latch Started{1};
    std::latch Released{1};
};

struct CCancelNothing : CAsyncFileManager::ICancelCallback
{
    bool callback(const IRunnable *) const override { return false; }
};

} // namespace

// Tasks of equal priority are expected in the order they were added: `first`, `failing`, `second`.
// The "b" can only be there if the worker outlived the exception thrown between the two, and a "!"
// would mean that `removed` still ran.
TEST(TaskManager, RunsTheSmallestPriorityFirstAndSurvivesAFailure)
{
    std::string order;
    std::latch finished(1);
    CTask last([&] { finished.count_down(); });
    CTask failing([] { throw std::runtime_error("broken"); });
    CTask first([&] { order += 'a'; });
    CTask second([&] { order += 'b'; });
    CTask removed([&] { order += '!'; });

    CTaskManager manager;
    CBlocker blocker(manager);
    manager.addTask(&last, 2);
    for (CTask *task : {&first, &failing, &removed, &second})
        manager.addTask(task, 1);
    EXPECT_TRUE(manager.removeTask(&removed));

    std::vector<std::string> lines;
    manager.dump(lines);
    EXPECT_EQ(lines.at(0), "Current : NoName 0.000000");
    EXPECT_EQ(lines.at(1), "Waiting : NoName 2.000000");

    blocker.release();
    finished.wait();
    // `finished` is counted down from inside `last`, so the worker may still be in that task when
    // the wait above ends.
    manager.waitForCurrentTask();
    EXPECT_EQ(order, "ab");
}

TEST(AsyncFileManager, LoadsFilesBeforeTheSignalAndCancelsWithoutBlockingOthers)
{
    const CTempDir dir;
    CAsyncFileManager &manager = CAsyncFileManager::getInstance();
    CAsyncFileManager::TDestination full, empty, missing;
    // Since C++20 a default-constructed atomic holds its value-initialised value, so both flags
    // start false.
    std::atomic<bool> done, cancelled;

    CBlocker blocker(manager);
    manager.loadFile(dir.write("full", "xyz"), &full);
    manager.loadFiles({dir.write("empty", ""), dir / "missing"}, {&empty, &missing});
    manager.signal(&cancelled);
    manager.signal(&done);
    manager.cancelSignal(&cancelled);

    std::thread canceller([&] { EXPECT_FALSE(manager.cancelLoadTask(CCancelNothing())); });
    // One task for `loadFile`, one for the pair given to `loadFiles` and one for `done` make
    // three; the signal for `cancelled` is already out. The canceller takes nothing away, so the
    // count holds whether or not it has run yet.
    EXPECT_EQ(manager.getWaitingTaskCount(), 3u);
    blocker.release();
    canceller.join();
    while (!done)
        std::this_thread::yield();
    CAsyncFileManager::terminate();

    EXPECT_FALSE(cancelled);
    EXPECT_EQ(missing, CAsyncFileManager::loadFailed());
    ASSERT_NE(empty, CAsyncFileManager::loadFailed());
    EXPECT_EQ(std::string(full.load(), full.load() + 3), "xyz");
    // The caller owns the loaded buffers. `missing` holds the failure marker instead of a buffer,
    // so it is not deleted.
    delete[] full.load();
    delete[] empty.load();
}

TEST(AsyncFileManager, IsNotEndedByATaskThatItRuns)
{
    CLogCapture warnings(*WarningLog);
    CAsyncFileManager &manager = CAsyncFileManager::getInstance();
    std::latch ended(1);
    CTask ending(
        [&]
        {
            CAsyncFileManager::terminate();
            ended.count_down();
        });
    manager.addLoadTask(&ending);
    ended.wait();
    std::atomic<bool> done;
    // A signal that still arrives proves that the worker goes on taking tasks after the refused
    // `terminate`.
    CAsyncFileManager::getInstance().signal(&done);
    while (!done)
        std::this_thread::yield();
    EXPECT_EQ(&CAsyncFileManager::getInstance(), &manager);
    EXPECT_EQ(warnings.count("A task cannot end the file manager that runs it"), 1);
    CAsyncFileManager::terminate();
}

TEST(AsyncFileManager, ASignalIsLeftAloneOnceItsCancelHasReturned)
{
    // The worker may have taken the signal just before the cancel looked for it; the cancel must then wait for it, or
    // the caller, free to release its flag, sees it set afterwards.
    CAsyncFileManager &manager = CAsyncFileManager::getInstance();
    int changedAfterCancel = 0;
    for (int attempt = 0; attempt < 5000; ++attempt)
    {
        std::atomic<bool> flag, idle;
        manager.signal(&flag);
        // Varies the gap between signal and cancel from 0 to 63 yields, so that the cancel meets
        // the worker at different moments; attempt 70, for instance, yields 6 times.
        for (int spin = 0; spin < attempt % 64; ++spin)
            std::this_thread::yield();
        manager.cancelSignal(&flag);
        const bool seen = flag;
        // Queued behind `flag`, so once `idle` is set the worker is past any late write to `flag`,
        // and a difference from `seen` means that the cancel returned too early.
        manager.signal(&idle);
        while (!idle)
            std::this_thread::yield();
        changedAfterCancel += flag != seen ? 1 : 0;
    }
    CAsyncFileManager::terminate();
    EXPECT_EQ(changedAfterCancel, 0);
}

TEST(TaskManager, APriorityCallbackMayTakeTasksOut)
{
    // The callback drops the far task, and then the last one: the pick must neither touch the entry nor take from
    // an empty queue.
    CTaskManager manager;
    std::atomic<bool> nearRan;
    CTask far([] { ADD_FAILURE() << "far ran"; });
    CTask near([&] { nearRan = true; });
    CTask dropped([] { ADD_FAILURE() << "dropped ran"; });
    struct CDropping : ITaskPriorityCallback
    {
        CTaskManager *Manager = nullptr;
        std::vector<const IRunnable *> Drop;

        float getTaskPriority(const IRunnable &task) override
        {
            // Removes the very task whose priority the manager is asking for, while it is choosing
            // the next one.
            if (std::ranges::count(Drop, &task) != 0)
                Manager->removeTask(const_cast<IRunnable *>(&task));
            return 0;
        }
    } callback;
    callback.Manager = &manager;
    callback.Drop = {&far, &dropped};

    CBlocker blocker(manager);
    manager.addTask(&far);
    manager.addTask(&near);
    manager.registerTaskPriorityCallback(&callback);
    blocker.release();
    while (!nearRan)
        std::this_thread::yield();
    manager.waitForCurrentTask();

    CBlocker second(manager);
    manager.addTask(&dropped);
    second.release();
    // Not waitForCurrentTask, which may return before the worker has picked again.
    while (manager.getWaitingTaskCount() != 0)
        std::this_thread::yield();
    manager.addTask(&near, 1);
    // The callback is destroyed before the manager, which was declared first, so it must be
    // unregistered here.
    manager.registerTaskPriorityCallback(nullptr);
    while (manager.getWaitingTaskCount() != 0)
        std::this_thread::yield();
    manager.waitForCurrentTask();
    EXPECT_EQ(manager.getWaitingTaskCount(), 0u);
}
