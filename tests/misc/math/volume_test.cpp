/*
 * Checks boxes, spheres, planes, triangles, the grid stepper and integer rectangles on small
 * shapes whose results can be worked out by hand. Most box tests share the box from (0, 0, 0) to
 * (2, 4, 6) and compare its answers with its corners, with segments and triangles around it, or
 * with single points. Further box tests go to the largest and smallest floats, where computing a
 * centre or a half size can overflow or round. Several tests also pass the output object as an
 * input.
 */
#include "math_support.h"
#include "support/records.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/grid_stepper.h"
#include "wyx/misc/math/int_rect.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/triangle.h"

#include <limits>
#include <utility>
#include <vector>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

CAxisBoxExt makeBox()
{
    CAxisBoxExt box;
    box.setFromMinMax({0, 0, 0}, {2, 4, 6});
    return box;
}

TEST(AxisBox, PlaneTestsAgreeWithItsEightCorners)
{
    // The six floats hold the centre and the half size, both (1, 2, 3) for this box.
    const CAxisBoxExt box = readStored<CAxisBoxExt>(CBytes().u8(0).f32(1, 2, 3, 1, 2, 3));
    ASSERT_EQ(storedBytes(box), storedBytes(makeBox()));
    CRandom random;
    for (int trial = 0; trial < 500; ++trial)
    {
        CPlane plane;
        plane.make(drawVector(random), drawVector(random, -3, 8));
        int inFront = 0;
        // Each bit of i picks the low or high side of one axis: i = 5 gives the corner (2, 0, 6).
        for (int i = 0; i < 8; ++i)
            inFront += plane.distance({i & 1 ? 2.f : 0.f, i & 2 ? 4.f : 0.f, i & 4 ? 6.f : 0.f}) > 0;
        // clipFront tells whether at least one corner is in front, clipBack whether at least one
        // is not. A plane through the box makes both true.
        ASSERT_EQ(box.clipFront(plane), inFront > 0);
        ASSERT_EQ(box.clipBack(plane), inFront < 8);
    }
}

TEST(AxisBox, MeetsSegmentsAndTrianglesWhoseVerticesAreOutside)
{
    const CAxisBox box = makeBox();
    CVector a(-2, 1, 1);
    CVector b(6, 1, 1);
    // clipSegment moves the end points themselves, here from x = -2 and 6 to the faces at 0 and 2.
    EXPECT_TRUE(box.clipSegment(a, b));
    EXPECT_EQ(a, CVector(0, 1, 1));
    EXPECT_EQ(b, CVector(2, 1, 1));
    // The segment lies on x + y = -1 and passes the corner at the origin, although its bounds
    // overlap the box.
    EXPECT_FALSE(box.intersect({-2, 1, 1}, {1, -2, 1}));
    // The triangle surrounds the section of the box at z = 1, so neither its vertices nor its
    // edges touch the box.
    EXPECT_TRUE(box.intersect({-50, -50, 1}, {50, -50, 1}, {0, 50, 1}));
    EXPECT_FALSE(box.intersect({-2, 1, 1}, {1, -2, 1}, {-2, -2, 1}));

    CMatrix quarterTurn;
    // X turns into Y and Y into -X, so the extent 0 to 4 along y becomes -4 to 0 along x.
    quarterTurn.setRot(CVector::J, -CVector::I, CVector::K);
    const CAxisBox turned = CAxisBox::transformAxisBox(quarterTurn, box);
    EXPECT_EQ(turned.getMin(), CVector(-4, 0, 0));
    EXPECT_EQ(turned.getMax(), CVector(0, 2, 6));
}

TEST(AxisBox, HoldsItsBoundaryButNoPointThatIsNotANumber)
{
    const CAxisBox box = makeBox();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so a test that only looked for a coordinate beyond the box
    // would let NaN in. A segment or triangle shrunk to one point must give the same answer as the
    // point.
    const std::pair<CVector, bool> cases[] = {{{0, 0, 0}, true},     {{2, 4, 6}, true},    {{1, 2, 3}, true},
                                              {{2.5f, 2, 3}, false}, {{nan, 2, 3}, false}, {{1, nan, 3}, false},
                                              {{1, 2, nan}, false}};
    for (const auto &[point, inside] : cases)
    {
        EXPECT_EQ(box.include(point), inside) << point.toString();
        EXPECT_EQ(box.intersect(point, point), inside) << point.toString();
        EXPECT_EQ(box.intersect(point, point, point), inside) << point.toString();
    }
}

TEST(AxisBox, KeepsItsCornersFarOutOnOneSide)
{
    // The x bounds add up to 5e38, more than a float holds, so a centre taken as half of their sum
    // would be infinite. The difference, 1e38, still fits.
    const CVector low(2e38f, -3e38f, 0);
    const CVector high(3e38f, -2e38f, 1);
    const auto boxAt = [](const CVector &point)
    {
        // A new box with only its centre set holds just that point, which makes it a start for
        // extend and for unions.
        CAxisBox box;
        box.setCenter(point);
        return box;
    };

    CAxisBox set;
    set.setFromMinMax(low, high);
    CAxisBox grown = boxAt(low);
    grown.extend(high);
    CAxisBox shape;
    shape.setFromMinMax(CVector::Null, high - low);
    CMatrix placement;
    placement.setPos(low);
    const std::pair<const char *, CAxisBox> boxes[] = {
        {"set", set},
        {"extended", grown},
        {"united", CAxisBox::computeAxisBoxUnion(boxAt(low), boxAt(high))},
        {"transformed", CAxisBox::transformAxisBox(placement, shape)}};
    for (const auto &[name, box] : boxes)
    {
        for (const auto &[found, expected] : {std::pair(box.getMin(), low), std::pair(box.getMax(), high)})
        {
            EXPECT_FLOAT_EQ(found.x, expected.x) << name;
            EXPECT_FLOAT_EQ(found.y, expected.y) << name;
            EXPECT_FLOAT_EQ(found.z, expected.z) << name;
        }
    }
}

TEST(AxisBox, HoldsThePointsOfTheSmallestNumbersItWasBuiltFrom)
{
    // Half of an odd multiple of the smallest number rounds to an even one.
    const float tiny = std::numeric_limits<float>::denorm_min();
    // Halving 3 * tiny gives 2 * tiny after rounding, so a centre made by adding two halves would
    // land on 4 * tiny and miss the point.
    const CVector point(3 * tiny, -5 * tiny, 7 * tiny);
    CAxisBox set;
    set.setFromMinMax(point, point);
    CAxisBox grown;
    grown.setCenter(point);
    grown.extend(point);
    grown.extend(-point);
    EXPECT_EQ(set.getCenter(), point);
    EXPECT_EQ(set.getHalfSize(), CVector::Null);
    EXPECT_EQ(grown.getMin(), CVector(-3 * tiny, -5 * tiny, -7 * tiny));
    EXPECT_EQ(grown.getMax(), CVector(3 * tiny, 5 * tiny, 7 * tiny));
    EXPECT_TRUE(set.include(point));
    EXPECT_TRUE(grown.include(point));
    EXPECT_TRUE(grown.include(-point));
}

TEST(BoundSphere, GrowsByTheLargestScaleAndByUnion)
{
    // The centre starts at (1, 1, 1), so after scaling it equals the scale itself. The radius 2
    // grows by the largest factor, 2 * 3 = 6, and a negative factor counts by its size.
    for (const auto &[scale, radius] : {std::pair(CVector(1, 3, 2), 6), std::pair(CVector(-2, -2, -2), 4)})
    {
        CMatrix matrix;
        matrix.scale(scale);
        CBoundSphere sphere({1, 1, 1}, 2);
        sphere.applyTransform(matrix, sphere);
        EXPECT_EQ(sphere.Center, scale);
        EXPECT_EQ(sphere.Radius, radius);
    }

    CBoundSphere sphere({0, 0, 0}, 1);
    // Along x the spheres span -1 to 1 and 1 to 7, so the union spans -1 to 7: centre 3, radius 4.
    // The next sphere, 1 to 3, lies inside and changes nothing.
    sphere.setUnion(sphere, {{4, 0, 0}, 3});
    sphere.setUnion({{2, 0, 0}, 1}, sphere);
    EXPECT_EQ(sphere.Center, CVector(3, 0, 0));
    EXPECT_EQ(sphere.Radius, 4);
}

TEST(Plane, CarriesTextureCoordinatesThroughAClip)
{
    const CVector in[] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    const CUV inUV[] = {{0, 0}, {1, 0}, {0, 1}};
    CVector out[6];
    CUV outUV[6];
    // The part with x up to 1 has the corners (0, 0), (1, 0), (1, 3) and (0, 4). Input coordinates
    // are the position divided by 4, so interpolated ones must be as well.
    ASSERT_EQ(CPlane(1, 0, 0, -1).clipPolygonBack(in, inUV, out, outUV, 3), 4u);
    EXPECT_EQ(out[2], CVector(1, 3, 0));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(outUV[i], CUV(out[i].x / 4, out[i].y / 4));
}

TEST(Triangle, IntersectsInEitherWindingAndRecoversAGradient)
{
    const CPlane ground(0, 0, 1, 0);
    for (const CTriangle &triangle :
         {CTriangle({0, 0, 0}, {4, 0, 0}, {1, 3, 0}), CTriangle({1, 3, 0}, {4, 0, 0}, {0, 0, 0})})
    {
        CVector hit;
        // The segment falls from z = 1 to -3 and meets the ground a quarter of the way along, at y
        // = 1.
        EXPECT_TRUE(triangle.intersect({1, 0, 1}, {1, 4, -3}, hit, ground));
        EXPECT_EQ(hit, CVector(1, 1, 0));
        EXPECT_TRUE(triangle.intersect({2, 0, 1}, {2, 0, 0}, hit, ground)) << "an end on an edge";
        EXPECT_FALSE(triangle.intersect({3, 3, 1}, {3, 3, -1}, hit, ground));
        EXPECT_FALSE(triangle.intersect({1, 1, 2}, {1, 1, 1}, hit, ground));

        const CVector slope(2, -5, 0);
        CVector gradient;
        // The slope has no part along the triangle's normal, which the values at three corners
        // could not reveal.
        triangle.computeGradient(slope.dot(triangle.V0), slope.dot(triangle.V1), slope.dot(triangle.V2), gradient);
        EXPECT_THAT(gradient, IsNear(slope));
    }
}

TEST(GridStepper, VisitsTheCellsThatASegmentCrosses)
{
    using TCells = std::vector<std::pair<sint32, sint32>>;
    // The segment starts in cell (0, 0), which is not reported, and ends at start plus direction.
    // The third one goes through a grid corner and takes the step in y first. The fourth crosses x
    // = 0, y = 1 and x = -1 in turn.
    const std::pair<CVec2, TCells> cases[] = {{{2, 0}, {{1, 0}, {2, 0}}},
                                              {{0, -1}, {{0, -1}}},
                                              {{1, 1}, {{0, 1}, {1, 1}}},
                                              {{-2, 0.8f}, {{-1, 0}, {-1, 1}, {-2, 1}}},
                                              {{0, 0}, {}},
                                              {{std::numeric_limits<float>::quiet_NaN(), 0}, {}}};
    for (const auto &[direction, expected] : cases)
    {
        TCells cells;
        // x and y carry the state between calls and must start as the cell of the start point.
        sint32 x = 0;
        sint32 y = 0;
        while (CGridStepper::nextCell({0.5f, 0.5f}, direction, x, y))
            cells.emplace_back(x, y);
        EXPECT_EQ(cells, expected);
    }
}

TEST(IntRect, GrowsToHoldACell)
{
    CIntRect rect;
    rect.setFromCorners(4, 4, 0, 0);
    rect.extend(-2, 6);
    rect.extend(3, 0);
    // The last two numbers are sizes: the right edge stays at -2 + 6 = 4, and cell row 6 moves the
    // end to 7. The cell (3, 0) was already inside.
    EXPECT_EQ(rect, CIntRect(-2, 0, 6, 7));
    rect.extend(-3, -1);
    EXPECT_EQ(rect, CIntRect(-3, -1, 7, 8));
}

} // namespace
