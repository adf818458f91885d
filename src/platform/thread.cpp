#include "wyx/platform/thread.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace KVPLATFORM
{

namespace
{

constexpr int BitsPerMask = 64;

/// The processors that the program was given, and their numbering as the bits of a mask.
class CAllowedProcessors
{
public:
    /// The first call comes before this layer has narrowed any thread.
    static const CAllowedProcessors &get()
    {
        static const CAllowedProcessors processors;
        return processors;
    }

    std::uint64_t getFullMask() const { return toMask(_All); }

    std::uint64_t toMask(const cpu_set_t &processors) const
    {
        std::uint64_t mask = 0;
        for (int bit = 0; bit < _NumBits; ++bit)
        {
            if (CPU_ISSET(_ProcessorOfBit[bit], &processors))
                mask |= std::uint64_t{1} << bit;
        }
        return mask;
    }

    cpu_set_t toSet(std::uint64_t mask) const
    {
        // A full mask also stands for the processors beyond its 64 bits.
        if ((mask & getFullMask()) == getFullMask())
            return _All;

        cpu_set_t processors;
        CPU_ZERO(&processors);
        for (int bit = 0; bit < _NumBits; ++bit)
        {
            if (mask >> bit & 1)
                CPU_SET(_ProcessorOfBit[bit], &processors);
        }
        return processors;
    }

private:
    CAllowedProcessors()
    {
        CPU_ZERO(&_All);
        if (sched_getaffinity(getpid(), sizeof(_All), &_All) != 0)
            return;
        for (int processor = 0; processor < CPU_SETSIZE && _NumBits < BitsPerMask; ++processor)
        {
            if (CPU_ISSET(processor, &_All))
                _ProcessorOfBit[_NumBits++] = processor;
        }
    }

    cpu_set_t _All;
    int _ProcessorOfBit[BitsPerMask] = {};
    int _NumBits = 0;
};

/// The system keeps masks for threads only, so the process's own is remembered here.
constinit std::atomic<std::uint64_t> ProcessMask = ~std::uint64_t{0};

} // namespace

std::uint32_t getThreadId()
{
    return static_cast<std::uint32_t>(gettid());
}

std::uint64_t getProcessAffinity()
{
    return std::max<std::uint64_t>(ProcessMask & CAllowedProcessors::get().getFullMask(), 1);
}

bool setProcessAffinity(std::uint64_t mask)
{
    const cpu_set_t processors = CAllowedProcessors::get().toSet(mask);
    if (sched_setaffinity(0, sizeof(processors), &processors) != 0)
        return false;
    ProcessMask = mask;

    std::error_code error;
    for (std::filesystem::directory_iterator thread("/proc/self/task", error), end; !error && thread != end;
         thread.increment(error))
        sched_setaffinity(std::stoi(thread->path().filename().string()), sizeof(processors), &processors);
    return true;
}

std::optional<std::uint64_t> getThreadAffinity(std::uint32_t threadId)
{
    cpu_set_t processors;
    if (sched_getaffinity(static_cast<pid_t>(threadId), sizeof(processors), &processors) != 0)
        return std::nullopt;
    return CAllowedProcessors::get().toMask(processors);
}

bool setThreadAffinity(std::uint32_t threadId, std::uint64_t mask)
{
    const cpu_set_t processors = CAllowedProcessors::get().toSet(mask & ProcessMask);
    return sched_setaffinity(static_cast<pid_t>(threadId), sizeof(processors), &processors) == 0;
}

CThreadSlot::CThreadSlot()
{
    if (pthread_key_t key = 0; pthread_key_create(&key, nullptr) == 0)
        _Key = key;
}

CThreadSlot::~CThreadSlot()
{
    if (_Key)
        pthread_key_delete(*_Key);
}

void *CThreadSlot::get() const
{
    return _Key ? pthread_getspecific(*_Key) : nullptr;
}

bool CThreadSlot::set(void *pointer)
{
    return _Key && pthread_setspecific(*_Key, pointer) == 0;
}

} // namespace KVPLATFORM
