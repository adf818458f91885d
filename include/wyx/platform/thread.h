#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace KVPLATFORM
{

/// The system's number for the calling thread. The main thread's is getProcessId().
std::uint32_t getThreadId();

// Bit i of a processor mask is the i-th processor that the program was allowed when it began, so masks have no holes.

std::uint64_t getProcessAffinity();

/// Applies to every thread. False, and no change, for a mask without any allowed processor.
bool setProcessAffinity(std::uint64_t mask);

std::optional<std::uint64_t> getThreadAffinity(std::uint32_t threadId);
bool setThreadAffinity(std::uint32_t threadId, std::uint64_t mask);

/// One pointer for each thread, null until that thread sets it.
class CThreadSlot
{
public:
    CThreadSlot();
    CThreadSlot(const CThreadSlot &) = delete;
    CThreadSlot &operator=(const CThreadSlot &) = delete;
    ~CThreadSlot();

    void *get() const;

    /// False when the process had run out of slots.
    bool set(void *pointer);

private:
    std::optional<unsigned> _Key;
};

/// A recursive lock that can be waited for with a limit, and that notices when its owner ends without releasing it.
class CRobustMutex
{
public:
    enum class TLockResult
    {
        Locked,
        /// Locked, but taken over from a thread that ended while it held the lock.
        Abandoned,
        TimedOut,
        Failed
    };

    /// A lock for the threads of this process; null on failure.
    static std::unique_ptr<CRobustMutex> create();

    /// The lock that all of the user's processes know by this name; null on failure.
    static std::unique_ptr<CRobustMutex> open(const std::string &name);

    CRobustMutex(const CRobustMutex &) = delete;
    CRobustMutex &operator=(const CRobustMutex &) = delete;
    ~CRobustMutex();

    TLockResult lock(std::chrono::milliseconds timeout);

    /// 0, or the system's error code.
    int unlock();

private:
    struct CState;

    CRobustMutex() = default;

    CState *_State = nullptr;
    std::atomic<int> _NumHolds = 0;
    std::string _SharedName;
    int _SharedFile = -1;
};

} // namespace KVPLATFORM
