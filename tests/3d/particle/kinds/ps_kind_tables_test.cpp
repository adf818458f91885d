/*
 * Verifies the random phase table behind the fan lights: its rows get smoother as their number
 * grows, its bytes follow from the shared random sequence, and threads reading it together see the
 * same contents. CPhaseTable gives the tests access to the table, and each test calls
 * initRandomPhaseTable before reading rows.
 */
#include "wyx/3d/particle/kinds/ps_fan_light.h"
#include "wyx/misc/math/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace KV3D;

namespace
{

class CPhaseTable : public CPSFanLight
{
public:
    static const auto &rows() { return getPhaseTable(); }
};

} // namespace

TEST(PSFanLightPhases, RowsGrowSmootherWithTheirNumber)
{
    CPSFanLight::initRandomPhaseTable();
    const auto &rows = CPhaseTable::rows();
    // Sums the absolute steps between neighbouring entries, so a row that jumps about scores high
    // and a smooth one low.
    auto roughness = [&](uint32 row)
    {
        int total = 0;
        for (uint32 k = 1; k < CPSFanLight::PhaseRowSize; ++k)
            total += std::abs(int(rows[row][k]) - int(rows[row][k - 1]));
        return total;
    };
    EXPECT_GT(roughness(0), 4 * roughness(8));
    EXPECT_GT(roughness(8), roughness(31));
}

TEST(PSFanLightPhases, TakeTheirValuesFromTheSequenceWhereTheTableIsDrawn)
{
    // Each row as it is defined: a first value, then steps of row + 1 entries toward the next one, then 2 * row
    // passes that average each entry's two neighbours. Whatever comes later in the sequence follows all those draws.
    KVMISC::CRandom sequence = KVMISC::reserveRandom(0);
    CPSFanLight::initRandomPhaseTable();
    const sint32 drawnNext = KVMISC::nextRandom();
    for (uint32 row = 0; row < CPSFanLight::PhaseRows; ++row)
    {
        std::array<uint8, CPSFanLight::PhaseRowSize> expected{};
        float previous = float(sequence.next() & 0xff);
        for (uint32 entry = 0; entry < CPSFanLight::PhaseRowSize;)
        {
            // One draw serves each step, even when the row ends partway through it. In row 1,
            // values 10 and 20 give the entries 10 and 15, and the next step starts at 20.
            const float next = float(sequence.next() & 0xff);
            for (uint32 k = 0; k <= row && entry < CPSFanLight::PhaseRowSize; ++k)
                expected[entry++] = uint8(previous + float(k) * ((next - previous) / float(row + 1)));
            previous = next;
        }
        for (uint32 pass = 0; pass < 2 * row; ++pass)
        {
            // Averaging reads a copy of the previous pass; updating in place would feed new values
            // into the next entry. The two end entries keep their values, and neighbours 10 and 21
            // give 31 >> 1 = 15.
            const auto before = expected;
            for (uint32 k = 1; k + 1 < CPSFanLight::PhaseRowSize; ++k)
                expected[k] = uint8((before[k - 1] + before[k + 1]) >> 1);
        }
        EXPECT_EQ(CPhaseTable::rows()[row], expected) << "row " << row;
    }
    // Equal only if the table consumed exactly as many draws as the replay above.
    EXPECT_EQ(drawnNext, sequence.next());
}

TEST(PSFanLightPhases, AreBuiltOnceForThreadsThatAskTogether)
{
    CPSFanLight::initRandomPhaseTable();
    std::array<CPSFanLight::TPhaseTable, 4> seen{};
    {
        // Each thread writes its own element of seen, and the jthreads join when this scope
        // closes, before the comparisons read them.
        std::vector<std::jthread> threads;
        for (CPSFanLight::TPhaseTable &table : seen)
            threads.emplace_back([&table] { table = CPhaseTable::rows(); });
    }
    for (const CPSFanLight::TPhaseTable &table : seen)
        EXPECT_EQ(table, seen.front());
    // Four untouched tables would also be equal to each other, so this rules out the zeroed
    // initial state.
    EXPECT_NE(seen.front(), CPSFanLight::TPhaseTable{});
}
