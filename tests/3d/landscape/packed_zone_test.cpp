/*
 * Checks the packed form of a zone's triangles: how its indices are stored, how it is read from a
 * stream, and how segments and polygons find triangles through its grid. Some tests spell out the
 * bytes of a zone with one triangle, so that single values can be made wrong or extreme. The last
 * builds a real zone from tessellated hills and boxes, then sends it through the 16-bit form and a
 * stream, and puts the same queries to both widths.
 */
#include "support/3d/instance_groups.h"
#include "support/3d/meshes.h"
#include "support/3d/zones.h"
#include "support/records.h"
#include "wyx/3d/packed_zone/packed_zone.h"
#include "wyx/3d/packed_zone/vector_packer.h"

#include <gtest/gtest.h>

#include <random>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

// Gives the bare vector a serial() method, through which storedBytes() and readStored() can handle
// it like any other record.
struct CPackedIndices
{
    std::vector<uint16> Values;

    void serial(IStream &stream) { serialPackedIndices(Values, stream); }
};

/// Hills with a box of side 4 whose top is at (40, -40, 22), and another box far away.
void buildHillsWithBox(CPackedZone32 &packed)
{
    const auto landscape = landscapeOf({describeZone(0, {.Height = rollingHills})});
    CGroupContent content;
    // "Box" has to find "box.shape" despite its capital. The second box lies far outside the
    // zone's bounds and must leave no triangles behind, and the null group below must be passed
    // over.
    content.Instances = {makeInstance("Box", {40, -40, 20}), makeInstance("box", {900, -40, 20})};
    CInstanceGroup group;
    content.buildInto(group);
    std::map<std::string, CShapeTriangles> shapes;
    shapes["box.shape"].build(*makeMesh(describeBox({-2, -2, -2}, {2, 2, 2})));

    const CInstanceGroup *groups[] = {nullptr, &group};
    packed.build(tessellate(*landscape), 10, groups, shapes, landscape->findZone(0)->ZoneBB, 3, -4);
}

} // namespace

TEST(PackedValues, AreStoredSinglyOrInRuns)
{
    const struct
    {
        std::vector<uint16> Values;
        Bytes Bits;
    } cases[] = {{{}, {0, 0, 0, 0}},
                 {{0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 7, 0, 0, 0xE0, 0x32, 0xAA, 0x80}},
                 {{100, 101, 200, 100}, {0, 0, 0, 4, 0, 0x64, 0x19, 0x8E, 0x9C}}};
    for (const auto &[values, bits] : cases)
    {
        const Bytes stored = CBytes().u32(bits.size()).append(bits);
        EXPECT_EQ(storedBytes(CPackedIndices{values}), stored);
        EXPECT_EQ(readStored<CPackedIndices>(stored).Values, values);
    }
    // These are the bytes of the second case with a count of 6 instead of 7, so the run goes on
    // past the announced end.
    EXPECT_THROW(readStored<CPackedIndices>(CBytes().u32(10).u8(0, 0, 0, 6, 0, 0, 0xE0, 0x32, 0xAA, 0x80)), EStream);

    // Long stretches of each width.
    std::mt19937 random(1);
    CPackedIndices mixed{{0}};
    // A spread of 14 gives steps from -7 to 6. The unsigned arithmetic wraps and the cast keeps
    // the low 16 bits, so steps below 0 or above 65535 come out right. The first value, 0, is
    // there for back() to start from.
    for (const uint32 spread : {2, 14, 250, 65536})
        for (int index = 0; index < 600; ++index)
            mixed.Values.push_back(uint16(mixed.Values.back() + random() % spread - spread / 2));
    EXPECT_EQ(readStored<CPackedIndices>(storedBytes(mixed)).Values, mixed.Values);
}

TEST(PackedZone, ReadsItsPlainFormAndRefusesStrayIndices)
{
    const auto spell = [](uint32 lastVertex, uint32 triangle, uint32 firstEntry, uint32 width)
    {
        CBytes bytes;
        bytes.u8(0, 0).f32(2, 2, 7, 2, 2, 0).u32(3).u16(0, 0, 0, 4095, 0, 0, 0, 4095, 0).u32(1, 0, 1, lastVertex);
        return bytes.u32(2, triangle, ~0u).u32(1, firstEntry, width, 1).f32(4, 0, 0, 7, .25, .25, 0).u32(5, -6).bytes();
    };
    CPackedZone32 zone;
    loadFromBytes(zone, spell(2, 0, 0, 1));
    EXPECT_EQ(storedBytes(zone), spell(2, 0, 0, 1));
    CVector hit;
    ASSERT_TRUE(zone.intersectSegment({1, 1, 9}, {1, 1, 0}, hit));
    EXPECT_NEAR(hit.z, 7, 1e-4);
    // (3, 3) is in the same cell as (1, 1) but beyond the slanting side, where x + y = 4, so the
    // triangle itself has to be tested.
    EXPECT_FALSE(zone.intersectSegment({3, 3, 9}, {3, 3, 0}, hit));

    // Each has one value just out of range: vertex 3 of three, triangle 1 of one, a cell starting
    // at entry 2 of two, and a grid 2 cells wide with only one stored.
    for (const Bytes &bad : {spell(3, 0, 0, 1), spell(2, 1, 0, 1), spell(2, 0, 2, 1), spell(2, 0, 0, 2)})
        EXPECT_THROW(loadFromBytes(zone, bad), EInvalidDataStream);
}

namespace
{

/// The triangle (0, 0) (4, 0) (0, 4) at height 7 in the one cell of a grid `cellSize` m wide at (0, 0).
void loadZoneOfOneCell(CPackedZone32 &zone, float cellSize)
{
    loadFromBytes(zone, CBytes()
                            .u8(0, 0)
                            .f32(2, 2, 7, 2, 2, 0)
                            .u32(3)
                            .u16(0, 0, 0, 4095, 0, 0, 0, 4095, 0)
                            .u32(1, 0, 1, 2)
                            .u32(2, 0, ~0u)
                            .u32(1, 0, 1, 1)
                            .f32(cellSize, 0, 0, 7, .25, .25, 0)
                            .u32(0, 0)
                            .bytes());
}

} // namespace

TEST(PackedZone, WalksOnlyTheCellsOfItsGridHoweverSmallTheyAre)
{
    CPackedZone32 zone;
    loadZoneOfOneCell(zone, 1e-12f);

    // Each begins a trillion cells away; the first enters the grid's cell at (0, 0), the others never reach the grid.
    CVector hit;
    // Height 7 is reached after 2.5 / 4 = 0.625 of the way, at -1 + 2 * 0.625 = 0.25. The hit may
    // lie far outside the tiny cell that led to the triangle.
    ASSERT_TRUE(zone.intersectSegment({-1, -1, 9.5}, {1, 1, 5.5}, hit));
    EXPECT_NEAR(hit.x, 0.25, 1e-5);
    EXPECT_NEAR(hit.y, 0.25, 1e-5);
    EXPECT_NEAR(hit.z, 7, 1e-5);
    // This segment and the next do cross the triangle, at (0.25, 2.25) and (1.75, 1.75), but they
    // pass no cell that lists it, so nothing is found.
    EXPECT_FALSE(zone.intersectSegment({-1, 1, 9.5}, {1, 3, 5.5}, hit));
    EXPECT_FALSE(zone.intersectSegment({3, 3, 9.5}, {1, 1, 5.5}, hit));
    EXPECT_FALSE(zone.intersectSegment({1, 1, 9.5}, {3, 3, 5.5}, hit));
}

TEST(PackedZone, WalksFewCellsWhereItsGridIsTooSmallToFindExactly)
{
    // With cells of 1e-18 m the segments begin some 1e17 cells away, where a float misses the point at which they
    // enter the grid by billions of cells; the walk must not step through those.
    CPackedZone32 zone;
    loadZoneOfOneCell(zone, 1e-18f);
    const struct
    {
        CVector Start, End;
    } cases[] = {{{-0.2352449f, -0.285824627f, 9.5f}, {0.434096366f, 0.527430892f, 5.5f}},
                 {{-0.444534004f, -1.08871746f, 9.5f}, {0.432364881f, 1.05891383f, 5.5f}}};
    for (const auto &[start, end] : cases)
    {
        // Whether it meets the cell at all depends on the rounding; a hit is where the segment meets the triangle.
        CVector hit;
        if (zone.intersectSegment(start, end, hit))
        {
            EXPECT_NEAR(hit.z, 7, 1e-5) << start.x;
        }
    }
}

TEST(PackedZone, AnswersQueriesInBothWidths)
{
    CPackedZone32 wide;
    buildHillsWithBox(wide);
    EXPECT_LT(wide.Bounds.getMax().x, 161);
    CPackedZone16 narrow;
    // Going through the stream as well checks that the narrow form survives both the conversion
    // and the reading.
    loadFromBytes(narrow, storedBytes(*wide.makeCompact16()));
    EXPECT_EQ(narrow.ZoneCoordY, -4);

    for (const CPackedZoneBase *zone : std::initializer_list<CPackedZoneBase *>{&wide, &narrow})
    {
        CVector hit;
        CVector normal;
        // The point is off the centre of the box's top, which spans y from -42 to -38, and the top
        // must be met before the hills below.
        ASSERT_TRUE(zone->intersectSegment({40, -41, 50}, {40, -41, -50}, hit, nullptr, &normal));
        EXPECT_NEAR(hit.z, 22, 0.02);
        EXPECT_NEAR(normal.z, 1, 1e-3);
        ASSERT_TRUE(zone->intersectSegment({-20, -130, 15}, {150, -90, -15}, hit));
        // The hills are flat triangles here, so the height may differ from the curve by up to 1.
        EXPECT_NEAR(hit.z, rollingHills(hit.x, hit.y), 1);

        std::vector<CTriangle> triangles;
        zone->selectTriangles(CPolygon2D(CTriangle({-500, 50, 0}, {700, 50, 0}, {80, -900, 0})), triangles);
        // The polygon encloses the zone: 4 patches of 16 tiles with 2 triangles each, and 12 of
        // the near box. A triangle listed in several cells must be returned once.
        EXPECT_EQ(triangles.size(), 4 * 16 * 2 + 12u);
    }
}
