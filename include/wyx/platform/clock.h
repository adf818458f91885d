#pragma once

#include <cstdint>
#include <ctime>

namespace KVPLATFORM
{

constexpr std::uint64_t TicksPerSecond = 1'000'000'000;

/// A counter with an arbitrary origin that never steps back and is the same on every processor.
std::uint64_t readTicks();

/// The calendar date and time of day, in the user's time zone, of a number of seconds since 1970.
std::tm toLocalTime(std::int64_t secondsSince1970);

} // namespace KVPLATFORM
