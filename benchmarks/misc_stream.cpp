/*
 * Compares writing and reading a 64 MB vector through a memory stream with a plain memcpy of the
 * same bytes. The three works are timed in turn, and their order in the list fixes the indices
 * used in the reports: copy, write, read.
 */
#include "support/goal.h"

#include "wyx/misc/stream/mem_stream.h"

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr size_t Count = 16 * 1024 * 1024;
constexpr size_t ByteCount = Count * sizeof(uint32);
constexpr int Runs = 7;

std::vector<uint32> makeNumbers()
{
    std::vector<uint32> numbers(Count);
    std::iota(numbers.begin(), numbers.end(), 0);
    return numbers;
}

/// Like the streams that it is compared with, the copy has to touch new memory.
void copyToNewMemory(const std::vector<uint32> &numbers)
{
    // Left uninitialised, so that the memcpy is the first to touch the pages and no clearing pass
    // is added.
    const auto target = std::make_unique_for_overwrite<uint8[]>(ByteCount);
    std::memcpy(target.get(), numbers.data(), ByteCount);
    // Without these two calls the compiler could drop a copy that nobody reads.
    benchmark::DoNotOptimize(target.get());
    benchmark::ClobberMemory();
}

} // namespace

WYX_GOAL(NumbersThroughMemory)
{
    const std::vector<uint32> numbers = makeNumbers();
    CMemStream writing;
    const auto write = [&]
    {
        writing.clear();
        writing.write(numbers);
    };
    CMemStream reading;
    reading.write(numbers);
    // Turns the filled stream round for reading, once; each timed run then only rewinds it.
    reading.invert();
    const auto read = [&]
    {
        reading.resetBufPos();
        benchmark::DoNotOptimize(reading.read<std::vector<uint32>>());
    };
    const std::vector<double> seconds = bestSecondsInTurns({[&] { copyToNewMemory(numbers); }, write, read}, Runs);
    reportAtLeast("vector written to a memory stream, speed against memcpy", seconds[0] / seconds[1], 0.5);
    reportAtLeast("vector read from a memory stream, speed against memcpy", seconds[0] / seconds[2], 0.5);
}
