/*
 * Checks clipping, convex splitting, hulls, containment, overlap and rasterising of polygons, in
 * space and in the plane. Shapes are written as lists of plane points and turned into the type
 * under test by flat or spatial; reversed gives the other winding. Known shapes are compared with
 * exact results, while random stars are tested by relations that do not depend on the shape, such
 * as the areas of the parts against the area of the whole. The random tests start their own
 * generator, so each run sees the same shapes.
 */
#include "math_support.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/misc/math/polygon.h"
#include "wyx/misc/math/polygon_2d.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

using TPoints = std::vector<CVec2>;
using TBorders = CPolygon2D::TBorders;

const TPoints Square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
// Counter-clockwise like Square, with its one inner corner at (1, 1).
const TPoints LShape{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

TPoints reversed(const TPoints &points)
{
    return {points.rbegin(), points.rend()};
}

CPolygon2D flat(const TPoints &points)
{
    CPolygon2D polygon;
    polygon.Vertices = points;
    return polygon;
}

CPolygon spatial(const TPoints &points)
{
    CPolygon polygon;
    for (const CVec2 &point : points)
        polygon.Vertices.push_back(point.toVector());
    return polygon;
}

/// Counter-clockwise around the origin; convex when the two radii are equal.
TPoints drawStar(CRandom &random, float minRadius, float maxRadius)
{
    TPoints points;
    // The steps stay under half a turn, also the one that closes the outline, so the origin lies
    // inside. Equal radii put the points on a circle.
    for (float angle = draw(random, 0, 0.5f); angle < 6.2f; angle += draw(random, 0.2f, 1.2f))
        points.push_back(CVec2(std::cos(angle), std::sin(angle)) * draw(random, minRadius, maxRadius));
    return points;
}

// Signed: counter-clockwise outlines count as positive and clockwise holes as negative. Square
// gives (0 + 16 + 16 + 0) / 2 = 16.
double areaOf(const CPolygon &polygon)
{
    double sum = 0;
    for (size_t i = 0; i < polygon.Vertices.size(); ++i)
        sum += polygon.Vertices[i].cross(polygon.Vertices[(i + 1) % polygon.Vertices.size()]).z;
    return sum / 2;
}

// Checks the return value itself and hands back the pieces in list order, also those found before
// a failure.
std::vector<TPoints> split(const CPolygon &polygon, bool succeeds = true)
{
    std::list<CPolygon> pieces;
    EXPECT_EQ(polygon.toConvexPolygons(pieces, CMatrix::Identity), succeeds);
    std::vector<TPoints> result;
    for (const CPolygon &piece : pieces)
        result.push_back(CPolygon2D(piece).Vertices);
    return result;
}

// Row i covers y = MinimumY + i and gives its first and last x, both included. A row whose first
// is greater than its second is empty.
struct CRaster
{
    sint32 MinimumY = 0;
    TBorders Rows;

    bool operator==(const CRaster &) const = default;
    bool holds(sint32 x, sint32 y) const
    {
        // For a y under MinimumY the negative difference turns into a huge size_t, so the one
        // comparison with Rows.size() rejects rows on either side.
        const size_t row = y - MinimumY;
        return row < Rows.size() && Rows[row].first <= x && x <= Rows[row].second;
    }
};

// The parameter's type picks the overload without a row window.
CRaster rasterise(const TPoints &points, void (CPolygon2D::*compute)(TBorders &, sint32 &) const)
{
    CRaster raster;
    (flat(points).*compute)(raster.Rows, raster.MinimumY);
    return raster;
}

TEST(Polygon, FrontAndBackClipsSumToTheWhole)
{
    CRandom random;
    for (int trial = 0; trial < 200; ++trial)
    {
        CPolygon back = spatial(drawStar(random, 1, 8));
        const double whole = areaOf(back);
        CPlane plane;
        plane.make(drawVector(random), drawVector(random));

        CPolygon front;
        // Each edge yields at most an end point and one crossing, so twice the count is room
        // enough.
        front.Vertices.resize(2 * back.Vertices.size());
        front.Vertices.resize(
            plane.clipPolygonFront(back.Vertices.data(), front.Vertices.data(), uint32(back.Vertices.size())));
        // Clips in place, so the front part has to be taken first.
        back.clip(&plane, 1);
        // Signed areas add up even where the cut leaves a concave star in several parts joined
        // along the plane.
        ASSERT_NEAR(areaOf(back) + areaOf(front), whole, 1e-3);
    }
}

// Keeping x <= 3 replaces the corner (4, 0) by (3, 0) and (3, 1), and keeping x <= 4.5 replaces
// (5, 2) by (4.5, 1) and (4.5, 3), so each result has one vertex more than its source.
TEST(Polygon, ACutCornerAddsAVertex)
{
    CPolygon triangle({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
    CPolygon hexagon;
    hexagon.Vertices = {{2, 0, 0}, {4, 0, 0}, {5, 2, 0}, {4, 4, 0}, {2, 4, 0}, {1, 2, 0}};
    CPlane atThree;
    atThree.make(CVector(1, 0, 0), CVector(3, 0, 0));
    CPlane atFourAndAHalf;
    atFourAndAHalf.make(CVector(1, 0, 0), CVector(4.5f, 0, 0));
    // On a thread of its own, whose clipping buffer starts empty and then grows from the triangle to the hexagon.
    std::thread(
        [&]
        {
            triangle.clip(&atThree, 1);
            hexagon.clip(&atFourAndAHalf, 1);
        })
        .join();
    using testing::UnorderedElementsAre;
    EXPECT_THAT(triangle.Vertices,
                UnorderedElementsAre(CVector(0, 0, 0), CVector(3, 0, 0), CVector(3, 1, 0), CVector(0, 4, 0)));
    EXPECT_THAT(hexagon.Vertices,
                UnorderedElementsAre(CVector(2, 0, 0), CVector(4, 0, 0), CVector(4.5f, 1, 0), CVector(4.5f, 3, 0),
                                     CVector(4, 4, 0), CVector(2, 4, 0), CVector(1, 2, 0)));
}

TEST(Polygon, BasisFlattensATriangle)
{
    const CPolygon triangle({1, 2, 3}, {4, 2, 7}, {0, 5, 1});
    CMatrix basis;
    triangle.buildBasis(basis);
    // The basis has its xy plane in the triangle, so in its coordinates z vanishes.
    for (const CVector &vertex : triangle.Vertices)
        EXPECT_NEAR(basis.inverted().mulPoint(vertex).z, 0, 1e-5);
    EXPECT_EQ(storedBytes(triangle), CBytes().u8(0).u32(3).f32(1, 2, 3, 4, 2, 7, 0, 5, 1).bytes());
    EXPECT_EQ(storedBytes(CPolygon2D(triangle)), CBytes().u8(0).u32(3).f32(1, 2, 4, 2, 0, 5).bytes());
}

// The triplets of the unit square span equal areas, so the first, 0 1 2, wins. The values 7, 8 and
// 9 show that the indices are left alone when the vertices lie in one line or are too few.
TEST(Polygon, BestTripletIsTheFirstLargestAndNeedsThreeVertices)
{
    const auto tripletOf = [](const auto &polygon)
    {
        std::vector<uint32> indices{7, 8, 9};
        polygon.getBestTriplet(indices[0], indices[1], indices[2]);
        return indices;
    };
    using TIndices = std::vector<uint32>;
    const TPoints unitSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(tripletOf(spatial(unitSquare)), (TIndices{0, 1, 2}));
    EXPECT_EQ(tripletOf(flat(unitSquare)), (TIndices{0, 1, 2}));
    const TPoints inLine{{0, 0}, {1, 1}, {3, 3}};
    EXPECT_EQ(tripletOf(spatial(inLine)), (TIndices{7, 8, 9}));
    EXPECT_EQ(tripletOf(flat(inLine)), (TIndices{7, 8, 9}));

    const CExpectedAssertion tooFew("Vertices.size() >= 3");
    const CAssertionSites sites;
    EXPECT_EQ(tripletOf(spatial({{0, 0}, {1, 0}})), (TIndices{7, 8, 9}));
    EXPECT_EQ(tripletOf(flat({{0, 0}, {1, 0}})), (TIndices{7, 8, 9}));
    EXPECT_EQ(sites.Functions,
              std::vector<std::string>({"KVMISC::CPolygon::getBestTriplet", "KVMISC::CPolygon2D::getBestTriplet"}));
}

TEST(Polygon, SplitsIntoKnownPieces)
{
    using TPieces = std::vector<TPoints>;
    // The inner corner (1, 1) is joined to (0, 0), which leaves two convex pieces.
    EXPECT_EQ(split(spatial(LShape)), (TPieces{{{0, 0}, {2, 0}, {2, 1}, {1, 1}}, {{0, 0}, {1, 1}, {1, 2}, {0, 2}}}));
    // A clockwise outline fails, but a piece cut off before the failure stays in the list.
    EXPECT_EQ(split(spatial(reversed(LShape)), false), (TPieces{{{1, 2}, {1, 1}, {2, 1}}}));
    EXPECT_EQ(split(spatial(reversed(Square)), false), TPieces());
    // A point given twice, also as the last vertex, is one corner.
    EXPECT_EQ(split(spatial({{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}})), (TPieces{Square}));
    EXPECT_EQ(split(spatial({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}})),
              (TPieces{{{0, 0}, {2, 0}, {2, 1}, {1, 1}}, {{0, 0}, {1, 1}, {1, 2}, {0, 2}}}));
    EXPECT_EQ(split(spatial({{0, 0}, {1, 0}, {1, 0}})), (TPieces{{{0, 0}, {1, 0}, {1, 0}}}));

    CPolygon frame = spatial(Square);
    // A hole without vertices is refused, and the frame can still be used for the next call.
    EXPECT_FALSE(frame.spliceHoles({CPolygon()}, CMatrix::Identity));
    ASSERT_TRUE(frame.spliceHoles({spatial({{1, 1}, {1, 3}, {3, 3}, {3, 1}})}, CMatrix::Identity));
    // The hole runs clockwise, against the outline. Four pieces of area 3 make 12, which is 16 for
    // the frame less 4 for the hole.
    EXPECT_EQ(split(frame), (TPieces{{{0, 4}, {0, 0}, {1, 1}, {1, 3}},
                                     {{4, 4}, {0, 4}, {1, 3}, {3, 3}},
                                     {{4, 0}, {4, 4}, {3, 3}, {3, 1}},
                                     {{3, 1}, {1, 1}, {0, 0}, {4, 0}}}));
}

TEST(Polygon, ConvexPiecesSumToTheOutlineLessItsHole)
{
    CRandom random;
    for (int trial = 0; trial < 200; ++trial)
    {
        CPolygon outline = spatial(drawStar(random, 4, 12));
        double remaining = areaOf(outline);
        if (trial % 2 == 1)
        {
            // The outline's edges stay more than 2 from the origin, so a hole of radius 1 fits
            // inside.
            const CPolygon hole = spatial(reversed(drawStar(random, 1, 1)));
            // Adds a negative area, since the hole is clockwise.
            remaining += areaOf(hole);
            ASSERT_TRUE(outline.spliceHoles({hole}, CMatrix::Identity));
        }
        for (const TPoints &piece : split(outline))
        {
            EXPECT_TRUE(flat(piece).checkConvexity()) << trial;
            // The rest ends away from zero if a piece is missing, too large or counted twice.
            remaining -= spatial(piece).getArea();
        }
        EXPECT_NEAR(remaining, 0, 1e-3) << trial;
    }
}

TEST(Polygon, SplitsACombWhoseEdgesCutEachOthersLines)
{
    // The gaps deepen from right to left, so that each tooth's sides cross the lines of all the gaps after it:
    // a partition of the edges would hold tens of thousands of pieces.
    constexpr int Teeth = 300;
    CPolygon comb = spatial({{0, -1}, {2 * Teeth, -1}});
    for (int tooth = Teeth - 1; tooth >= 0; --tooth)
    {
        const auto left = static_cast<float>(2 * tooth);
        // Rises from 1 at the left end to 8.97 at the right, under teeth of height 10.
        const float gap = 1 + 8 * static_cast<float>(tooth) / Teeth;
        // Along the top of the tooth from right to left, down its left side, then along the gap,
        // which keeps the outline counter-clockwise.
        for (const CVec2 &corner : TPoints{{left + 2, 10}, {left + 1, 10}, {left + 1, gap}, {left, gap}})
            comb.Vertices.push_back(corner.toVector());
    }
    double remaining = areaOf(comb);
    const std::vector<TPoints> pieces = split(comb);
    for (const TPoints &piece : pieces)
    {
        ASSERT_TRUE(flat(piece).checkConvexity());
        remaining -= spatial(piece).getArea();
    }
    EXPECT_NEAR(remaining, 0, 1e-2);
}

TEST(Polygon2D, TellsWindingConvexityAndCrossings)
{
    // LShape alone is not convex. Three points in one line pass as convex, and their order still
    // decides the winding.
    for (const TPoints &points : {Square, LShape, TPoints{{0, 0}, {1, 1}, {-1, 1}}, TPoints{{0, 0}, {1, 0}, {2, 0}}})
    {
        EXPECT_TRUE(flat(points).isCCWOriented());
        EXPECT_FALSE(flat(reversed(points)).isCCWOriented());
        EXPECT_EQ(flat(points).checkConvexity(), points != LShape);
        EXPECT_FALSE(flat(points).hasSelfIntersection());
    }
    // Two runs or two corners on the lowest row, of which only the first met tells the winding.
    for (const TPoints &points : {TPoints{{0, 0}, {1, 0}, {1, 2}, {2, 2}, {2, 0}, {3, 0}, {3, 3}, {0, 3}},
                                  TPoints{{0, 0}, {1, 2}, {2, 0}, {3, 3}, {-1, 3}}})
    {
        EXPECT_TRUE(flat(points).isCCWOriented());
        EXPECT_FALSE(flat(reversed(points)).isCCWOriented());
    }
    EXPECT_TRUE(flat({{0, 0}, {2, 2}, {2, 0}, {0, 2}}).hasSelfIntersection());
    // The closing edge from (3, 1) to (0, 0) meets x = 2 at y = 2/3, on the second edge.
    EXPECT_TRUE(flat({{0, 0}, {2, 0}, {2, 2}, {3, 1}}).hasSelfIntersection()) << "only the closing edge crosses";
}

TEST(Polygon2D, HullDropsInnerVerticesOnly)
{
    // The hull keeps the winding of the source and puts its lowest vertex, the leftmost of
    // several, second. Vertices on the border stay, such as (1, 0) between (0, 0) and (2, 0); only
    // when the points share one line do those between the ends go.
    const std::pair<TPoints, TPoints> cases[] = {
        {{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}}, {{0, 2}, {0, 0}, {2, 0}, {2, 2}}},
        {{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {1, 1}}, {{2, 0}, {0, 0}, {0, 2}, {2, 2}}},
        {{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 2}, {0, 0}, {1, 0}, {2, 0}, {2, 2}}},
        {{{0, 0}, {2, 0}, {2, 1}, {2, 2}, {0, 2}}, {{0, 2}, {0, 0}, {2, 0}, {2, 1}, {2, 2}}},
        {{{0, 0}, {4, 0}, {0, 4}, {1, 1}}, {{0, 4}, {0, 0}, {4, 0}}},
        // A repeated point takes part once.
        {{{0, 0}, {0, 0}, {4, 0}, {0, 4}, {1, 1}}, {{0, 4}, {0, 0}, {4, 0}}},
        {{{0, 0}, {4, 1}, {4, 1}, {2, 1}, {0, 2}}, {{0, 2}, {0, 0}, {4, 1}}},
        {{{1, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 0}}, {{0, 4}, {1, 0}, {4, 0}, {4, 4}}},
        {{{2, 2}, {2, 2}, {2, 2}, {2, 2}}, {{2, 2}}},
        // Points in one line give the ends of their segment.
        {{{1, 4}, {2, 4}, {3, 4}, {5, 4}}, {{1, 4}, {5, 4}}},
        {{{2, 2}, {0, 0}, {1, 1}, {3, 3}, {1, 1}}, {{0, 0}, {3, 3}}}};
    for (const auto &[points, expected] : cases)
    {
        CPolygon2D hull;
        flat(points).buildConvexHull(hull);
        EXPECT_EQ(hull.Vertices, expected);
    }
}

TEST(Polygon2D, ContainsAndOverlaps)
{
    // The square is convex, so the flag must not change the answer; the border counts as inside.
    // (5, 0) and (-1, 4) lie on the lines of edges but past their ends.
    for (const bool convex : {true, false})
        for (const CPolygon2D &square : {flat(Square), flat(reversed(Square))})
        {
            for (const CVec2 &inside : TPoints{{2, 2}, {4, 2}, {0, 2}, {0, 0}, {2, 4}})
                EXPECT_TRUE(square.contains(inside, convex));
            for (const CVec2 &outside : TPoints{{5, 2}, {5, 0}, {-1, 4}})
                EXPECT_FALSE(square.contains(outside, convex));
        }
    EXPECT_TRUE(flat(LShape).contains({0.5f, 1.5f}, false));
    EXPECT_FALSE(flat(LShape).contains({1.5f, 1.5f}, false));

    const CPolygon2D low = flat({{0, 0}, {4, 0}, {0, 4}});
    const CPolygon2D high = flat({{3, 3}, {5, 3}, {3, 5}});
    EXPECT_TRUE(flat(Square).intersect(high));
    // The low triangle's slanted edge, x + y = 4, parts the two, as the high one starts at x + y =
    // 6.
    EXPECT_FALSE(low.intersect(high));
    // None of the high triangle's edges has the low one wholly beyond it, so the answer depends on
    // which polygon is asked.
    EXPECT_TRUE(high.intersect(low)) << "only its own edges are tried";

    // No edge of the triangle parts it from the rectangle beside it, which lies beyond the triangle's rightmost point.
    const CPolygon2D lake = flat({{0, 0}, {4, 1}, {1, 4}});
    EXPECT_FALSE(lake.intersect(flat({{4.1f, -1}, {5, -1}, {5, 1.05f}, {4.1f, 1.05f}})));
    EXPECT_TRUE(lake.intersect(flat({{3.9f, -1}, {5, -1}, {5, 1.05f}, {3.9f, 1.05f}})));

    // The first rectangle lies in the outline's notch, inside the line of every edge yet apart from the outline; the
    // second reaches its vertex (2.43, -1.74).
    const TPoints notched{{3.74f, 1},      {3.34f, 2.33f}, {-3, 3.24f},    {-3.07f, -0.68f},
                          {1.27f, -2.57f}, {0.64f, -0.9f}, {2.43f, -1.74f}};
    for (const CPolygon2D &outline : {flat(notched), flat(reversed(notched))})
    {
        // The top of this rectangle, at -2.2, stays below the vertex at -1.74; the top of the
        // next, at -1.6, passes it.
        EXPECT_FALSE(outline.intersect(flat({{1.57f, -4.07f}, {4.2f, -4.07f}, {4.2f, -2.2f}, {1.57f, -2.2f}})));
        EXPECT_TRUE(outline.intersect(flat({{1.57f, -4.07f}, {4.2f, -4.07f}, {4.2f, -1.6f}, {1.57f, -1.6f}})));
    }

    // The L's inner edges have parts of the L on both sides: they separate nothing.
    const CPolygon2D inUpperArm = flat({{0.2f, 1.2f}, {0.8f, 1.2f}, {0.8f, 1.8f}, {0.2f, 1.8f}});
    const CPolygon2D inNotch = flat({{1.2f, 1.2f}, {1.8f, 1.2f}, {1.8f, 1.8f}, {1.2f, 1.8f}});
    // Starts in the upper arm and ends in the notch.
    const CPolygon2D acrossNotch = flat({{0.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 1.6f}});
    const CPolygon2D beyond = flat({{3, 0}, {4, 0}, {4, 1}});
    for (const CPolygon2D &outline : {flat(LShape), flat(reversed(LShape))})
    {
        EXPECT_TRUE(outline.intersect(inUpperArm));
        EXPECT_TRUE(outline.intersect(acrossNotch));
        EXPECT_FALSE(outline.intersect(inNotch));
        EXPECT_FALSE(outline.intersect(beyond));
    }
}

TEST(Polygon2D, OverlapsAConcaveOutlineWhateverItsLongestEdgeAndPlace)
{
    // Its vertices weigh the same on the two sides of its longest edge, the first, whose sum tells no side.
    const CPolygon2D balanced = flat({{0, 0}, {10, 0}, {9, 3}, {-1, 3}, {-1, -3}, {0, -3}});
    EXPECT_TRUE(balanced.intersect(flat({{4, 1}, {6, 1}, {6, 2}, {4, 2}})));
    // Under the long edge only the strip from x = -1 to 0 belongs to the outline.
    EXPECT_FALSE(balanced.intersect(flat({{4, -2}, {6, -2}, {6, -1}, {4, -1}})));

    // A strip 0.3 wide lies beyond the line of the inner edge from (100, 50) to (50, 50); 20 km from the origin the
    // values of that line round by more than the strip's vertices give.
    const auto placed = [](const TPoints &points, float origin)
    {
        CPolygon2D polygon = flat(points);
        for (CVec2 &vertex : polygon.Vertices)
            vertex += CVec2(origin, origin);
        return polygon;
    };
    const TPoints stepped{{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 50.3f}, {0, 50.3f}};
    const TPoints onTheStrip{{10, 50.1f}, {20, 50.1f}, {20, 60}, {10, 60}};
    const TPoints pastTheStrip{{10, 50.5f}, {20, 50.5f}, {20, 60}, {10, 60}};
    // Floats near 20000 are 1/512 apart, so the coordinates themselves still keep the 0.2 by which
    // the shapes overlap or miss.
    for (const float origin : {0.f, 20000.f})
    {
        EXPECT_TRUE(placed(stepped, origin).intersect(placed(onTheStrip, origin))) << origin;
        EXPECT_FALSE(placed(stepped, origin).intersect(placed(pastTheStrip, origin))) << origin;
    }
}

TEST(Polygon2D, RasterisesKnownShapesInBothWindings)
{
    // Grid takes whole-number points, Outer the cells that the shape reaches and Inner the cells
    // it covers fully. In row 1 of the first triangle the slanted edge x + y = 5 allows x up to 4
    // for Grid and Outer, but at the row's far side, y = 2, only up to 3, which leaves cells 1 and
    // 2 for Inner. In the wide triangle 65000 is no limit but the edge's x at y = 1. A NaN vertex
    // gives no rows.
    const struct
    {
        TPoints Points;
        CRaster Grid, Outer, Inner;
    } cases[] = {
        {Square, {0, TBorders(4, {0, 4})}, {0, {{0, 4}, {0, 4}, {0, 4}, {0, 4}, {4, 0}}}, {0, TBorders(4, {0, 3})}},
        {{{0.5f, 0.5f}, {4.5f, 0.5f}, {0.5f, 4.5f}},
         {1, {{1, 4}, {1, 3}, {1, 2}, {1, 1}}},
         {0, {{0, 4}, {0, 4}, {0, 3}, {0, 2}, {0, 1}}},
         {0, {{1, 0}, {1, 2}, {1, 1}, {1, 0}, {1, 0}}}},
        {{{-2.5f, -1.5f}, {1.5f, -1.5f}, {1.5f, 1.5f}, {-2.5f, 1.5f}},
         {-1, TBorders(3, {-2, 1})},
         {-2, TBorders(4, {-3, 1})},
         {-2, {{1, 0}, {-2, 0}, {-2, 0}, {1, 0}}}},
        {{{0.5f, 0.5f}, {2.5f, 2.5f}}, {}, {0, {{0, 1}, {1, 2}, {2, 2}}}, {0, {{1, 0}, {2, 0}, {1, 0}}}},
        {{{0.5f, 0.5f}, {2.5f, 0.5f}, {1, 0.5f}}, {1, {}}, {0, {{0, 2}}}, {-1, {}}},
        {{{0, 0.5f}, {0, 2}, {0, 1}}, {1, {{0, 0}}}, {0, {{0, 0}, {0, 0}, {1, 0}}}, {0, {{1, 0}, {0, -1}}}},
        {{{40000, 0.75f}, {90000, 1.25f}, {40000, 1.25f}},
         {1, {{40000, 65000}}},
         {0, {{40000, 65000}, {40000, 90000}}},
         {0, {{1, 0}, {1, 0}}}},
        {{{0, 0}, {1, NAN}, {0, 1}}, {}, {-1, {}}, {-1, {}}}};
    for (const auto &shape : cases)
        for (const TPoints &points : {shape.Points, reversed(shape.Points)})
        {
            SCOPED_TRACE(&shape - cases);
            EXPECT_EQ(rasterise(points, &CPolygon2D::computeBorders), shape.Grid);
            EXPECT_EQ(rasterise(points, &CPolygon2D::computeOuterBorders), shape.Outer);
            EXPECT_EQ(rasterise(points, &CPolygon2D::computeInnerBorders), shape.Inner);
        }
}

TEST(Polygon2D, InnerAndOuterCellsEncloseTheTrueArea)
{
    CRandom random;
    for (int trial = 0; trial < 40; ++trial)
    {
        const TPoints star = drawStar(random, 5.3f, 5.3f);
        const TPoints points = trial % 2 ? star : reversed(star);
        const CRaster inner = rasterise(points, &CPolygon2D::computeInnerBorders);
        const CRaster outer = rasterise(points, &CPolygon2D::computeOuterBorders);
        // With a radius of 5.3 the edges stay more than 3 from the origin, so this cell is covered
        // whole.
        EXPECT_TRUE(inner.holds(0, 0));
        for (sint32 y = -7; y < 7; ++y)
            for (sint32 x = -7; x < 7; ++x)
            {
                const CVec2 corner(x, y);
                // Four planes that keep x from corner.x to corner.x + 1, and y likewise. The cell
                // has area 1, so the clipped area is the share of it that the polygon covers.
                const CPlane cell[] = {
                    {-1, 0, 0, corner.x}, {1, 0, 0, -corner.x - 1}, {0, -1, 0, corner.y}, {0, 1, 0, -corner.y - 1}};
                CPolygon covered = spatial(points);
                covered.clip(cell);
                // Tested one way only: a cell left out of the inner set may still be nearly full,
                // and one in the outer set nearly empty.
                ASSERT_TRUE(!inner.holds(x, y) || covered.getArea() > 0.999f);
                ASSERT_TRUE(outer.holds(x, y) || covered.getArea() < 0.001f);
            }
    }
}

TEST(Polygon2D, OuterCellsOfARowWindowAreThoseRowsOfTheWholeRaster)
{
    CRandom random;
    for (int trial = 0; trial < 40; ++trial)
    {
        const TPoints points = drawStar(random, 5.3f, 5.3f);
        const CRaster whole = rasterise(points, &CPolygon2D::computeOuterBorders);
        const sint32 wholeEnd = whole.MinimumY + static_cast<sint32>(whole.Rows.size());
        // The end row is not included: {0, 1} is one row and {3, 3} none. {-20, -6} ends just
        // under the lowest row that a radius of 5.3 can reach.
        for (const auto &[firstRow, endRow] : {std::pair{-20, 20}, {-2, 3}, {0, 1}, {4, 20}, {-20, -6}, {3, 3}})
        {
            CRaster window;
            flat(points).computeOuterBorders(window.Rows, window.MinimumY, firstRow, endRow);
            // A window without rows reports -1 as its first row.
            CRaster expected{.MinimumY = -1};
            for (sint32 y = std::max(firstRow, whole.MinimumY); y < std::min(endRow, wholeEnd); ++y)
            {
                // A window that begins before the raster takes over the raster's own first row.
                if (expected.Rows.empty())
                    expected.MinimumY = y;
                expected.Rows.push_back(whole.Rows[y - whole.MinimumY]);
            }
            EXPECT_EQ(window, expected) << trial << ": " << firstRow << " to " << endRow;
        }
    }

    // A polygon of millions of rows costs only the rows asked for.
    CRaster window;
    flat({{-1.6e7f, -1.6e7f}, {1.6e7f, -1.6e7f}, {0, 1.6e7f}}).computeOuterBorders(window.Rows, window.MinimumY, 0, 4);
    EXPECT_EQ(window.MinimumY, 0);
    ASSERT_EQ(window.Rows.size(), 4u);
    // At y = 0 the triangle reaches 8 million to each side, so rounding cannot move these points
    // out.
    EXPECT_TRUE(window.holds(-1000, 3) && window.holds(1000, 0));
}

TEST(Polygon2D, PointsOfARowWindowAreThoseRowsOfTheWholeRaster)
{
    CRandom random;
    for (int trial = 0; trial < 40; ++trial)
    {
        const TPoints points = drawStar(random, 5.3f, 5.3f);
        const CRaster whole = rasterise(points, &CPolygon2D::computeBorders);
        const sint32 wholeEnd = whole.MinimumY + static_cast<sint32>(whole.Rows.size());
        for (const auto &[firstRow, endRow] : {std::pair{-20, 20}, {-2, 3}, {0, 1}, {4, 20}, {-20, -6}, {3, 3}})
        {
            CRaster window;
            flat(points).computeBorders(window.Rows, window.MinimumY, firstRow, endRow);
            TBorders expected;
            for (sint32 y = std::max(firstRow, whole.MinimumY); y < std::min(endRow, wholeEnd); ++y)
                expected.push_back(whole.Rows[y - whole.MinimumY]);
            EXPECT_EQ(window.Rows, expected) << trial << ": " << firstRow << " to " << endRow;
            if (!expected.empty())
            {
                // Checked only where the window has rows; for an empty one just the empty list is
                // compared.
                EXPECT_EQ(window.MinimumY, std::max(firstRow, whole.MinimumY));
            }
        }
    }

    CRaster window;
    flat({{-1.6e7f, -1.6e7f}, {1.6e7f, -1.6e7f}, {0, 1.6e7f}}).computeBorders(window.Rows, window.MinimumY, 0, 4);
    EXPECT_EQ(window.MinimumY, 0);
    ASSERT_EQ(window.Rows.size(), 4u);
    EXPECT_TRUE(window.holds(-1000, 3) && window.holds(1000, 0));
}

} // namespace
