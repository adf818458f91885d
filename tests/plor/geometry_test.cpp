/*
 * Checks polygon containment and distance, the land region's reading, writing and reshaping, and
 * the turning of a land mask, on shapes small enough to work out by hand. The tests share no
 * state: each builds its input, makes its calls and compares with written-out results. Where a
 * rule has several edge cases, a table holds them and one loop runs them.
 */
#include "plor_fixture.h"

#include "wyx/plor/land_mask.h"
#include "wyx/plor/land_region.h"

#include <limits>

using namespace KVMISC;
using namespace KVPLOR;
using namespace KVTEST;

using TPolygon = std::vector<CVector>;

TEST(PrimZone, PolygonsThatTileARectangleClaimEachPointOnce)
{
    const CVector corners[] = {{0, 0, 0}, {63, 0, 0}, {63, 49, 0}, {0, 49, 0}};
    // Each line from the hub to a corner runs through whole-number points, such as (1, 1) and (23,
    // 20), so the grid hits edges that two triangles share. Such a point must count for one of
    // them, not for both or neither.
    const CVector hub(21, 21, 0);
    std::vector<TPolygon> tiles;
    for (int i = 0; i < 4; ++i)
        tiles.push_back({hub, corners[i], corners[(i + 1) % 4]});

    for (int y = -1; y <= 50; ++y)
    {
        for (int x = -1; x <= 64; ++x)
        {
            int claims = 0;
            for (const TPolygon &tile : tiles)
                claims += CPrimZone::contains(CVector(float(x), float(y), 9), tile);
            // Left and lower edges belong to the rectangle, right and upper ones do not; the
            // height of 9 plays no part.
            ASSERT_EQ(claims, int(x >= 0 && x < 63 && y >= 0 && y < 49)) << x << ' ' << y;
        }
    }
}

TEST(PrimZone, MeasuresTheDistanceToItsOutline)
{
    const TPolygon square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    // Seen from (3, 4), the square's closing edge x = 0 is 3 away; a line lacks that edge, so y =
    // 0 at 4 is nearest. Height counts towards the distance to the single vertex, and an empty
    // list leaves `nearest` at its 7s.
    const struct
    {
        TPolygon Vertices;
        bool IsLine;
        bool Inside;
        float Distance;
        CVector Nearest;
    } cases[] = {{square, false, true, 3, {0, 4, 0}},
                 {square, true, false, 4, {3, 0, 0}},
                 {{{-9, 0, 0}, {0, 0, 0}}, false, false, 5, {0, 0, 0}},
                 {{{3, 4, 2}}, false, false, 2, {3, 4, 2}},
                 {{}, false, false, std::numeric_limits<float>::max(), {7, 7, 7}}};
    for (const auto &expected : cases)
    {
        float distance = 0;
        CVector nearest(7, 7, 7);
        EXPECT_EQ(CPrimZone::contains({3, 4, 0}, expected.Vertices, distance, nearest, expected.IsLine),
                  expected.Inside);
        EXPECT_FLOAT_EQ(distance, expected.Distance);
        EXPECT_NEAR((nearest - expected.Nearest).norm(), 0, 1e-5);
    }

    CPrimZone zone;
    EXPECT_EQ(zone.getBoundingRectArea(), std::numeric_limits<float>::infinity());
    zone.Vertices.assign(square.begin(), square.end());
    EXPECT_EQ(zone.getBoundingRectArea(), 100);
    EXPECT_EQ(zone.getCentroid(), CVector(5, 5, 0));
}

TEST(LandRegion, ReadsAnOldXmlFileAndWritesTheCurrentForm)
{
    std::string text = "<LAND><VERSION>0</VERSION><CHECK>1145979212</CHECK><MIN_X>-1</MIN_X><MIN_Y>2</MIN_Y>"
                       "<MAX_X>0</MAX_X><MAX_Y>2</MAX_Y><VECTOR size='1'><ELM><NAME><S>hill</S></NAME>"
                       "<X>1</X><Y>2</Y><ROT>3</ROT><FLIP>1</FLIP>";
    CBytes current;
    current.u8(1).text("LAND").u32(-1, 2, 0, 2).u32(1).u8(0).str("hill").u8(1, 2, 3, 1);
    for (int side = 0; side < 4; ++side)
    {
        text += "<MAT_NAMES><S>sand</S></MAT_NAMES><CUR_EDGES>" + std::to_string(side) + "</CUR_EDGES>";
        current.str("sand").u8(side);
    }
    CMemStream source(CBytes().text(text + "</ELM></VECTOR></LAND>").bytes());
    CIXml xml;
    xml.init(source);
    const auto region = xml.read<CLandRegion>();

    EXPECT_EQ(storedBytes(region), current.u32(0, 0).bytes());
    EXPECT_EQ(region.edgeAt(-1, 2, 3), 3);
    // Sides run from 0 to 3, so side 4 gives 255.
    EXPECT_EQ(region.edgeAt(-1, 2, 4), 255);
    EXPECT_EQ(region.nameAt(0, 2), "< OOB >") << "the file left this cell out";
}

TEST(LandRegion, GrowsAndShrinksAroundItsCells)
{
    CLandRegion region;
    EXPECT_FALSE(region.setRotAt(0, 0, 1));
    region.placeCell(5, -3, 1, 2, "hill");
    // These are the bounds that an empty 0 to -1 on both axes gets when stretched to (5, -3).
    EXPECT_EQ((std::vector{region.getMinX(), region.getMaxX(), region.getMinY(), region.getMaxY()}),
              (std::vector{0, 5, -3, -1}));

    region.reshape(4, 7, -4, -3);
    EXPECT_EQ(region.nameAt(5, -3), "hill");
    EXPECT_EQ(region.posYAt(5, -3), 2);
    EXPECT_EQ(region.nameAt(7, -4), "< UNUSED >");
    EXPECT_EQ(region.nameAt(0, -1), "< OOB >");
}

TEST(LandMask, FlipsThenTurns)
{
    // The last case fixes the order: flipping gives 3 2 1 / 6 5 4, and turning that gives 6 3 / 5
    // 2 / 4 1. Turning first would give 1 4 / 2 5 / 3 6. Odd turns swap width and height.
    const struct
    {
        uint8 Rot;
        uint8 Flip;
        sint32 Width;
        Bytes Entries;
    } cases[] = {{0, 1, 3, {3, 2, 1, 6, 5, 4}},
                 {1, 0, 2, {4, 1, 5, 2, 6, 3}},
                 {2, 0, 3, {6, 5, 4, 3, 2, 1}},
                 {3, 0, 2, {3, 6, 2, 5, 1, 4}},
                 {1, 1, 2, {6, 3, 5, 2, 4, 1}}};
    for (const auto &expected : cases)
    {
        SLandMask mask{3, 2, {1, 2, 3, 4, 5, 6}};
        mask.rotateAndFlip(expected.Rot, expected.Flip);
        EXPECT_EQ(mask.Width, expected.Width);
        EXPECT_EQ(mask.Entries, expected.Entries);
    }
}
