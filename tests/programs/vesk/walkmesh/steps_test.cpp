/*
 * Checks the steps of the walkmesh baker one at a time, in memory and without running the program:
 * zone names, the grid of flags and water, surface elements, tessellation, borders and the
 * splitting of chains. Small inputs are built by hand, and the results are compared with exact
 * values or bytes. Two steps, smoothing and the following of neighbours, are instead compared with
 * a plain version written here, on random input whose fixed seed makes each run repeat the same
 * cases.
 */
#include "support/log_capture.h"
#include "support/records.h"
#include "support/vesk/worlds.h"
#include "vesk/walkmesh_baker/neighbour_following.h"
#include "vesk/walkmesh_baker/prim_checker.h"
#include "vesk/walkmesh_baker/surface_splitter.h"
#include "vesk/walkmesh_baker/zone_names.h"
#include "vesk/walkmesh_baker/zone_tessellation.h"
#include "wyx/misc/math/polygon.h"
#include "wyx/misc/runtime/exception.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <span>
#include <utility>

using namespace KVMISC;
using namespace KVTEST;
using namespace KVVESK;
using testing::ElementsAre;

namespace
{

// Runs counterclockwise from the origin.
CPolygon square(float side)
{
    CPolygon polygon;
    polygon.Vertices = {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
    return polygon;
}

// Loads hand-made triangle grids into one tessellation, which a test may load again and again
// while its flag grid carries over.
class Tessellation : public testing::Test
{
protected:
    /// Squares of 1 m from the origin on, each cut in two, with `normalZ` of the square's corner.
    void loadGrid(sint32 side, const std::function<float(sint32 x, sint32 y)> &normalZ)
    {
        // The stored form, written by hand: the number of vertices, the vertices row by row, the
        // number of triangles, then for each triangle its index, corners, normal, a 16-bit number
        // and three neighbours.
        CBytes bytes;
        bytes.u32((side + 1) * (side + 1));
        for (sint32 i = 0; i < (side + 1) * (side + 1); ++i)
            bytes.f32(i % (side + 1), i / (side + 1), 0);

        // Index of the lower or upper triangle of a square, or -1 outside the grid. With side 2,
        // the upper half of square (1, 1) is 2 * (1 * 2 + 1) + 1 = 7.
        const auto half = [side](sint32 x, sint32 y, sint32 upper)
        { return x < 0 || y < 0 || x >= side || y >= side ? -1 : 2 * (y * side + x) + upper; };
        bytes.u32(2 * side * side);
        for (sint32 i = 0; i < side * side; ++i)
        {
            const sint32 x = i % side;
            const sint32 y = i / side;
            // A row has one vertex more than it has squares, so y is added: with side 2, square 3
            // lies at (1, 1) and its low corner is vertex 3 + 1 = 4, with vertex 7 above it.
            const sint32 low = i + y;
            const sint32 high = low + side + 1;
            bytes.u32(2 * i, low, low + 1, high).f32(0, 0, normalZ(x, y)).u16(0);
            // The order matters: each neighbour lies across the edge opposite the corner in the
            // same place. The first is over the diagonal, opposite the low corner, then come the
            // left and the lower one.
            bytes.u32(half(x, y, 1), half(x - 1, y, 1), half(x, y - 1, 1));
            bytes.u32(2 * i + 1, high + 1, high, low + 1).f32(0, 0, normalZ(x, y)).u16(0);
            // By the same rule: over the diagonal, then to the right, then above.
            bytes.u32(half(x, y, 0), half(x + 1, y, 0), half(x, y + 1, 0));
        }
        // Kept in a member because the stream only views these bytes, and so that a test can
        // compare or damage them.
        Stored = bytes;
        CMemStream stream{std::span(Stored)};
        // Drops what an earlier call in the same test loaded.
        Zone.clear();
        Zone.load(stream);
    }

    // Declared before the two members that are constructed from it. Tests change it after that and
    // expect the change to count.
    CBakerSettings Settings;
    CPrimChecker Grid{Settings};
    CZoneTessellation Zone{Settings, Grid};
    Bytes Stored;
};

/// Smoothing as it is defined, for a border between two surfaces.
std::vector<CVector> smoothPlainly(std::vector<CVector> line, float threshold)
{
    for (int pass = 0; pass < 3; ++pass)
    {
        // Each pass reads the points as they were before it, so a moved point does not affect the
        // next one. The two ends stay in place.
        const std::vector<CVector> before = line;
        // Half the point and a quarter of each neighbour: heights 0, 4, 0 give 2 in the middle.
        for (size_t i = 1; i + 1 < line.size(); ++i)
            line[i] = (2 * before[i] + before[i - 1] + before[i + 1]) * 0.25f;
    }
    // Then drops the point whose triangle with its neighbours is smallest, one at a time, as each
    // removal changes the triangles beside it. It stops at three points or when no triangle is
    // below the threshold.
    while (line.size() > 3)
    {
        std::vector<float> areas;
        for (size_t i = 1; i + 1 < line.size(); ++i)
            areas.push_back((line[i + 1] - line[i]).cross(line[i - 1] - line[i]).norm() / 2);
        const auto smallest = std::ranges::min_element(areas);
        if (*smallest >= threshold)
            break;
        // The first area belongs to the second point, hence the 1.
        line.erase(line.begin() + 1 + (smallest - areas.begin()));
    }
    return line;
}

std::vector<CFixedVector> fixedLine(std::initializer_list<CVec2> points)
{
    std::vector<CFixedVector> line;
    // Goes through the packed form first, so that the points are rounded as packed ones are and
    // can be compared exactly.
    for (const CVec2 &point : points)
        line.push_back(CFixedVector::from(CCompressedPoint::pack(point.toVector())));
    return line;
}

} // namespace

TEST(ZoneNames, ConvertBetweenNamesIdentifiersAndPlaces)
{
    // The identifier is 256 * row + column, with rows counted from 1 in the name and columns in
    // letters to base 26. 257 is row 1, column 1, so 2_AB; 255 = 9 * 26 + 21 gives JV.
    const std::pair<uint16, std::string> cases[] = {{0, "1_AA"},   {25, "1_AZ"},  {26, "1_BA"},
                                                    {255, "1_JV"}, {257, "2_AB"}, {65535, "256_JV"}};
    for (auto [id, name] : cases)
    {
        const CVector center = getZoneCenterById(id);
        EXPECT_EQ(getZoneNameById(id), name);
        EXPECT_EQ(getZoneIdByName(name), id);
        EXPECT_EQ(getZoneIdByPos(center), id);
        EXPECT_EQ(getZoneNameByPos(center.x, center.y), name);
    }
    // Truncated toward zero, and nothing where the identifier would be another zone's: 1_JW's would be 2_AA's.
    const std::pair<CVector, sint32> places[] = {{{-10, -10, 0}, 0},
                                                 {{-170, -10, 0}, NoZoneId},
                                                 {{10, 170, 0}, NoZoneId},
                                                 {{256 * 160 + 80, -80, 0}, NoZoneId},
                                                 {{80, -256 * 160 - 80, 0}, NoZoneId}};
    // With zones of 160 m, -10 is still in column 0 while -170 falls in column -1, and 256 * 160 +
    // 80 in column 256; neither of these exists.
    for (const auto &[place, id] : places)
        EXPECT_EQ(getZoneIdByPos(place), id) << place.x << ", " << place.y;
    // Column 1 starts at x = 160, and row 1 runs from y = -160 down to -320.
    EXPECT_EQ(getZoneBBoxById(257).getMin(), CVector(160, -320, -10000));
    EXPECT_THAT(listZonesBetween("1_aa", "2_AB.zonew"), ElementsAre(0, 1, 256, 257));
    // The second name lies to the left of the first, which makes an empty list and no error.
    EXPECT_THAT(listZonesBetween("1_AB", "2_AA"), ElementsAre());

    // 4294967297 is 2^32 + 1, which would pass as row 1 if it were cut to 32 bits.
    for (const char *name : {"", "AA", "0_AA", "257_AA", "4294967297_AA", "-1_AA", "1_A", "1_JW", "1_A1", "1_AAA"})
        EXPECT_FALSE(isZoneName(name)) << name;
}

TEST(FlagGrid, StoresAPresenceByteForEachBlockAndKeepsTheHighestWater)
{
    const CBakerSettings settings;
    CPrimChecker grid(settings);
    const uint16 low = grid.addWaterHeight(10);
    const uint16 high = grid.addWaterHeight(12);
    // The grid is 65536 cells wide and coordinates wrap, so this is the same cell as x = 258 on
    // the next line.
    grid.setFlags(65536 + 256 + 2, 0, CPrimChecker::Exclude);
    // Only the low 11 bits are kept as the index: 0xF805 gives 5, and the flag set before is
    // untouched.
    grid.setWaterIndex(256 + 2, 0, 0xF805);
    CBytes expected;
    // After the first zero byte come the presence bytes, one per block of 256 by 256 cells. Cell
    // 258 is the third cell of the second block, so block 0 has a 0 alone, and block 1 has a 1
    // followed by its 65536 values of 16 bits, flags above the 11 bits of the index. Then follow
    // the other 65534 blocks, all absent, and the list of heights.
    expected.text("KHCV").u8(0, 0, 1).u16(0, 0, 2 << 11 | 5).fill(2 * 65533).fill(65534).u32(2).f32(10, 12);
    EXPECT_EQ(storedBytes(grid), expected.bytes());
    for (const float height : {INFINITY, NAN})
    {
        CBytes unusable;
        unusable.text("KHCV").u8(0).fill(65536).u32(1).f32(height);
        CPrimChecker damaged(settings);
        EXPECT_THROW(loadFromBytes(damaged, unusable.bytes()), EInvalidDataStream) << height;
    }

    // The higher water is drawn first, so the lower one drawn over it afterwards must leave it in
    // place.
    grid.renderWater(square(4), high);
    grid.renderWater(square(8), low);
    EXPECT_EQ(grid.getWaterIndex(2, 2), high);
    EXPECT_EQ(grid.getWaterIndex(6, 6), low);

    // Two heights are there already. An index of 11 bits has room for 2048, and the next one
    // throws.
    for (int count = 2; count < 2048; ++count)
        grid.addWaterHeight(0);
    EXPECT_THROW(grid.addWaterHeight(0), Exception);
}

TEST(SurfaceElement, QuantaFollowSlopeFlagsAndWater)
{
    using enum CPrimChecker::TFlag;
    constexpr uint16 WaterIndex = 255;
    // The bands expected follow from the lowest corner: its height is halved, rounded down and
    // kept to 8 bits, so 3.9 gives 1, and -3 gives -2, which is 254. 255 does not occur and
    // becomes 0, as for 510 and -0.1.
    const struct
    {
        float NormalZ;
        float Height;
        int Flags;
        // Valid, Forced invalid, Hinted, Under water.
        std::string Marks;
        uint8 Band;
    } cases[] = {{0.708f, 3.9f, 0, "V", 1},
                 {0.707f, -0.1f, ClusterHint, "", 0},
                 {0.31f, 510, Include | ClusterHint, "VH", 0},
                 {0.3f, -3, Include | Water, "F", 254},
                 {1, 0, Include | Exclude | Water, "F", 0},
                 {0.5f, 4.5f, Water, "VU", 2},
                 {0.5f, 5, Water, "", 2},
                 {1, 4.5f, Water | Submerged, "F", 2}};

    const auto marksOf = [](const CSurfElement &element)
    {
        // A string of as many letters as the flag's value, so one or none.
        return std::string(element.IsValid, 'V') + std::string(element.ForceInvalid, 'F') +
               std::string(element.ClusterHint, 'H') + std::string(element.IsUnderWater, 'U');
    };
    const CBakerSettings settings;
    CPrimChecker grid(settings);
    // No cell of it was ever set, as in a bake without primitives.
    const CPrimChecker blank(settings);
    // The other 255 heights are far below the ground, so reading any index but the last would
    // leave the element dry.
    for (int index = 0; index <= WaterIndex; ++index)
        grid.addWaterHeight(index == WaterIndex ? 5 : -100);
    // Dry ground is valid down to 45 degrees: 0.708 passes and 0.707 does not. Include lets
    // steeper ground in, 0.31 but not 0.3. In water, ground at 4.5 lies under the surface at 5,
    // while ground at 5 does not.
    for (const auto &[normalZ, height, flags, marks, band] : cases)
    {
        // The cases share one grid, so the flags of the last one must go. The water heights added
        // above stay.
        grid.clearGrid();
        // The negative row wraps round to the far end of the grid.
        grid.setFlags(0, uint32(-7), uint8(flags));
        grid.setWaterIndex(0, uint32(-7), WaterIndex);
        const std::vector<CVector> corners{{2, -9, height + 1}, {2, -5, height}, {-0.5f, -7.9f, height + 1}};
        CSurfElement element{.Tri = {0, 1, 2}, .Normal = {0, 0, normalZ}};
        element.computeQuantas(corners, grid);

        EXPECT_EQ(marksOf(element), marks) << normalZ << ", " << flags;
        EXPECT_EQ(element.QuantHeight, band) << height;
        // The area in plan, 4 * 2.5 / 2. Measured along the slope it would be about 5.18.
        EXPECT_FLOAT_EQ(element.Area, 5);

        // Without flags, a grid that was never written to must lead to the same result as one that
        // was cleared.
        if (flags == 0)
        {
            CSurfElement onBlank{.Tri = {0, 1, 2}, .Normal = {0, 0, normalZ}};
            onBlank.computeQuantas(corners, blank);
            EXPECT_EQ(marksOf(onBlank), marks) << normalZ << " without primitives";
            EXPECT_EQ(onBlank.QuantHeight, band) << height << " without primitives";
            EXPECT_FLOAT_EQ(onBlank.Area, 5);
        }
    }
}

/// Following as it is defined: every follower, every sweep, and the elements read as they stand.
void followPlainly(std::vector<CFollowedQuantas> &quantas, const std::vector<CFollower> &followers, int sweeps)
{
    for (int sweep = 0; sweep < sweeps; ++sweep)
    {
        // The order counts: a follower sees what those before it changed in the same sweep.
        for (const CFollower &follower : followers)
        {
            CFollowedQuantas &element = quantas[follower.Element];
            const auto [first, second, third] = follower.Neighbours;
            // Two agreeing neighbours of the three are enough: bands 1, 1 and 2 give 1.
            for (const auto &[a, b] : {std::pair(first, second), std::pair(second, third), std::pair(first, third)})
            {
                if (quantas[a].QuantHeight == quantas[b].QuantHeight)
                    element.QuantHeight = quantas[a].QuantHeight;
                // Validity is only ever given here, never taken away. Water is passed on only if
                // both valid neighbours agree on its shape and on being under it.
                if (quantas[a].IsValid && quantas[b].IsValid)
                {
                    element.IsValid = true;
                    if (quantas[a].IsUnderWater == quantas[b].IsUnderWater &&
                        quantas[a].WaterShape == quantas[b].WaterShape)
                    {
                        element.WaterShape = quantas[a].WaterShape;
                        element.IsUnderWater = quantas[a].IsUnderWater;
                    }
                }
            }
        }
    }
}

TEST(NeighbourFollowing, EndsAsSweepsOverEveryFollowerDo)
{
    // Few values, so that neighbours often agree; some elements are their own neighbours, and changes travel along
    // the followers in both directions, so that a change in a late sweep must still reach those it touches. The two
    // water shapes differ in their high byte alone, and the zones, which following never changes, are of any number.
    std::mt19937 random(11);
    const auto below = [&](uint32 limit) { return uint32(random() % limit); };
    for (int round = 0; round < 200; ++round)
    {
        const uint32 count = 2 + below(40);
        std::vector<CFollowedQuantas> quantas(count);
        for (CFollowedQuantas &element : quantas)
            element = {uint16(0x0001 + 0x0100 * below(2)), uint16(below(1000)), uint8(below(3)), below(3) == 0,
                       below(2) == 0};
        std::vector<uint32> order(count);
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), random);
        std::vector<CFollower> followers;
        // Takes the front of a shuffled list, so an element follows at most once and in no fixed
        // order, and some elements may not follow at all.
        for (uint32 element : std::span(order).first(below(count + 1)))
            followers.push_back({element, {below(count), below(count), below(count)}});

        // Each number of sweeps starts from the same state, so a difference shows how far changes
        // should have travelled.
        for (const int sweeps : {1, 3, 6})
        {
            std::vector<CFollowedQuantas> expected = quantas;
            followPlainly(expected, followers, sweeps);
            std::vector<CFollowedQuantas> followed = quantas;
            followNeighbours(followed, followers, sweeps);
            EXPECT_TRUE(followed == expected) << "round " << round << ", " << sweeps << " sweeps";
        }
    }
}

TEST_F(Tessellation, SavesWhatItLoadedAndRefusesABadIndex)
{
    loadGrid(2, [](sint32, sint32) { return 1; });
    CMemStream saved;
    Zone.save(saved);
    EXPECT_THAT(saved.bytes(), testing::ElementsAreArray(Stored));

    // The last four bytes are the last triangle's upper neighbour, -1 for none. With these two
    // bytes changed they give a positive index, far past the eight triangles.
    Stored.end()[-4] = 8;
    Stored.back() = 0;
    CMemStream damaged{std::span(Stored)};
    EXPECT_THROW(Zone.load(damaged), EStream);
}

TEST_F(Tessellation, FillsASmallHoleUnlessItIsACliff)
{
    // Both would change the borders, whose lengths are to be whole metres of the grid.
    Settings.ReduceSurfaces = Settings.SmoothBorders = false;
    // A steep hole of 5 by 5 squares is filled, so only the outer border of 40 m is left. One of 6
    // by 6 stays, with a border of 24 m, and so does a single square that is nearly upright.
    const struct
    {
        sint32 HoleSide;
        float NormalZ;
        std::vector<float> BorderLengths;
    } cases[] = {{5, 0.5f, {40}}, {6, 0.5f, {24, 40}}, {1, 0.1f, {4, 40}}};
    for (const auto &hole : cases)
    {
        loadGrid(10, [&](sint32 x, sint32 y)
                 { return std::min(x, y) >= 2 && std::max(x, y) < 2 + hole.HoleSide ? hole.NormalZ : 1; });
        Zone.compile();
        Zone.generateBorders(1);

        EXPECT_EQ(Zone.Surfaces.size(), 1u);
        std::vector<float> lengths;
        for (const CComputableSurfaceBorder &border : Zone.Borders)
        {
            lengths.push_back(border.Length);
            EXPECT_EQ(border.Right, NoSurface);
            // A loop of 40 edges has 40 vertices, and its start twice more at the end makes 42.
            EXPECT_EQ(border.Vertices.size(), border.Length + 2) << "a closed border ends with its start twice";
        }
        EXPECT_THAT(lengths, testing::UnorderedElementsAreArray(hole.BorderLengths));
    }
}

TEST_F(Tessellation, MarksTheWaterBelowAnOverhang)
{
    Grid.renderWater(square(20), Grid.addWaterHeight(-1));
    // A normal that points down marks the three columns on the left as overhang.
    loadGrid(10, [](sint32 x, sint32) { return x < 3 ? -1 : 1; });
    // Has to exist before compile, whose message it counts.
    const CLogCapture log;
    Zone.compile();
    EXPECT_EQ(log.count("zone '1_AA.zonew' has reversed landscape under water"), 1);
    EXPECT_EQ(Grid.getFlags(1, 5), CPrimChecker::Water | CPrimChecker::Submerged);
    EXPECT_EQ(Grid.getFlags(6, 5), CPrimChecker::Water);
}

TEST_F(Tessellation, TakesOnlyItsOwnOverhangsForTheGroundUnderWater)
{
    // Half a metre of water over the ground; a zone with an overhang comes before one without.
    Grid.renderWater(square(20), Grid.addWaterHeight(0.5f));
    // Loads, compiles and counts the elements kept. The flag grid is not cleared in between, which
    // is what the test is about.
    const auto countWalkable = [this](const std::function<float(sint32, sint32)> &normalZ)
    {
        loadGrid(10, normalZ);
        Zone.compile();
        return Zone.ElementPtrs.size();
    };
    const auto flat = [](sint32, sint32) { return 1.f; };
    const size_t alone = countWalkable(flat);
    // All of them: 10 by 10 squares of two triangles.
    EXPECT_EQ(alone, 200u);
    EXPECT_LT(countWalkable([](sint32 x, sint32) { return x < 3 ? -1.f : 1.f; }), alone);
    EXPECT_EQ(countWalkable(flat), alone) << "the ground of the next zone is under water, not under the overhang";
    // The mark that the overhang left in this cell must be gone again.
    EXPECT_EQ(Grid.getFlags(1, 5), CPrimChecker::Water);
}

TEST(SurfaceBorder, SmoothsLikeThePlainMethodAndNeverIntoAWall)
{
    std::mt19937 random(7);
    for (const size_t count : {4, 9, 300})
    {
        CComputableSurfaceBorder border{{CVector::Null}};
        // Seven steps in eight go along x, the others sideways and up, which gives straight runs
        // with a few corners to drop.
        while (border.Vertices.size() < count)
            border.Vertices.push_back(border.Vertices.back() + (random() % 8 ? CVector(2, 0, 0) : CVector(0, 2, 1)));
        const std::vector<CVector> expected = smoothPlainly(border.Vertices, 1);
        border.smooth(1);
        EXPECT_EQ(border.Vertices, expected);
    }

    // The surface lies on the left of this line and a wall on its right. The line turns left at
    // (8, 0) and right at (8, 8).
    const std::vector<CVector> corners{{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {16, 8, 0}};
    CComputableSurfaceBorder wall{corners, 0, NoSurface};
    // With a threshold of 0 no point is dropped, so the indices below still name the same corners.
    wall.smooth(0);
    EXPECT_GT(wall.Vertices[1].y, 0) << "the left turn is cut";
    // Plain smoothing would pull it to (10, 6) in the first pass, to the right of the line and so
    // into the wall.
    EXPECT_EQ(wall.Vertices[2], corners[2]) << "the right turn stays";
}

TEST(SurfaceBorder, CrossingsCountUnlessTheyAreNearAnEndOfBothSegments)
{
    // Each segment is tried against a border from (0, 0) to (10, 0). A crossing is forgiven at x =
    // 0.03, where both segments have an end close by, but not at x = 5, where only one has.
    // Running along the border or passing beyond its end at x = 11 is no crossing.
    const struct
    {
        CVector Start;
        CVector End;
        bool Consistent;
    } cases[] = {{{1, -1, 0}, {1, 1, 0}, false},
                 {{0.03f, -0.03f, 0}, {0.03f, 1, 0}, true},
                 {{5, -0.03f, 0}, {5, 1, 0}, false},
                 {{1, 0, 0}, {20, 0, 0}, true},
                 {{11, -1, 0}, {11, 1, 0}, true}};
    for (const auto &[start, end, consistent] : cases)
    {
        std::vector<CComputableSurfaceBorder> borders{{{{-5, 5, 0}, {0, 0, 0}, {10, 0, 0}}}, {{start, end}}};
        CComputableSurface surface;
        surface.BorderKeeper = &borders;
        surface.BorderIds = {0, 1};
        EXPECT_EQ(surface.checkConsistency(), consistent) << start.toString();
        // The check of one border against the others must agree with the check of the whole
        // surface.
        EXPECT_EQ(surface.checkConsistencyAround(borders[1]), consistent) << start.toString();
    }
}

TEST(SurfaceSplitter, CutsCrossingChainsAndKeepsTheLoopsInWalkingOrder)
{
    // Chain 4 runs around the pond, with the ground on its right.
    CSurfaceSplitter splitter;
    splitter.build(makeFlatZone({}, {rectangle(0, 0, 10, 10)}));
    // A copy, because the split replaces this chain.
    const std::vector<CFixedVector> pond = splitter.getChains().at(4).Vertices;
    // Starts inside the pond and ends outside, so it crosses the shore once, at (4, 10).
    splitter.addChain({}, {}, fixedLine({{4, 5}, {4, 15}}), false);
    splitter.splitChains();

    const auto &chains = splitter.getChains();
    const auto &shore = chains.at(6);
    // The four sides of the zone keep their chains, while the pond and the line are cut in two: 4
    // + 2 + 2.
    EXPECT_EQ(chains.size(), 8u);
    EXPECT_EQ(shore.Vertices.front(), pond.front());
    EXPECT_EQ(shore.Vertices.back(), chains.at(7).Vertices.front());
    EXPECT_EQ(chains.at(8).Vertices.back(), shore.Vertices.back());
    EXPECT_LT((shore.Vertices.back().toVector() - CVector(4, 10, 0)).norm(), 1e-6f);
    EXPECT_THAT(splitter.getSurfaces().at(shore.Left).Loops.back().Chains, ElementsAre(6, 7));
    // Seen from the other side the shore is walked backwards, so its pieces come in the opposite
    // order.
    EXPECT_THAT(splitter.getSurfaces().at(shore.Right).Loops.back().Chains, ElementsAre(7, 6));
}

TEST(SurfaceSplitter, CutsOutALoopAndLeavesTouchingEndsWhole)
{
    CSurfaceSplitter splitter;
    splitter.build({});
    // Comes back over its own first segment at (4, 0), which cuts it into a lead-in, a closed loop
    // and a tail.
    splitter.addChain({}, {}, fixedLine({{0, 0}, {8, 0}, {8, 4}, {4, 4}, {4, -4}}), false);
    splitter.addChain({}, {}, fixedLine({{20, 0}, {28, 0}}), false);
    // Starts in the middle of the chain before it, which cuts that one at (24, 0) but not this
    // one.
    splitter.addChain({}, {}, fixedLine({{24, 0}, {24, 4}}), false);
    splitter.splitChains();

    std::vector<std::vector<CFixedVector>> lines;
    for (const auto &[id, chain] : splitter.getChains())
        lines.push_back(chain.Vertices);
    // Chains come in order of identifier. The uncut one keeps its own and comes first; the pieces
    // have newer ones.
    EXPECT_THAT(lines, ElementsAre(fixedLine({{24, 0}, {24, 4}}), fixedLine({{0, 0}, {4, 0}}),
                                   fixedLine({{4, 0}, {8, 0}, {8, 4}, {4, 4}, {4, 0}}), fixedLine({{4, 0}, {4, -4}}),
                                   fixedLine({{20, 0}, {24, 0}}), fixedLine({{24, 0}, {28, 0}})));
}

TEST(SurfaceSplitter, StartsAgainFromEachRetriever)
{
    const KVVESK::CLocalRetriever zone = makeFlatZone({}, {rectangle(0, 0, 10, 10)});
    CSurfaceSplitter splitter;
    splitter.build({});
    splitter.addChain({}, {}, fixedLine({{-4, 5}, {4, 5}}), false);
    // Must drop the chain added above and number the zone's chains from 0 again.
    splitter.build(zone);

    std::vector<uint32> ids;
    for (const auto &[id, chain] : splitter.getChains())
        ids.push_back(id);
    std::vector<uint32> expected(zone.getChains().size());
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ids, expected);

    // The chain of before had its edges in the grid that was made again. Each of these crossings cuts two chains.
    splitter.addChain({}, {}, fixedLine({{4, 5}, {4, 15}}), false);
    splitter.addChain({}, {}, fixedLine({{-4, 20}, {4, 20}}), false);
    splitter.addChain({}, {}, fixedLine({{0, 16}, {0, 24}}), false);
    splitter.splitChains();
    // Three chains are added, and each of the two crossings turns two chains into four: 3 + 2 * 2
    // = 7.
    EXPECT_EQ(splitter.getChains().size(), zone.getChains().size() + 7);
}
