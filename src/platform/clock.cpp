#include "wyx/platform/clock.h"

#include <chrono>

namespace KVPLATFORM
{

std::uint64_t readTicks()
{
    using TTicks = std::chrono::duration<std::uint64_t, std::ratio<1, TicksPerSecond>>;
    return std::chrono::duration_cast<TTicks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::tm toLocalTime(std::int64_t secondsSince1970)
{
    const std::time_t time = secondsSince1970;
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

} // namespace KVPLATFORM
