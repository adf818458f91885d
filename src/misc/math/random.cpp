#include "wyx/misc/math/random.h"

#include "noise_lattice.h"

#include <atomic>

namespace KVMISC
{

sint32 nextRandom()
{
    static constinit std::atomic<CRandom> shared = NoiseLattice.Generator;

    CRandom before = shared.load(std::memory_order_relaxed);
    for (;;)
    {
        CRandom after = before;
        const sint32 value = after.next();
        if (shared.compare_exchange_weak(before, after, std::memory_order_relaxed))
            return value;
    }
}

} // namespace KVMISC
