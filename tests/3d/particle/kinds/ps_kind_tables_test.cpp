#include "wyx/3d/particle/kinds/ps_fan_light.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace KV3D;

namespace
{

class CPhaseTable : public CPSFanLight
{
public:
    static const auto &rows() { return _RandomPhaseTab; }
};

} // namespace

TEST(PSFanLightPhases, RowsGrowSmootherWithTheirNumber)
{
    CPSFanLight::initRandomPhaseTable();
    const auto &rows = CPhaseTable::rows();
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
