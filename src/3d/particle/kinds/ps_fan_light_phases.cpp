/*
 * Fills the table of random phases that makes the blades of fan lights flicker unevenly.
 * Initialising only reserves the random numbers; the first request for the table then builds it
 * under a lock, and later requests skip the lock.
 */
#include "wyx/3d/particle/kinds/ps_fan_light.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/random.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace KV3D
{

namespace
{

using KVMISC::CRandom;

/// A row is drawn as a first value and then one for each step of row + 1 entries.
constexpr uint64 countPhaseDraws()
{
    uint64 draws = 0;
    for (uint32 row = 0; row < CPSFanLight::PhaseRows; ++row)
        draws += 1 + (CPSFanLight::PhaseRowSize + row) / (row + 1);
    return draws;
}

/// The generator that gives the values of a table not built yet.
std::optional<CRandom> PendingDraws;
std::atomic<bool> TablePending = false;
std::mutex Building;

void buildPhaseTable(CRandom &random, CPSFanLight::TPhaseTable &table)
{
    for (uint32 row = 0; row < CPSFanLight::PhaseRows; ++row)
    {
        std::array<uint8, CPSFanLight::PhaseRowSize> &phases = table[row];
        float previous = float(random.next() & 0xff);
        uint32 entry = 0;
        while (entry < CPSFanLight::PhaseRowSize)
        {
            const float next = float(random.next() & 0xff);
            const float delta = (next - previous) / float(row + 1);
            // Goes in a straight line from one draw to the next. In row 2, from 0 to 90, the
            // entries are 0, 30 and 60; 90 starts the next run.
            for (uint32 k = 0; k <= row && entry < CPSFanLight::PhaseRowSize; ++k)
                phases[entry++] = uint8(previous + float(k) * delta);
            previous = next;
        }
        for (uint32 pass = 0; pass < 2 * row; ++pass)
        {
            // Averaging reads from a copy, so an entry never mixes in a neighbour already changed
            // in this pass. The two end entries stay as drawn.
            const std::array<uint8, CPSFanLight::PhaseRowSize> before = phases;
            for (uint32 k = 1; k + 1 < CPSFanLight::PhaseRowSize; ++k)
                phases[k] = uint8((before[k - 1] + before[k + 1]) >> 1);
        }
    }
}

} // namespace

CPSFanLight::TPhaseTable CPSFanLight::_RandomPhaseTab{};
std::atomic<bool> CPSFanLight::_RandomPhaseTabInitialized = false;

void CPSFanLight::initRandomPhaseTable()
{
    const std::lock_guard lock(Building);
    PendingDraws = KVMISC::reserveRandom(countPhaseDraws());
    // Says that the table may be asked for, not that it is built.
    _RandomPhaseTabInitialized.store(true, std::memory_order_relaxed);
    TablePending.store(true, std::memory_order_release);
}

const CPSFanLight::TPhaseTable &CPSFanLight::getPhaseTable()
{
    // The acquire pairs with the release after building, so a thread that sees the flag cleared by
    // the build also sees the finished rows.
    if (TablePending.load(std::memory_order_acquire))
    {
        const std::lock_guard lock(Building);
        // A thread that waited for the lock finds the draws gone and does not build again.
        if (PendingDraws)
        {
            buildPhaseTable(*PendingDraws, _RandomPhaseTab);
            PendingDraws.reset();
            TablePending.store(false, std::memory_order_release);
        }
    }
    return _RandomPhaseTab;
}

} // namespace KV3D
