/*
 * Refines landscapes in two ways, all at once with refineAll() and step by step with refine(), and
 * checks the mesh of triangles that results. Helpers gather the leaves of the face trees and test
 * that they form a closed surface in which neighbours, shared vertices and area agree. The tests
 * then vary patch shapes, subdivision, noise, eye and loaded zones, and in many cases compare with
 * a second landscape or with counts that follow from the tiles. The last ones take parts on their
 * own: geomorphing, the priority list, the face vectors of a block and positions computed ahead on
 * other threads.
 */
#include "support/3d/zones.h"
#include "support/bytes.h"
#include "support/expected_assertion.h"
#include "support/pictures.h"
#include "support/temp_dir.h"
#include "wyx/3d/tessellation/landscape_globals.h"
#include "wyx/misc/math/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <thread>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

using TLeaves = std::vector<const CTessFace *>;

TLeaves leavesOf(const CLandscape &landscape)
{
    TLeaves leaves;
    landscape.collectTessellationLeaves(leaves);
    return leaves;
}

/// The middle of the side on which a face splits, from its corners: a square face splits its hypotenuse, a half of a
/// rectangle the side that it shares with the other half.
CVector splitMiddle(const CTessFace &face)
{
    return (face.VLeft->EndPos + (face.isRectangle() ? face.VBase : face.VRight)->EndPos) * 0.5f;
}

/// Whether the ground goes on at that place.
bool isCovered(const CLandscape &landscape, const CVector &point)
{
    // Zones extend towards positive x and negative y from the origin, hence the turned sign of y.
    // The sign tests come first, because a point just outside, such as x = -0.1, must not be
    // turned into a column.
    return point.x > 0 && point.y < 0 && landscape.findZone(zoneIdAt(point.x / ZoneSize, -point.y / ZoneSize));
}

/// The leaves face up and cover the loaded zones; each side is shared, vertices included, with the one leaf that it
/// names, unless it is on the rim. Only those of a landscape that draws have a render part.
void expectClosedSurface(const CLandscape &landscape)
{
    const TLeaves leaves = leavesOf(landscape);
    // A side is stored with its direction, from base to left to right and back to base. Two leaves
    // that share a side run along it in opposite directions, so the neighbour is found under the
    // swapped pair. Two leaves with the same directed side would overwrite each other, and the map
    // would then hold fewer than three entries per leaf.
    std::map<std::pair<const CTessVertex *, const CTessVertex *>, const CTessFace *> owners;
    double area = 0;
    for (const CTessFace *leaf : leaves)
    {
        owners[{leaf->VBase, leaf->VLeft}] = owners[{leaf->VLeft, leaf->VRight}] = owners[{leaf->VRight, leaf->VBase}] =
            leaf;
        // The cross product carries a sign, so a leaf that faces down takes its area away instead
        // of adding it, and the sum no longer matches that of the zones.
        area += (leaf->VLeft->EndPos - leaf->VBase->EndPos).cross(leaf->VRight->EndPos - leaf->VBase->EndPos).z / 2;
        // Only a landscape that draws spends memory on drawing.
        ASSERT_EQ(leaf->Render != nullptr, landscape.refinesStepwise() || landscape.hasRenderData());
        if (landscape.hasRenderData())
        {
            ASSERT_EQ(leaf->Render->FVBase->SourceVertex, leaf->VBase);
            ASSERT_EQ(leaf->Render->FVLeft->Coord, leaf->CoordLeft);
            ASSERT_EQ(leaf->Render->FVRight->Coord, leaf->CoordRight);
        }
    }
    ASSERT_EQ(owners.size(), 3 * leaves.size());
    ASSERT_NEAR(area, landscape.getZones().size() * ZoneSize * ZoneSize, 50);

    for (const CTessFace *leaf : leaves)
        for (const auto &[from, to, neighbor] :
             {std::tuple(leaf->VBase, leaf->VLeft, leaf->FLeft), std::tuple(leaf->VLeft, leaf->VRight, leaf->FBase),
              std::tuple(leaf->VRight, leaf->VBase, leaf->FRight)})
        {
            const auto across = owners.find({to, from});
            ASSERT_EQ(neighbor, across == owners.end() ? nullptr : across->second);
            // For a triangle that faces up, side times up points out of it: a side along +x with
            // the triangle on its +y side gives -y. The middle of the side, moved 0.1 that way,
            // lies on loaded ground exactly when there must be a neighbour, which tells the rim
            // from a tear between patches.
            const CVector outward = (to->EndPos - from->EndPos).cross(CVector::K).normalized();
            ASSERT_EQ(neighbor != nullptr, isCovered(landscape, (from->EndPos + to->EndPos) / 2 + outward * 0.1f));
        }
}

/// Square patches of three sizes side by side.
CCellLayout mixedSizes(uint32 column, uint32 row)
{
    // The modulo binds before the shift, so the division is 1, 2 or 4. Column 1, row 1 gives 2 % 3
    // = 2, hence 4, and a layout of {2, 2, 4, 1}. Tiles times division stays 8, so patches differ
    // in size while their tiles do not.
    const uint32 division = 1 << (column + row * row) % 3;
    return CCellLayout{uint8(8 / division), uint8(8 / division), division, column * row};
}

/// Starts `landscape` with one tile set, whose displacement map is the noise that `dir` holds, and adds `zones`.
void addZonesOverNoise(CLandscape &landscape, const CTempDir &dir, const std::vector<CZoneInfo> &zones)
{
    landscape.init();
    landscape.TileBank.setAbsolutePath(dir.path() + '/');
    landscape.TileBank.getTileSet(landscape.TileBank.appendTileSet("rock"))
        .setDisplacement(0, "noise.tga", landscape.TileBank);
    landscape.TileBank.rebuildXRef();
    addZones(landscape, zones);
}

/// Patches of every size, turn and shape side by side, with orders that need not match.
CZoneLayout patchwork(uint32 seed)
{
    const auto cellAt = [seed](uint32 column, uint32 row)
    {
        // The generator is seeded from the cell itself, so a cell gets the same layout whenever it
        // is asked for and in whatever order. That lets a zone be built again later with the same
        // borders.
        CRandom random(seed * 7919 + column * 104729 + row * 1299709);
        random.next();
        const auto below = [&](uint32 count) { return uint32(random.next() >> 4) % count; };
        const uint32 density = 2 << below(2);
        // Both orders start from a common density of 2 or 4. Column and row then double it by up
        // to two steps one way and one step the other, so that 2 to 16 tiles meet 2 to 8. The
        // braces evaluate from left to right, which fixes the order of the random draws.
        return CCellLayout{uint8(density << (column + seed) % 3), uint8(density << (row + seed / 3) % 2),
                           1u << below(3), below(4)};
    };
    return {.CellAt = cellAt, .Height = rollingHills};
}

TEST(Tessellation, ThresholdZeroGivesTheSameLeavesToEveryTileAndNumbersThem)
{
    const auto turnedRectangles = [](uint32 column, uint32 row) { return CCellLayout{2, 8, 1, column + 2 * row}; };
    const CZoneLayout layouts[] = {{}, {.Cell = {16, 2}}, {.CellAt = turnedRectangles}, {.CellAt = mixedSizes}};

    for (const CZoneLayout &layout : layouts)
    {
        const auto landscape = landscapeOf(describeZones(zoneBlock(0, 0, 2, 2), layout));
        landscape->verifyBinds();
        // The order goes up to 2 and back to 1 on the same landscape, so that merging is covered
        // as well as splitting.
        for (const uint32 subdivision : {0, 2, 1})
        {
            std::map<const CPatch *, std::map<uint32, uint32>> counts;
            const TLeaves averaged = tessellate(*landscape, subdivision);
            ASSERT_EQ(averaged, leavesOf(*landscape));
            // The fathers were leaves of the walk before, and still hold the numbers that it gave them.
            for (uint32 number = 0; number < averaged.size(); ++number)
            {
                ASSERT_EQ(CTessFace::findLeafNumber(averaged[number], averaged), number);
                // A father still carries the number from when it was a leaf itself.
                // findLeafNumber() must therefore check that number against the list instead of
                // trusting it, or the father would pass for whichever leaf holds that place now.
                if (const CTessFace *father = averaged[number]->Father)
                {
                    ASSERT_EQ(CTessFace::findLeafNumber(father, averaged), CTessFace::NoLeafNumber);
                }
            }
            for (const CTessFace *leaf : averaged)
                ++counts[leaf->Patch][leaf->TileId];
            // A tile is two triangles, and each level of subdivision doubles them: 2 << 0 is 2, 2
            // << 1 is 4 and 2 << 2 is 8. The size of perTile shows that no tile went without
            // leaves.
            for (const auto &[patch, perTile] : counts)
            {
                ASSERT_EQ(perTile.size(), patch->Tiles.size());
                for (const auto &[tile, count] : perTile)
                    ASSERT_EQ(count, 2u << subdivision);
            }
            ASSERT_NO_FATAL_FAILURE(expectClosedSurface(*landscape));
        }
    }
}

TEST(Tessellation, AnErrorSizeThatIsNoPositiveNumberIsMeasuredAsOneOfNoughtIs)
{
    CZoneInfo measured = describeZone(0, {.Height = rollingHills});
    const auto reference = landscapeOf({measured});
    const size_t leaves = tessellate(*reference, 1).size();
    for (const float errorSize :
         {std::numeric_limits<float>::quiet_NaN(), -10.0f, std::numeric_limits<float>::infinity()})
    {
        for (CPatchInfo &patch : measured.Patchs)
            patch.ErrorSize = errorSize;
        const auto landscape = landscapeOf({measured});
        for (uint32 patch = 0; patch < measured.Patchs.size(); ++patch)
            EXPECT_EQ(landscape->findZone(0)->Patchs[patch].ErrorSize, reference->findZone(0)->Patchs[patch].ErrorSize)
                << errorSize;
        EXPECT_EQ(tessellate(*landscape, 1).size(), leaves) << errorSize;
    }
}

TEST(Tessellation, AFaceSplitsWhereItsSideWasWhenItWasMadeAlsoAfterItsCornersMove)
{
    const CTempDir dir;
    dir.write("noise.tga", tgaFileOf(noisePicture(32, 32), 8));
    // Patches of different sizes meet along the zones' rims, where the averaging moves the middles of the sides and
    // the corners. Without the noise the refresh moves the vertices within too.
    const std::vector<CZoneInfo> zones =
        describeZones(zoneBlock(0, 0, 2, 2), {.CellAt = mixedSizes, .Height = rollingHills, .Tile = 0});
    const std::pair<const char *, std::function<void(CLandscape &)>> moves[] = {
        {"average", [](CLandscape &landscape) { landscape.averageTesselationVertices(); }},
        {"refresh without noise", [](CLandscape &landscape)
         {
             landscape.enablePatchNoise(false);
             for (const auto &[zoneId, zone] : landscape.getZones())
                 for (sint32 patch = 0; patch < zone->getNumPatchs(); ++patch)
                     zone->refreshTesselationGeometry(patch);
         }}};

    for (const auto &[name, move] : moves)
    {
        SCOPED_TRACE(name);
        // The first entry comes from a landscape whose corners stay put, the second from one that
        // moves them between the two refinements. Both are built from the same zones by the same
        // calls, so their leaves come in the same order and can be compared by index.
        std::vector<std::vector<CVector>> splitCenters;
        for (const bool moved : {false, true})
        {
            CLandscape landscape;
            addZonesOverNoise(landscape, dir, zones);
            landscape.setTessellationThreshold(0);
            landscape.refineAll(CVector::Null);
            const TLeaves tileLeaves = leavesOf(landscape);
            if (moved)
            {
                std::vector<CVector> before;
                for (const CTessFace *leaf : tileLeaves)
                    before.push_back(splitMiddle(*leaf));
                move(landscape);
                size_t movedCount = 0;
                for (size_t leaf = 0; leaf < tileLeaves.size(); ++leaf)
                    movedCount += !(splitMiddle(*tileLeaves[leaf]) == before[leaf]);
                ASSERT_GT(movedCount, 0u);
            }
            // The leaves at the tile level were too deep to be asked before; now they are, and split.
            landscape.setTileMaxSubdivision(1);
            landscape.refineAll(CVector::Null);
            std::vector<CVector> &centers = splitCenters.emplace_back();
            // Splitting keeps the face and hangs its sons below it, so the pointers gathered
            // before the second refinement still hold, and the faces are now inner nodes whose
            // split centre can be read.
            for (const CTessFace *face : tileLeaves)
            {
                ASSERT_FALSE(face->isLeaf());
                centers.push_back(face->SplitCenter);
            }
            landscape.clear();
        }
        ASSERT_EQ(splitCenters[0].size(), splitCenters[1].size());
        for (size_t face = 0; face < splitCenters[0].size(); ++face)
            ASSERT_EQ(splitCenters[1][face], splitCenters[0][face]) << face;
    }
}

/// Where the vertices inside the sides that two patches share lie on each patch's surface, in the order of the leaves.
std::vector<std::pair<const CTessVertex *, std::array<CVector, 2>>> boundSideVertices(const CLandscape &landscape)
{
    // Maps a vertex to its coordinates on each patch that uses it; the leaves of one patch that
    // share it write the same entry again. The map is sorted by address, which differs from run to
    // run, so the order of first sight is kept apart.
    std::map<const CTessVertex *, std::map<const CPatch *, CPatchCoord>> places;
    std::vector<const CTessVertex *> order;
    for (const CTessFace *leaf : leavesOf(landscape))
        for (const auto &[vertex, coord] :
             {std::pair(leaf->VBase, leaf->CoordBase), std::pair(leaf->VLeft, leaf->CoordLeft),
              std::pair(leaf->VRight, leaf->CoordRight)})
        {
            auto &byPatch = places[vertex];
            if (byPatch.empty())
                order.push_back(vertex);
            byPatch[leaf->Patch] = coord;
        }
    const auto isCorner = [](CPatchCoord coord)
    { return coord.S % CPatchCoord::One == 0 && coord.T % CPatchCoord::One == 0; };
    std::vector<std::pair<const CTessVertex *, std::array<CVector, 2>>> vertices;
    for (const CTessVertex *vertex : order)
    {
        const auto &byPatch = places[vertex];
        // A vertex used by one patch lies inside it, and one used by more than two lies where
        // several meet. One that is a corner of either patch is left out too, such as the corner
        // of a small patch in the middle of a large one's side, since the halfway rule checked
        // here is for vertices within a side.
        if (byPatch.size() != 2 || isCorner(byPatch.begin()->second) || isCorner(byPatch.rbegin()->second))
            continue;
        std::array<CVector, 2> onSurfaces;
        std::ranges::transform(byPatch, onSurfaces.begin(),
                               [](const auto &place)
                               { return place.first->computePosition(place.second.getS(), place.second.getT()); });
        vertices.emplace_back(vertex, onSurfaces);
    }
    return vertices;
}

// A middle is averaged once in a walk of the whole landscape, by whichever of its two patches comes first; a walk of
// one zone does all of that zone's, also those that it shares with the zones that it leaves out.
TEST(Tessellation, AveragingPutsEachVertexOfABoundSideHalfwayBetweenItsTwoSurfaces)
{
    const CTempDir dir;
    dir.write("noise.tga", tgaFileOf(noisePicture(32, 32), 8));
    const std::vector<CZoneInfo> zones =
        describeZones(zoneBlock(0, 0, 2, 2), {.CellAt = mixedSizes, .Height = rollingHills, .Tile = 0});
    const std::pair<const char *, std::function<void(CLandscape &)>> walks[] = {
        {"landscape", [](CLandscape &landscape) { landscape.averageTesselationVertices(); }},
        {"landscape twice",
         [](CLandscape &landscape)
         {
             landscape.averageTesselationVertices();
             landscape.averageTesselationVertices();
         }},
        {"each zone alone", [](CLandscape &landscape)
         {
             for (const auto &[zoneId, zone] : landscape.getZones())
                 zone->averageTesselationVertices();
         }}};

    for (const auto &[name, walk] : walks)
    {
        SCOPED_TRACE(name);
        CLandscape landscape;
        addZonesOverNoise(landscape, dir, zones);
        landscape.setTessellationThreshold(0);
        landscape.setTileMaxSubdivision(1);
        landscape.refineAll(CVector::Null);
        walk(landscape);

        const auto vertices = boundSideVertices(landscape);
        size_t apart = 0;
        for (const auto &[vertex, onSurfaces] : vertices)
        {
            apart += !(onSurfaces[0] == onSurfaces[1]);
            ASSERT_EQ(vertex->EndPos, (onSurfaces[0] + onSurfaces[1]) * 0.5f);
        }
        // Otherwise a middle left where its first patch put it would pass.
        ASSERT_GT(apart, vertices.size() / 4);
        landscape.clear();
    }
}

TEST(Tessellation, LeavesLieOnTheSurfaceInTheirTile)
{
    const auto landscape = landscapeOf({describeZone(0, {.Cells = 4, .Cell = {4, 2, 1, 1}, .Height = rollingHills})});
    for (const CTessFace *leaf : tessellate(*landscape, 1))
    {
        const CVector &position = leaf->VBase->EndPos;
        ASSERT_NEAR(position.z, rollingHills(position.x, position.y), 0.05);
        // The corners of a leaf can lie on the border between tiles, so the tile is found from its
        // centre. Cutting off the fractions gives column and row: a centre at (2.3, 1.6) with an
        // OrderS of 4 is tile 2 + 1 * 4 = 6.
        const CUV center = leaf->Patch->toTileSpace(
            (leaf->CoordBase.toUV() + leaf->CoordLeft.toUV() + leaf->CoordRight.toUV()) * (1.0f / 3));
        ASSERT_EQ(leaf->TileId, int(center.u) + int(center.v) * leaf->Patch->OrderS);
    }
}

TEST(Tessellation, StaysClosedAndLeaksNothingAsZonesComeAndGoUnderAMovingEye)
{
    for (uint32 seed = 0; seed < 4; ++seed)
    {
        SCOPED_TRACE(seed);
        const std::vector<CZoneInfo> zones = describeZones(zoneBlock(0, 0, 2, 2), patchwork(seed));
        const auto landscape = stepwiseLandscapeOf({});
        landscape->setTessellationThreshold(0.05f);
        landscape->setTileNearDistance(15);
        landscape->setTileMaxSubdivision(1);

        CRandom random(seed);
        for (int step = 0; step < 24; ++step)
        {
            const CZoneInfo &zone = zones[(random.next() >> 4) % zones.size()];
            // Each third step tries to remove the zone. If it was not loaded, removeZone() returns
            // false and the zone is added instead, so a step is not lost. On the other steps the
            // zone may be loaded already, and adding it once more must keep the surface closed
            // too.
            if (step % 3 != 2 || !landscape->removeZone(zone.ZoneId))
                landscape->addZone(*buildZone(zone));
            if (step == 12)
                landscape->requireRenderData();
            ASSERT_NO_FATAL_FAILURE(expectClosedSurface(*landscape));
            // The eye moves after the check, so the check at the top sees what adding or removing
            // a zone did to a refined surface. The refinement of the last step is covered by the
            // check behind the loop.
            landscape->refine(CVector(80 + random.next() % 160, -80 - random.next() % 160, 5));
        }
        ASSERT_NO_FATAL_FAILURE(expectClosedSurface(*landscape));
        landscape->clear();
        EXPECT_EQ(landscape->countAllocatedElements(), 0);
    }
}

TEST(Tessellation, EndsWhereRectanglesSpiralAroundACorner)
{
    const auto pinwheel = [](uint32 column, uint32 row) {
        return column == row ? CCellLayout{2, 8} : CCellLayout{8, 2};
    };
    const CExpectedAssertion reported("Level<=20");
    const auto landscape = landscapeOf({describeZone(0, {.CellAt = pinwheel})});
    EXPECT_LT(tessellate(*landscape).size(), 100000u);
    landscape->clear();
    EXPECT_EQ(landscape->countAllocatedElements(), 0);
}

TEST(Tessellation, LowersTheSubdivisionBetweenPatchesTurnedAcrossEachOther)
{
    // Around each corner, faces of one level meet faces of others, so that merge partners lead round in a ring.
    const auto checkerboard = [](uint32 column, uint32 row) {
        return (column + row) % 2 ? CCellLayout{2, 4} : CCellLayout{4, 2};
    };
    const std::vector<CZoneInfo> zones = {describeZone(0, {.CellAt = checkerboard})};
    for (const auto &landscape : {landscapeOf(zones), stepwiseLandscapeOf(zones)})
    {
        const size_t subdivided = tessellate(*landscape, 1).size();
        // Lowering the limit merges at once, without another refinement, which is why the leaves
        // are counted straight after it.
        landscape->setTileMaxSubdivision(0);
        EXPECT_LT(leavesOf(*landscape).size(), subdivided);
        ASSERT_NO_FATAL_FAILURE(expectClosedSurface(*landscape));
        landscape->clear();
        EXPECT_EQ(landscape->countAllocatedElements(), 0);
    }
}

/// Where the corners of each leaf are, in no order of the leaves.
std::vector<std::array<CVector, 3>> cornersOf(const TLeaves &leaves)
{
    std::vector<std::array<CVector, 3>> corners;
    for (const CTessFace *leaf : leaves)
        corners.push_back({leaf->VBase->EndPos, leaf->VLeft->EndPos, leaf->VRight->EndPos});
    // Two landscapes hold different objects and may list their leaves in different orders, so only
    // sorted positions can be compared. The order of corners within a leaf is kept, so an equal
    // triangle with another base vertex does not count as the same.
    const auto before = [](const std::array<CVector, 3> &a, const std::array<CVector, 3> &b)
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](const CVector &p, const CVector &q)
                                            { return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z); });
    };
    std::ranges::sort(corners, before);
    return corners;
}

TEST(Tessellation, LowersTheSubdivisionWhereSplitsGoRoundACornerAndComeBackSmaller)
{
    // Splitting a rectangle splits, through the short side of the next one round the corner, all of that one, and
    // so on round, back to a smaller face of the first. Merging back leads the same way round through larger faces.
    const auto pinwheel = [](uint32 column, uint32 row) {
        return column == row ? CCellLayout{2, 8} : CCellLayout{8, 2};
    };
    const auto crossedStrips = [](uint32 column, uint32 row) {
        return (column + row) % 2 ? CCellLayout{2, 16} : CCellLayout{16, 2};
    };
    const struct
    {
        const char *Name;
        CZoneLayout Layout;
        uint32 Subdivision;
    } cases[] = {{"pinwheel", {.CellAt = pinwheel}, 1},
                 {"pinwheel", {.CellAt = pinwheel}, 2},
                 {"crossed strips", {.Cells = 4, .CellAt = crossedStrips}, 1}};
    const CExpectedAssertion deepest("Level<=20");

    for (const auto &[name, layout, subdivision] : cases)
    {
        SCOPED_TRACE(testing::Message() << name << " from " << subdivision);
        const std::vector<CZoneInfo> zones = {describeZone(0, layout)};
        // The landscape is a temporary that lives until the end of this statement. cornersOf()
        // copies the positions out of it, which a list of leaves would not do, as its pointers
        // would then refer to faces that are gone.
        const auto unsubdivided = cornersOf(tessellate(*landscapeOf(zones), 0));
        for (const auto &landscape : {landscapeOf(zones), stepwiseLandscapeOf(zones)})
        {
            EXPECT_GT(tessellate(*landscape, subdivision).size(), unsubdivided.size());
            landscape->setTileMaxSubdivision(0);
            EXPECT_EQ(cornersOf(leavesOf(*landscape)), unsubdivided);
            landscape->clear();
            EXPECT_EQ(landscape->countAllocatedElements(), 0);
        }
    }
}

TEST(Tessellation, StepwiseRefinementNeverSplitsLateAndMergesBehindTheEye)
{
    const auto landscape = stepwiseLandscapeOf({describeZone(0, {.Cell = {8, 8}, .Height = rollingHills})});
    landscape->setTessellationThreshold(0.02f);
    landscape->setTileNearDistance(10);
    landscape->setTileMaxSubdivision(2);

    for (int step = 0; step < 60; ++step)
    {
        const CVector eye(80 + 60 * std::cos(step * 0.05f), -80 + 50 * std::sin(step * 0.08f), 8);
        landscape->refine(eye);
        // Leaves at the deepest level allowed, two below the tile level, may not split however
        // close the eye is, so they are exempt from the bound.
        for (const CTessFace *leaf : leavesOf(*landscape))
            if (leaf->Level < leaf->Patch->TileLimitLevel + 2)
            {
                // The lists count in sixteenths of a metre.
                const float distance = (splitMiddle(*leaf) - eye).norm() + 0.125f;
                // This is the condition under which a face should have split already. With a
                // threshold of 0.02 a face of size 8 may stay whole only from a distance of 20, as
                // 8 / 400 = 0.02. The 0.125 allows for two of the lists' sixteenths.
                ASSERT_LE(leaf->FaceSize / (distance * distance), 0.02f) << step;
            }
    }
    // From this far away nothing needs detail, so the patches go back to their two root faces
    // each, and four patches make 8. Merging is given ten calls, whereas a split is checked after
    // each single one.
    for (int step = 0; step < 10; ++step)
        landscape->refine({5000, 0, 0});
    EXPECT_EQ(leavesOf(*landscape).size(), 8u);
}

TEST(Tessellation, AfterAnEyeThatIsNoNumberTheNextRefineSplitsWhereTheEyeIsThen)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const CVector lost : {CVector(nan, nan, nan), CVector(nan, 0, 0), CVector(0, nan, 8)})
    {
        const auto landscape = stepwiseLandscapeOf({describeZone(0, {.Cell = {8, 8}, .Height = rollingHills})});
        landscape->setTessellationThreshold(0.02f);
        landscape->setTileNearDistance(10);
        landscape->setTileMaxSubdivision(2);
        for (int step = 0; step < 5; ++step)
            landscape->refine({20, -20, 8});
        landscape->refine(lost);

        const CVector eye(140, -140, 8);
        landscape->refine(eye);
        for (const CTessFace *leaf : leavesOf(*landscape))
            if (leaf->Level < leaf->Patch->TileLimitLevel + 2)
            {
                const float distance = (splitMiddle(*leaf) - eye).norm() + 0.125f;
                ASSERT_LE(leaf->FaceSize / (distance * distance), 0.02f) << lost.x << ' ' << lost.y;
            }
    }
}

TEST(Tessellation, RaisingTheSubdivisionWakesTheDeepestLeaves)
{
    const auto landscape = stepwiseLandscapeOf({describeZone(0, {.Cells = 1})});
    landscape->setTessellationThreshold(0);
    landscape->refine(CVector::Null);
    landscape->setTileMaxSubdivision(1);
    landscape->refine(CVector::Null);
    // The patch has 16 tiles, so the first refinement ends at 32 leaves. Those could not split any
    // further then, and raising the limit must put them back under watch, or the second refinement
    // would find nothing to do and leave 32.
    EXPECT_EQ(leavesOf(*landscape).size(), 64u);
}

TEST(Tessellation, ASubdivisionAboveFourIsReportedAndTakenAsFour)
{
    // Each level more doubles the leaves, so that a large count asked for more memory than there is.
    const auto landscape = landscapeOf(describeZones(zoneBlock(0, 0, 1, 1)));
    const CExpectedAssertion tooDeep("tileDiv<=4");
    const TLeaves leaves = tessellate(*landscape, 5);
    EXPECT_EQ(landscape->getTileMaxSubdivision(), 4u);
    std::map<const CPatch *, size_t> perPatch;
    for (const CTessFace *leaf : leaves)
        ++perPatch[leaf->Patch];
    ASSERT_FALSE(perPatch.empty());
    for (const auto &[patch, count] : perPatch)
        EXPECT_EQ(count, patch->Tiles.size() * (2u << 4));
}

TEST(Tessellation, StepsOnlyWhenAskedBeforeItsFirstZone)
{
    const auto landscape = landscapeOf({describeZone(0, {.Cells = 1})});
    landscape->setTessellationThreshold(0);
    const CExpectedAssertion refused("_Zones.empty()");
    landscape->refineStepwise();
    EXPECT_EQ(refused.count(), 1);
    EXPECT_FALSE(landscape->refinesStepwise());

    const CExpectedAssertion notStepwise("_RefinesStepwise");
    // The request to step was refused because a zone was loaded already, so refine() must refuse
    // as well and not half work: the patch keeps its two root faces although the threshold of 0
    // asks for full detail.
    landscape->refine(CVector::Null);
    EXPECT_EQ(notStepwise.count(), 1);
    EXPECT_EQ(leavesOf(*landscape).size(), 2u);
}

TEST(Tessellation, AnExcludedPatchSplitsOnlyToFitItsNeighbours)
{
    const auto landscape = landscapeOf({describeZone(0, {.Cell = {16, 16}})});
    landscape->excludePatchFromRefineAll(0, 3, true);
    // A patch of 16 by 16 tiles has 512 leaves when fully split. The three others take 1536, so
    // the bound of 1792 leaves the excluded one fewer than 256, which it needs along the sides
    // that it shares.
    EXPECT_LT(tessellate(*landscape).size(), 3.5 * 512);
    expectClosedSurface(*landscape);
}

TEST(Tessellation, GivesThePositionAnywhereOnARectangularPatch)
{
    const auto slope = [](float x, float y) { return x / 4 + y / 8; };
    const auto landscape = landscapeOf({describeZone(0, {.Cells = 1, .Cell = {2, 8}, .Height = slope})});
    tessellate(*landscape, 1);
    for (float u = 0; u <= 1; u += 0.125f)
        for (float v = 0; v <= 1; v += 0.07f)
        {
            const CVector expected(160 * u, -160 * v, slope(160 * u, -160 * v));
            ASSERT_LT((landscape->getTesselatedPos({0, 0}, {u, v}) - expected).norm(), 0.02f) << u << ' ' << v;
        }
}

TEST(Tessellation, AVertexGlidesToTheSurfaceAsTheErrorGoesFromOneToTwo)
{
    CTessVertex vertex{.StartPos = {100, 0, 0}, .EndPos = {100, 0, 8}};
    CLandscapeGlobals::setRefinement(CVector::Null, 0.01f, 10);
    // The vertex is 100 from the eye, so its error is size / 10000, measured in units of the
    // threshold of 0.01. Size 50 gives 0.5, below one, and the vertex stays at its start. Size 125
    // gives 1.25, a quarter of the way from one to two, hence a height of 8 / 4 = 2. Size 300
    // gives 3, which is held at the end position.
    for (const auto &[size, height] : {std::pair(50.f, 0.f), {125, 2}, {300, 8}})
    {
        vertex.LargestFaceSize = size;
        vertex.computeGeomorphPos();
        EXPECT_NEAR(vertex.CurrentPos.z, height, 1e-4);
    }
}

TEST(PriorityList, ReleasesAFaceAfterItsDistanceInItsDirection)
{
    const struct
    {
        uint32 Table;
        float Distance;
        CVector Step;
        int StepsTaken;
    } cases[] = {{0, -1, CVector::Null, 1}, {0, 9.5f, CVector::I, 10},    {0, 200, CVector::I, 124},
                 {1, 9.5f, CVector::J, 10}, {1, 9.5f, -CVector::J, 1000}, {0, 1e30f, CVector::I * 200, 1}};
    for (const auto &[table, distance, step, stepsTaken] : cases)
    {
        CTessFacePriorityList list;
        list.init(0.0625f, 2048, 0.7f, 4);
        CListNode face;
        CListNode due;
        list.insert(table, distance, face);
        int steps = 0;
        for (; due.isAlone() && steps < 1000; ++steps)
            list.shift(step, due);
        EXPECT_EQ(steps, stepsTaken) << distance;
    }
}

TEST(TessBlock, ListsItsFacesUntilItIsQueued)
{
    CFaceVectorPool pool;
    CTessBlock root;
    CTessBlock block;
    CTessFarVertex vertices[3] = {{.Far0Index = 7}, {.Far0Index = 8}, {.Far0Index = 9}};
    CTessFaceRender face{.FVBase = &vertices[0], .FVLeft = &vertices[1], .FVRight = &vertices[2]};
    block.FarFaces.append(&face);
    block.createFaceVector(TLandscapeLayer::Far0, pool);
    const uint32 *faceVector = block.Far0FaceVector;
    // The vector starts with the number of triangles, followed by three vertex indices for each,
    // here taken from Far0Index.
    EXPECT_EQ(std::vector(faceVector, faceVector + 4), (std::vector<uint32>{1, 7, 8, 9}));

    block.queueForRebuild(root, pool);
    // Queuing a block that is in the queue already must change nothing. A single unqueue() below
    // then has to leave the queue empty. The face vector went back to the pool with the first
    // call, as the faces are about to change.
    block.queueForRebuild(root, pool);
    EXPECT_EQ(block.Far0FaceVector, nullptr);
    EXPECT_EQ(pool.allocateVector(1), faceVector);
    ASSERT_EQ(root.getNextToModify(), &block);
    block.unqueue();
    EXPECT_EQ(root.getNextToModify(), nullptr);
}

TEST(TessBlock, NamesTheFarFaceVectorThatIsBuiltTwiceOrMissing)
{
    const struct
    {
        TLandscapeLayer Layer;
        const char *Built;
        const char *Missing;
    } cases[] = {{TLandscapeLayer::Far0, "Far0FaceVector==NULL", "Far0FaceVector!=NULL"},
                 {TLandscapeLayer::Far1, "Far1FaceVector==NULL", "Far1FaceVector!=NULL"}};
    for (const auto &[layer, built, missing] : cases)
    {
        CFaceVectorPool pool;
        CTessBlock block;
        CTessFarVertex vertices[3];
        CTessFaceRender face{.FVBase = &vertices[0], .FVLeft = &vertices[1], .FVRight = &vertices[2]};
        block.FarFaces.append(&face);
        block.createFaceVector(layer, pool);
        {
            // The expectation covers its own block only. Each call is thus tied to its message,
            // and the vector is deleted in between, outside both, where no assertion is expected.
            const CExpectedAssertion expected(built);
            block.createFaceVector(layer, pool);
        }
        block.deleteFaceVector(layer, pool);
        {
            const CExpectedAssertion expected(missing);
            block.refillFaceVector(layer);
        }
    }
}

TEST(Tessellation, PositionsComputedAheadOnOtherThreadsAreTheOnesARefineComputes)
{
    const CTempDir dir;
    const Bytes picture = tgaFileOf(noisePicture(32, 32), 8);
    dir.write("noise.tga", picture);
    dir.write("later.tga", picture);
    const auto noisedLandscape = [&]
    {
        auto landscape = std::make_unique<CLandscape>();
        landscape->init();
        CTileBank &bank = landscape->TileBank;
        bank.setAbsolutePath(dir.path() + '/');
        bank.getTileSet(bank.appendTileSet("rock")).setDisplacement(0, "noise.tga", bank);
        bank.rebuildXRef();
        CZoneLayout layout = patchwork(3);
        layout.Tile = 0;
        addZones(*landscape, describeZones(zoneBlock(0, 0, 2, 1), layout));
        // Adding the zones placed their corners, which loaded the first map; this one is loaded only when needed.
        bank.getTileSet(0).setDisplacement(0, "later.tga", bank);
        // A patch left out still splits where its neighbours make it, and computes those vertices itself.
        landscape->excludePatchFromRefineAll(zoneIdAt(1, 0), 0, true);
        return landscape;
    };
    // One thread a patch, so that the maps must be loaded before any of them starts.
    const CZone::TForEach eachOnItsThread = [](size_t count, const std::function<void(size_t)> &job)
    {
        // The threads join when the vector is destroyed at the end of the lambda, so the call
        // returns only after all jobs are done.
        std::vector<std::jthread> threads;
        for (size_t index = 0; index < count; ++index)
            threads.emplace_back(job, index);
    };

    const auto refine = [](CLandscape &landscape, uint32 subdivision)
    {
        landscape.setTessellationThreshold(0);
        landscape.setTileMaxSubdivision(subdivision);
        landscape.refineAll(CVector::Null);
    };

    for (const uint32 subdivision : {0, 1, 2, 3, 4})
    {
        // The reference computes its positions during the refinement. A new landscape is made for
        // each run, because a map that has been loaded once would no longer test the loading
        // ahead.
        const auto computed = noisedLandscape();
        refine(*computed, subdivision);
        const TLeaves expected = leavesOf(*computed);
        // Also with the refine on a thread of its own while the tables are being filled, and with tables of the
        // finest lattice made apart and put in place.
        enum TWay
        {
            Before,
            Beside,
            Apart
        };
        for (const TWay way : {Before, Beside, Apart})
        {
            const auto ahead = noisedLandscape();
            // Tables for subdivision 4 must serve the coarser ones as well, since they are used
            // here for each value from 0 to 4 without being made anew.
            if (way == Apart)
                for (const auto &[zoneId, zone] : ahead->getZones())
                    for (CPatch &patch : zone->Patchs)
                        patch.usePositionsAhead(patch.makePositionsAhead(4));
            else
                ahead->computePositionsAhead(subdivision,
                                             [&](size_t count, const std::function<void(size_t)> &job)
                                             {
                                                 // Declared before the jobs start and joined when the
                                                 // lambda ends, so the refinement is over by the time
                                                 // computePositionsAhead() returns, and the tables
                                                 // can be dropped. While it runs, it may ask for
                                                 // positions that are not filled in yet and must
                                                 // still arrive at the same ones.
                                                 std::jthread refiner;
                                                 if (way == Beside)
                                                     refiner = std::jthread(refine, std::ref(*ahead), subdivision);
                                                 eachOnItsThread(count, job);
                                             });
            if (way != Beside)
                refine(*ahead, subdivision);
            ahead->dropPositionsAhead();

            const TLeaves leaves = leavesOf(*ahead);
            ASSERT_EQ(leaves.size(), expected.size()) << subdivision << ' ' << way;
            // Leaves are compared by index and corners without tolerance. A position from a table
            // must therefore equal the computed one to the last bit, and the tables may not change
            // the order in which faces split.
            for (size_t leaf = 0; leaf < leaves.size(); ++leaf)
                for (const auto member : {&CTessFace::VBase, &CTessFace::VLeft, &CTessFace::VRight})
                    ASSERT_EQ((leaves[leaf]->*member)->EndPos, (expected[leaf]->*member)->EndPos)
                        << subdivision << ' ' << way << ' ' << leaf;
        }
    }
}

} // namespace
