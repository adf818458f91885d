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
    const auto target = std::make_unique_for_overwrite<uint8[]>(ByteCount);
    std::memcpy(target.get(), numbers.data(), ByteCount);
    benchmark::DoNotOptimize(target.get());
    benchmark::ClobberMemory();
}

} // namespace

WYX_GOAL(NumbersThroughMemory)
{
    const std::vector<uint32> numbers = makeNumbers();
    const double bare = bestSeconds([&] { copyToNewMemory(numbers); }, Runs);

    CMemStream stream;
    const auto write = [&]
    {
        stream.clear();
        stream.write(numbers);
    };
    reportAtLeast("vector written to a memory stream, speed against memcpy", bare / bestSeconds(write, Runs), 0.5);

    stream.invert();
    const auto read = [&]
    {
        stream.resetBufPos();
        benchmark::DoNotOptimize(stream.read<std::vector<uint32>>());
    };
    reportAtLeast("vector read from a memory stream, speed against memcpy", bare / bestSeconds(read, Runs), 0.5);
}
