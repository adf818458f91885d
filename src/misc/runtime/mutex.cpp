#include "wyx/misc/runtime/mutex.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace KVMISC
{

void CSpinMutex::waitAndEnter()
{
    constexpr int NumYields = 15;
    constexpr std::chrono::milliseconds LongestSleep(128);

    for (int retry = 0; retry < NumYields; ++retry)
    {
        if (tryEnter())
            return;
        std::this_thread::yield();
    }

    // The owner has lost its processor: leave it room to finish.
    for (std::chrono::milliseconds delay(2); !tryEnter(); delay = std::min(delay * 2, LongestSleep))
        std::this_thread::sleep_for(delay);
}

} // namespace KVMISC
