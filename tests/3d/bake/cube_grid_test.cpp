/*
 * Checks a grid that sorts triangles by the direction in which they are seen from one centre, so
 * that a segment from there needs testing against a few of them only. Triangles are inserted, the
 * grid is compiled, and then it is read, either with `query()` or by walking a selection. The
 * tests compare it with brute force, probe the seams between the cube's faces, and hold it to that
 * order of calls.
 */
#include "support/expected_assertion.h"
#include "wyx/3d/bake/cube_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

using namespace KV3D;
using namespace KVMISC;

namespace
{

constexpr CVector Center(100, -40, 7);

// The point lies inside the triangle, halfway between the first corner and the middle of the
// opposite side.
CTriangle smallTriangleAround(const CVector &point)
{
    return {point + CVector(0.1f, 0, 0), point + CVector(-0.1f, 0.1f, -0.1f), point + CVector(-0.1f, -0.1f, 0.1f)};
}

TEST(CubeGrid, OffersEveryTriangleThatCutsASegmentAndFewOthers)
{
    std::mt19937 random(1);
    const auto within = [&](float reach)
    {
        std::uniform_real_distribution<float> along(-reach, reach);
        // Braces evaluate the three draws from left to right, which keeps the sequence the same
        // between compilers that share a distribution.
        return CVector{along(random), along(random), along(random)};
    };

    CCubeGrid<size_t> grid;
    grid.create(Center, 16);
    std::vector<CTriangle> triangles;
    for (size_t n = 0; n < 200; ++n)
    {
        const CVector place = Center + within(10);
        triangles.push_back({place + within(3), place + within(3), place + within(3)});
        grid.insert(triangles.back(), n);
    }
    grid.compile();

    size_t hits = 0;
    size_t offered = 0;
    for (int ray = 0; ray < 500; ++ray)
    {
        const CVector end = Center + within(15);
        const auto found = grid.query(end);
        offered += found.size();
        for (size_t n = 0; n < triangles.size(); ++n)
        {
            CPlane plane;
            plane.make(triangles[n].V0, triangles[n].V1, triangles[n].V2);
            CVector hit;
            if (!triangles[n].intersect(Center, end, hit, plane))
                continue;
            ++hits;
            // Exactly one, so a triangle that covers several cells must not be offered twice for a
            // ray.
            EXPECT_EQ(std::ranges::count(found, n), 1) << "ray " << ray << ", triangle " << n;
        }
    }
    // Guards against a scene with hardly any hits, in which the checks above would prove little.
    EXPECT_GT(hits, 200u);
    EXPECT_LT(offered, 10 * hits);
}

TEST(CubeGrid, FindsWhatLiesOnTheEdgesAndCornersOfTheCube)
{
    for (int code = 0; code < 27; ++code)
    {
        // The digits of `code` in base 3, less one: 5 gives (1, 0, -1), an edge of the cube. Only
        // 13 gives the null vector, which has no direction.
        const CVector direction(code % 3 - 1, code / 3 % 3 - 1, code / 9 - 1);
        if (direction == CVector::Null)
            continue;
        CCubeGrid<int> grid;
        grid.create(Center, 16);
        grid.insert(smallTriangleAround(Center + direction * 2), 5);
        grid.compile();

        grid.select(Center + direction * 4);
        ASSERT_FALSE(grid.isEndSel()) << direction.toString();
        EXPECT_EQ(grid.getSel(), 5);
        grid.nextSel();
        EXPECT_TRUE(grid.isEndSel());
        EXPECT_TRUE(grid.query(Center - direction * 4).empty()) << direction.toString();
    }
}

TEST(CubeGrid, IsFilledBeforeCompilingAndReadAfter)
{
    CCubeGrid<int> grid;
    grid.create(Center, 4);
    {
        const KVTEST::CExpectedAssertion early("_Compiled");
        EXPECT_TRUE(grid.query(Center).empty());
    }
    grid.compile();

    const KVTEST::CExpectedAssertion late("!_Compiled");
    // The late insertion must be dropped as well as reported, as the query below shows.
    grid.insert(smallTriangleAround(Center + CVector::K), 1);
    EXPECT_TRUE(grid.query(Center + CVector::K * 2).empty());
}

TEST(CubeGrid, CopyOwnsItsSelection)
{
    std::optional<CCubeGrid<int>> original(std::in_place);
    original->create(Center, 4);
    original->insert(smallTriangleAround(Center + CVector::K), 1);
    original->compile();
    original->select(Center + CVector::K * 2);
    ASSERT_FALSE(original->isEndSel());

    const CCubeGrid<int> copy = *original;
    // Destroys the source, so that a copy still leaning on its storage would fail below.
    original.reset();
    EXPECT_TRUE(copy.isEndSel());
    // The selection isn't copied, but the triangles are, even through a copy of a copy.
    CCubeGrid<int> selecting = copy;
    selecting.select(Center + CVector::K * 2);
    ASSERT_FALSE(selecting.isEndSel());
    EXPECT_EQ(selecting.getSel(), 1);
}

} // namespace
