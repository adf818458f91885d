#include "support/records.h"
#include "wyx/3d/particle/makers/plane_basis.h"

#include <gtest/gtest.h>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

TEST(PlaneBasis, IsStoredAsSixFloatsWithoutVersion)
{
    const CPlaneBasis basis({1, 2, 3}, {-4, 0.5f, 6});
    const Bytes stored = CBytes().f32(1, 2, 3, -4, 0.5f, 6);
    EXPECT_EQ(storedBytes(basis), stored);
    EXPECT_EQ(readStored<CPlaneBasis>(stored), basis);
}

} // namespace
