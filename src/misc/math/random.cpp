/*
 * Draws from one generator shared by all threads, either a value at a time or as a reserved
 * stretch.
 */
#include "wyx/misc/math/random.h"

#include "noise_lattice.h"

#include <atomic>

namespace KVMISC
{

namespace
{

constinit std::atomic<CRandom> SharedGenerator = NoiseLattice.Generator;

} // namespace

sint32 nextRandom()
{
    CRandom before = SharedGenerator.load(std::memory_order_relaxed);
    for (;;)
    {
        CRandom after = before;
        const sint32 value = after.next();
        // A failed exchange reloads `before`, so the step is redone from the newer state and no
        // two callers take the same one.
        if (SharedGenerator.compare_exchange_weak(before, after, std::memory_order_relaxed))
            return value;
    }
}

// Returns the state before the skip, for the caller to draw from privately.
CRandom reserveRandom(uint64 count)
{
    CRandom before = SharedGenerator.load(std::memory_order_relaxed);
    for (;;)
    {
        CRandom after = before;
        after.skip(count);
        if (SharedGenerator.compare_exchange_weak(before, after, std::memory_order_relaxed))
            return before;
    }
}

} // namespace KVMISC
