/*
 * Tests the edges, grids and trees that collision is built on, one at a time and without a world,
 * against results worked out by hand. The shapes are chosen so that the numbers come out round, or
 * so that they fall on a rounding, a wrap or a tie. Where a stored form is tested, the expected
 * bytes are spelled out and compared with what storing gives.
 */
#include "support/records.h"
#include "wyx/misc/stream/stream_exceptions.h"
#include "wyx/vesk/chain_grid.h"
#include "wyx/vesk/collision_scratch.h"
#include "wyx/vesk/edge_collide.h"
#include "wyx/vesk/face_grid.h"
#include "wyx/vesk/outer_edge_mesh.h"
#include "wyx/vesk/quad_grid.h"
#include "wyx/vesk/sub_chain.h"
#include "wyx/vesk/surface_quad_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace KVTEST;
using namespace KVVESK;

namespace
{

CEdgeCollide makeEdge(const CVec2 &start, const CVec2 &end)
{
    CEdgeCollide edge;
    edge.setEnds(start, end);
    return edge;
}

TEST(CompressedPoint, TruncatesTowardZeroAndWraps)
{
    // A metre is 128 units: -0.0078 gives -0.998 and is cut to 0, and 1.99 gives 254.72 and is cut
    // to 254.
    EXPECT_EQ(CCompressedPoint::pack({-0.0078f, 1.99f, 0}), (CCompressedPoint{0, 254}));
    // 256 m is 32768 units, one more than a signed 16-bit number holds, so it comes back as
    // -32768.
    EXPECT_EQ(CCompressedPoint::pack({256, -1, 0}), (CCompressedPoint{-32768, -128}));
}

TEST(EdgeCollide, CrossesExactlyOrSaysWhyItCannot)
{
    const CEdgeCollide edge = makeEdge({0, 0}, {2, 0});
    TPointMoveIssue issue = EdgeNull;
    // The move rises 3 m and meets the edge after the first of them, which gives the exact
    // fraction 1/3.
    EXPECT_EQ(edge.testPointMove({1, -1}, {1, 2}, issue), (CExactRatio{1, 3}));
    // On the line of the edge, but beyond its end at x = 2. A move on that line that covers part
    // of the edge is ambiguous instead, as the cases below show.
    EXPECT_EQ(edge.testPointMove({3, 0}, {5, 0}, issue), CEdgeCollide::NoCrossing);
    // Multiplied crosswise, the two ratios differ by 1 in numbers near 2 to the 124th, so neither
    // 64-bit products nor doubles could order them.
    EXPECT_LT((CExactRatio{(1ll << 62) - 2, (1ll << 62) - 1}), (CExactRatio{(1ll << 62) - 1, 1ll << 62}));

    const struct
    {
        CVec2 Start, End;
        TPointMoveIssue Issue;
    } cases[] = {{{1, 0}, {3, 0}, ParallelEdges},
                 {{1, 0}, {1, 1}, StartOnEdge},
                 {{3, 0}, {-1, 0}, ParallelEdges},
                 {{1, -1}, {1, 0}, StopOnEdge},
                 {{2, -1}, {2, 1}, TraverseEndPoint}};
    for (const auto &[start, end, expected] : cases)
    {
        EXPECT_EQ(edge.testPointMove(start, end, issue), CEdgeCollide::Ambiguous);
        EXPECT_EQ(issue, expected);
    }
}

TEST(EdgeCollide, SweepsDiscsAndBoxes)
{
    const CEdgeCollide edge = makeEdge({0, 0}, {0, 10});
    CVec2 normal;
    EXPECT_EQ(edge.testDiscMove({2, 5}, {4, 0}, 0.5f, normal), 1);
    EXPECT_EQ(edge.testDiscMove({0.4f, 5}, {-1, 0}, 0.5f, normal), 0);
    // The disc comes down on the end at y = 10 and touches it when its centre is at 11, after 1 m
    // of 4.
    EXPECT_EQ(edge.testDiscMove({0, 12}, {0, -4}, 1, normal), 0.25f);
    EXPECT_EQ(normal, CVec2(0, 1));

    const TQuadCorners box{{{1, 4}, {2, 4}, {2, 6}, {1, 6}}};
    // The near side of the box is at x = 1 and covers that metre halfway through a move of 2 m.
    EXPECT_FLOAT_EQ(edge.testQuadMove({1.5f, 5}, {-2, 0}, box, normal), 0.5f);
    EXPECT_EQ(normal, CVec2(1, 0));
    EXPECT_FALSE(edge.testQuadOverlap(box));
    // Both ends of this edge lie outside the box, so a test of its ends alone would miss the
    // overlap.
    EXPECT_TRUE(makeEdge({0, 4}, {3, 6}).testQuadOverlap(box));
}

TEST(EdgeCollide, MeetsABoxAtTheSameTimeAtEveryLengthOfItsSidesEdgeAndMove)
{
    // A box of 4 by 2 m moving in x onto a wall across its way, in the time of a move of `length`.
    for (const float length : {1.f, 100.f, 200.f, 1000.f, 1e5f, 1e6f, 1e9f})
        for (const float wall : {1.f, 10.f, 160.f, 1000.f})
        {
            const CEdgeCollide edge = makeEdge({8, -wall}, {8, wall});
            const TQuadCorners box{{{-2, -1}, {2, -1}, {2, 1}, {-2, 1}}};
            CVec2 normal;
            // The front of the box starts at x = 2, 6 m from the wall: a move of 100 m hits at
            // 0.06, and one of 1 m falls short, which counts as 1.
            EXPECT_FLOAT_EQ(edge.testQuadMove({}, {length, 0}, box, normal), length < 6 ? 1 : 6 / length)
                << length << " against " << wall;
        }
}

TEST(ChainGrid, SelectsRowByRowAlsoFromColumnsTooLongForShortOffsets)
{
    // Sub-chain k is one edge in cell (k % 2, k % 5) of a grid of 2 x 5 cells. With 50,000 of them, each column holds
    // 75,000 words, more than 16-bit offsets within a column reach.
    for (const uint32 count : {20u, 50000u})
    {
        std::vector<CSubChain> subChains(count);
        for (uint32 k = 0; k < count; ++k)
        {
            // 2 and 5 share no factor, so k % 10 decides the cell and the ten cells fill evenly,
            // with 2 sub-chains each out of 20 and 5,000 each out of 50,000.
            const CVector corner(1 + 4.f * float(k % 2), 1 + 4.f * float(k % 5), 0);
            subChains[k].Vertices = {CCompressedPoint::pack(corner), CCompressedPoint::pack(corner + CVector(1, 1, 0))};
        }
        CChainGrid grid;
        grid.build(subChains);
        ASSERT_EQ(grid.getCellsX() * grid.getCellsY(), 10u);

        CCollisionScratch scratch;
        const auto selected = [&](float left, float bottom, float right, float top)
        {
            CAxisBox box;
            box.setFromMinMax({left, bottom, 0}, {right, top, 0});
            grid.selectEdges(box, scratch);
            std::vector<uint32> ids;
            for (const CEdgeSpan &span : scratch.EdgeSpans)
            {
                EXPECT_EQ(span.FirstEdge, 0);
                EXPECT_EQ(span.EndEdge, 1);
                ids.push_back(span.SubChain);
            }
            return ids;
        };
        // The cells row by row, and in each the sub-chains in the order they were added.
        const auto expected = [&](uint32 firstColumn, uint32 endColumn, uint32 firstRow, uint32 endRow)
        {
            std::vector<uint32> ids;
            for (uint32 row = firstRow; row < endRow; ++row)
                for (uint32 column = firstColumn; column < endColumn; ++column)
                    for (uint32 k = 0; k < count; ++k)
                        if (k % 2 == column && k % 5 == row)
                            ids.push_back(k);
            return ids;
        };
        EXPECT_EQ(selected(1, 1, 2, 2), expected(0, 1, 0, 1)) << count;
        EXPECT_EQ(selected(5, 13, 6, 14), expected(1, 2, 3, 4)) << count;
        EXPECT_EQ(selected(5, 5, 6, 18), expected(1, 2, 1, 5)) << count;
        EXPECT_EQ(selected(1, 9, 6, 18), expected(0, 2, 2, 5)) << count;
    }
}

TEST(QuadGrid, WrapsAndSelectsInReverseOrderOfDiscovery)
{
    CQuadGrid<int> grid;
    grid.create(256, 2);
    const auto select = [&](float left, float right)
    {
        grid.select({left, 0, 0}, {right, 1, 0});
        std::vector<int> found;
        for (const int element : grid)
            found.push_back(element);
        return found;
    };
    const auto first = grid.insert({-1, 0, 0}, {1, 1, 0}, 1);
    grid.insert({2, 0, 0}, {2, 0, 0}, 2);
    // Its corners lie 600 m apart in x, more than the 512 m (256 cells of 2 m) after which the
    // grid repeats, and the selections below find it wherever they look.
    grid.insert({600, 1, 0}, {0, 0, 0}, 3);

    // 511 to 515 is the same stretch as -1 to 3 in a grid that repeats after 512 m, and all three
    // elements lie there.
    EXPECT_EQ(select(511, 515), std::vector({2, 3, 1}));
    EXPECT_EQ(*grid.erase(grid.begin()), 3);
    EXPECT_EQ(select(100, 101), std::vector({3}));
    // Element 1 is not in the selection just made, so there is no next element to return.
    EXPECT_TRUE(grid.erase(first) == grid.end());
    EXPECT_EQ(select(-1, 3), std::vector({3}));
}

TEST(FaceGrid, RepeatsAndTruncates)
{
    CFaceGrid grid;
    EXPECT_TRUE(grid.select({1, 1, 0}).empty());

    CFaceGrid::CFaceGridBuild build;
    build.init(64, 4);
    build.insert({250, 0, 0}, {262, 1, 0}, 9);
    grid.create(build);
    // 64 cells of 4 m repeat after 256 m, and the face fills cells 62, 63, 0 and 1. So 249 is
    // found through cell 62 although the face starts at 250, and 512 falls in cell 0.
    for (const float x : {249.f, -1.f, 7.f, 512.f})
        EXPECT_EQ(grid.select({x, 0, 0}).size(), 1u) << x;
    EXPECT_TRUE(grid.select({8, 0, 0}).empty());
}

TEST(OuterEdgeMesh, StoresItsEdgesInOrderedRunsAndRefusesARunOutsideThem)
{
    COuterEdgeMesh mesh;
    mesh.setEdges({{{0, 0, 0}, 0}, {{2, 0, 0}}, {{1, 1, 0}}, {{0, 0, 0}, COuterEdge::LoopEnd}});
    mesh.setLinks({{1, 2, 3}});

    const auto stored = [](uint32 first, uint32 last)
    {
        CBytes bytes;
        bytes.u8(0).u32(4).f32(0, 0, 0).u32(0).f32(2, 0, 0).u32(-1).f32(1, 1, 0).u32(-1).f32(0, 0, 0).u32(-2);
        bytes.u32(2, 0, 1).u8(1).u32(first, last).u8(0).u32(1).u16(1, 2, 3).fill(25);
        return bytes.bytes();
    };
    EXPECT_EQ(storedBytes(mesh), stored(1, 3));
    EXPECT_EQ(storedBytes(readStored<COuterEdgeMesh>(stored(1, 3))), stored(1, 3));

    // A run ends on one of the four edges, at or after its first.
    for (const auto &[first, last] : {std::pair{1u, 4u}, {3u, 1u}})
    {
        COuterEdgeMesh damaged;
        EXPECT_THROW(loadFromBytes(damaged, stored(first, last)), KVMISC::EInvalidDataStream) << first << " " << last;
    }
}

TEST(SurfaceQuadTree, MergesThinSquaresAndBlendsAcrossTheirSides)
{
    CSurfaceQuadTree tree;
    tree.init(1, 3, {}, 4);
    // The tree reaches 4 m to either side of the origin, so the last vertex is outside it. The
    // first two share the south-west quarter and differ in height by 1 m, no more than the
    // thickness, so they merge into one leaf of height 10.5.
    for (const CVector &vertex : {CVector(-3, -3, 10), {-1, -1, 11}, {1, -1, 20}, {3, -1, 90}, {9, 9, 500}})
        tree.addVertex(vertex);
    tree.compile();

    const auto copy = readStored<CSurfaceQuadTree>(storedBytes(CSurfaceQuadTree(tree)));
    EXPECT_TRUE(copy.check());
    EXPECT_EQ(copy.getLeaf({0, 0, 0})->getLevel(), 2);
    EXPECT_EQ(copy.getLeaf({1, 1, 0}), nullptr);
    EXPECT_EQ(copy.getInterpZ({-2, -2, 0}), 10.5f);

    // The leaf at (1, -1) touches the one under the point; the leaf at (3, -1) does not.
    const double own = 1 / (2.25 * 1);
    const double neighbour = 1 / (1.5 * std::hypot(3, 0));
    // The weights are 4/9 for the point's own leaf, 1 m from its centre, and 2/9 for the
    // neighbour, 3 m away, which gives about 13.67. A leaf counts for less the farther its centre
    // is.
    EXPECT_NEAR(copy.getInterpZ({-2, -1, 0}), (own * 10.5 + neighbour * 20) / (own + neighbour), 1e-4);
}

TEST(SurfaceQuadTree, FindsTheLeafOnEverySideOfEverySquareOfAnOddlyPlacedTree)
{
    // Squares whose centre and half size do not add exactly: a child's side, rebuilt from its own centre and half
    // size, may lie a rounding inside its parent's, and the points of that side must still be found.
    for (const auto &[center, halfSize] : {std::pair{CVector(0.1f, 0.7f, 0), 0.3f},
                                           {CVector(1234.567f, -89.1f, 0), 77.7f},
                                           {CVector(-5e5f, 3.3e4f, 0), 160.1f}})
    {
        constexpr uint32 Levels = 4;
        CSurfaceQuadTree tree;
        tree.init(0, Levels, center, halfSize);
        const float cell = halfSize / float(1 << (Levels - 1));
        std::vector<CVector> sides;
        for (int i = 0; i <= 1 << Levels; ++i)
        {
            for (int j = 0; j <= 1 << Levels; ++j)
            {
                const CVector point(center.x - halfSize + float(i) * cell, center.y - halfSize + float(j) * cell,
                                    float(i + j));
                // Rounding can put an outermost point just outside the tree's own box; such a
                // point is left out, as no leaf has to hold it.
                if (tree.getBBox().include(point))
                    sides.push_back(point);
            }
        }
        for (const CVector &point : sides)
            tree.addVertex(point);
        tree.compile();
        for (const CVector &point : sides)
            EXPECT_NE(tree.getLeaf(point), nullptr) << point.x << " " << point.y;
    }
}

TEST(SurfaceQuadTree, StoresItsLimitsBoxAndNodesFieldByField)
{
    CSurfaceQuadTree tree;
    tree.init(2, 1, {1, 2, 3}, 4);
    tree.addVertex({1, 2, 5});
    // Version, thickness, level, box; then the root leaf: heights, level, thickness, centre and half-size.
    const Bytes expected =
        CBytes().u8(0).f32(2).u8(1).u8(0).f32(1, 2, 3, 4, 4, 10000).u8(1).f32(5, 5).u8(1).f32(2, 1, 2, 4).bytes();
    EXPECT_EQ(storedBytes(tree), expected);
}

} // namespace
