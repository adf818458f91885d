#include "3d/mrm/mrm_collapse_queue.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

using namespace KV3D;

namespace
{

using TKey = std::pair<float, uint32>;

/// Takes entries as the collapser does: the dead ones on top are dropped, and the heap is refilled when it runs out.
bool dropDead(CMRMCollapseQueue &queue, const std::vector<bool> &dead)
{
    const auto isDead = [&](const CMRMCollapseQueue::CEntry &entry) { return bool(dead[entry.Sequence]); };
    do
    {
        while (!queue.empty())
        {
            if (!isDead(queue.top()))
                return true;
            queue.pop();
        }
    } while (queue.refill(isDead));
    return false;
}

} // namespace

// Against a sorted set of the live entries: pushes of costs with many ties, entries dying in place, live tops taken
// and compactions, in the proportions of a reduction, on either side of the heap's refill size.
TEST(CollapseQueue, HandsOutTheLiveEntriesByCostThenSequenceInEitherMode)
{
    for (const bool ordered : {false, true})
    {
        for (const uint32 initial : {10u, 3000u, 20000u})
        {
            std::mt19937 random(initial);
            CMRMCollapseQueue queue(ordered);
            std::set<TKey> live;
            std::vector<float> costs{0};
            std::vector<bool> dead{true};
            std::vector<uint32> maybeLive;
            const auto push = [&]
            {
                // Sewn edges cost less than nothing.
                const float cost = float(random() % 500) * 0.25f - 20;
                const auto sequence = uint32(dead.size());
                costs.push_back(cost);
                dead.push_back(false);
                live.insert({cost, sequence});
                maybeLive.push_back(sequence);
                queue.push({cost, sequence});
            };
            const auto kill = [&](uint32 sequence)
            {
                live.erase({costs[sequence], sequence});
                dead[sequence] = true;
            };
            const auto killAny = [&]
            {
                while (!maybeLive.empty())
                {
                    const size_t index = random() % maybeLive.size();
                    const uint32 sequence = maybeLive[index];
                    maybeLive[index] = maybeLive.back();
                    maybeLive.pop_back();
                    if (!dead[sequence])
                        return kill(sequence);
                }
            };

            for (uint32 entry = 0; entry < initial; ++entry)
                push();
            for (uint32 step = 0; !live.empty(); ++step)
            {
                ASSERT_TRUE(dropDead(queue, dead)) << ordered << " " << initial << " " << step;
                const CMRMCollapseQueue::CEntry &top = queue.top();
                ASSERT_EQ(TKey(top.Cost, top.Sequence), *live.begin()) << ordered << " " << initial << " " << step;
                // The top dies with its edge, and some of its neighbours are costed anew.
                kill(top.Sequence);
                for (uint32 count = 0; count < 3; ++count)
                    killAny();
                for (uint32 count = random() % 6; count > 0 && dead.size() < 2 * initial + 10; --count)
                    push();
                if (step % 97 == 0)
                    queue.eraseIf([&](const CMRMCollapseQueue::CEntry &entry) { return bool(dead[entry.Sequence]); });
            }
            EXPECT_FALSE(dropDead(queue, dead)) << ordered << " " << initial;
        }
    }
}
