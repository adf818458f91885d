/*
 * Checks ground snapping, light and surface lookups, volume sweeps and shadow drawing against
 * geometry simple enough to work out the answers by hand. The entity tests bind a landscape to a
 * manager, attach an entity to that manager and pass positions in; a snap returns whether ground
 * was found and writes the result into the position itself. Several tests ask twice from nearly
 * the same place and change the flags, the zones or the landscape in between, because an entity
 * keeps what it gathered around an earlier position and must notice when that no longer holds.
 */
#include "support/3d/recording_driver.h"
#include "support/3d/tile_banks.h"
#include "support/3d/zones.h"
#include "wyx/3d/light/point_light.h"
#include "wyx/3d/shadow/shadow_map.h"
#include "wyx/3d/shadow/shadow_map_manager.h"
#include "wyx/3d/visual_collision/sweep_query.h"
#include "wyx/3d/visual_collision/visual_collision_entity.h"
#include "wyx/3d/visual_collision/visual_collision_manager.h"
#include "wyx/misc/math/random.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

// A plane whose height is known everywhere: at (30, -30) it is 7.5 - 3.75 = 3.75. Its upward
// normal is (-0.25, -0.125, 1) scaled to length 1, which the first test expects back.
float slope(float x, float y)
{
    return 0.25f * x + 0.125f * y;
}

/// A square of side 10 about the origin, facing up.
struct CFloor
{
    CVertexBuffer Buffer;
    // Held by pointer so that a test can destroy the mesh while a manager still lists it.
    std::unique_ptr<CVisualCollisionMesh> Mesh = std::make_unique<CVisualCollisionMesh>();

    CFloor()
    {
        Buffer.setVertexFormat(CVertexBuffer::PositionFlag);
        Buffer.setNumVertices(4);
        Mesh->build({{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}}, {0, 1, 2, 0, 2, 3}, Buffer);
    }
};

CMatrix movedTo(const CVector &position)
{
    CMatrix matrix;
    matrix.setPos(position);
    return matrix;
}

} // namespace

TEST(VisualCollisionEntity, SnapsOntoATiltedPlaneWhereverItGoes)
{
    CZoneLayout layout;
    layout.Cell.OrderS = layout.Cell.OrderT = 16;
    layout.Height = slope;
    auto landscape = landscapeOf(describeZones(zoneBlock(0, 0, 2, 1), layout));
    CVisualCollisionManager manager;
    manager.setLandscape(landscape.get());
    CVisualCollisionEntity entity(manager);

    CRandom random;
    for (int step = 0; step < 300; ++step)
    {
        const float x = 5 + float(step);
        const float y = -70 - float(random.next() % 2000) / 100;
        CVector position(x, y, slope(x, y) + 3);
        CVector normal;
        entity.setSnapToDisplayedSurface(step % 2);
        ASSERT_TRUE(entity.snapToLandscape(position, normal)) << step;
        ASSERT_NEAR((position - CVector(x, y, slope(x, y))).norm(), 0, 0.02) << step;
        ASSERT_NEAR((normal - CVector(-0.25f, -0.125f, 1).normalized()).norm(), 0, 0.002) << step;
    }

    // The first lies past the landscape's edge, the second 55 above ground that is at 10 - 5 = 5,
    // and the third 3.75 below the ground, from where a snap has to go up.
    CVector outside(-5, -80, 0), tooHigh(40, -40, 60), inside(30, -30, 0);
    EXPECT_FALSE(entity.snapToLandscape(outside));
    EXPECT_FALSE(entity.snapToLandscape(tooHigh));
    entity.setGroundTest(false);
    entity.setCeilingTest(true);
    EXPECT_FALSE(entity.snapToLandscape(inside));
    entity.setGroundTest(true);
    EXPECT_TRUE(entity.snapToLandscape(inside));
    // The manager was given a bare pointer; once the landscape is gone, queries must find nothing
    // instead of reading through it.
    landscape.reset();
    EXPECT_FALSE(entity.snapToLandscape(inside));
}

TEST(VisualCollisionEntity, AsksTheGroundAgainWhenTheFacesThatCountChange)
{
    auto landscape = landscapeOf(describeZones(zoneBlock(0, 0, 2, 1)));
    CVisualCollisionManager manager;
    manager.setLandscape(landscape.get());
    const struct
    {
        bool Ground;
        bool Ceiling;
        // Equals Ground in each row: the faces of this landscape look up, so the ceiling flag
        // changes nothing.
        bool Found;
    } cases[] = {{false, true, false}, {false, false, false}, {true, true, true}, {true, false, true}};
    for (const auto &[ground, ceiling, found] : cases)
    {
        CVisualCollisionEntity entity(manager);
        CVector hit(30, -30, 1);
        // Leaves the entity with an answer for this very spot under its default flags, which the
        // changed flags below must not get back.
        ASSERT_TRUE(entity.snapToLandscape(hit));
        entity.setGroundTest(ground);
        entity.setCeilingTest(ceiling);
        for (CVector position : {hit, CVector(30, -30, 1)})
            EXPECT_EQ(entity.snapToLandscape(position), found) << ground << ceiling << position.z;
    }
}

TEST(VisualCollisionEntity, ReadsTheLightAndTheSurfaceOfTheGround)
{
    CZoneLayout painted;
    painted.Tile = RockTile;
    painted.Lumel = 64;
    CLandscape landscape;
    landscape.TileBank = smallTileBank();
    landscape.TileBank.getTileSet(1).setSurfaceTag(77);
    landscape.init();
    addZones(landscape, {describeZone(zoneIdAt(0, 0), painted), describeZone(zoneIdAt(2, 0))});
    CVisualCollisionManager manager;
    manager.setLandscape(&landscape);
    CVisualCollisionEntity entity(manager);

    std::vector<CPointLightInfluence> lights;
    uint8 sun = 0;
    CRGBA ambient;
    EXPECT_TRUE(entity.getStaticLightSetup(CRGBA::Red, {30, -30, 1}, lights, sun, ambient));
    // The zone stores lumel 64, yet 180 comes out, since the value passes through the manager's
    // sun curve. The curve set at the end of the test is the straight one that returns each lumel
    // as it is.
    EXPECT_EQ(sun, 180);
    EXPECT_FALSE(entity.getStaticLightSetup(CRGBA::Blue, {200, -30, 1}, lights, sun, ambient));
    EXPECT_EQ(sun, 255);
    EXPECT_EQ(ambient, CRGBA::Blue);

    uint32 surface = 0;
    EXPECT_FALSE(entity.getSurfaceInfo({350, -30, 1}, surface));
    EXPECT_TRUE(entity.getSurfaceInfo({30, -30, 1}, surface));
    EXPECT_EQ(surface, 77u);

    manager.setSunContributionCurve(2, 1);
    for (uint32 lumel = 0; lumel < 256; ++lumel)
        ASSERT_EQ(manager.getSunContribution(uint8(lumel)), lumel);
}

TEST(VisualCollisionEntity, KeepsNothingOfAZoneThatLeftTheLandscape)
{
    CZoneLayout tilted;
    tilted.Height = slope;
    auto landscape = landscapeOf(describeZones(zoneBlock(0, 0, 2, 1), tilted));
    CVisualCollisionManager manager;
    manager.setLandscape(landscape.get());
    CVisualCollisionEntity entity(manager);
    // The ground here is at 3.75, so the snap reaches down 16.25. The zone is then taken out, and
    // the next query is only 1 away.
    CVector position(30, -30, 20);
    ASSERT_TRUE(entity.snapToLandscape(position));

    ASSERT_TRUE(landscape->removeZone(zoneIdAt(0, 0)));
    position = CVector(31, -30, 20);
    EXPECT_FALSE(entity.snapToLandscape(position)) << "within the tiles kept around the first position";
}

TEST(VisualCollisionEntity, SnapsOntoTilesOfAnySize)
{
    // One patch of two tiles a side, each 800 metres wide.
    CCellLayout wide;
    wide.OrderS = wide.OrderT = 2;
    std::vector<CZoneInfo> zones{{0}};
    zones[0].Patchs.push_back(patchOver(0, 0, 1600, slope, wide));
    bindZones(zones);
    auto landscape = landscapeOf(zones);
    CVisualCollisionManager manager;
    manager.setLandscape(landscape.get());
    CVisualCollisionEntity entity(manager);

    // Tiles meet at 800, so each axis is sampled 10 to either side of that seam and 20 in from
    // both outer edges: four points in each tile.
    for (const float x : {20.f, 790.f, 810.f, 1580.f})
    {
        for (const float y : {-20.f, -790.f, -810.f, -1580.f})
        {
            CVector position(x, y, slope(x, y) + 3);
            ASSERT_TRUE(entity.snapToLandscape(position)) << x << " " << y;
            EXPECT_NEAR(position.z, slope(x, y), 0.5f) << x << " " << y;
        }
    }
}

TEST(SweepQuery, AVolumeStopsWhereItsAxisDoesHoweverThinItIs)
{
    // Added to a start near 0.3, a radius of 1e-10 vanishes in float arithmetic, and the square of
    // 1e-20 falls below the smallest normal float. Neither may upset the result.
    const struct
    {
        float Length;
        float Radius;
    } cases[] = {{10, 0.5f}, {10, 1e-6f}, {10, 1e-10f}, {1000, 1e-6f}, {1000, 1e-20f}};
    for (const bool cone : {false, true})
    {
        for (const auto &[length, radius] : cases)
        {
            const CVector start(0.3f, 0.2f, 0.1f);
            // Of length 1, as 0.36 + 0.64 = 1, and at right angles to across, as -0.48 + 0.48 = 0.
            // The triangle therefore stands square to the sweep, and the axis pierces it halfway
            // along.
            const CVector direction(0.6f, 0.8f, 0);
            const CVector middle = start + direction * (length / 2);
            const CVector across(-0.8f, 0.6f, 0);
            const CVector up(0, 0, length);
            CSweepQuery query;
            query.initVolume(start, start + direction * length, radius, cone);
            float best = CSweepQuery::NoHit;
            query.minDistToTriangle(middle - across * length - up, middle + across * length - up, middle + up, best);
            // The front of the volume is flat: a rounded one of radius 0.5 would already touch at
            // 4.5 of 10 and give 0.45.
            EXPECT_NEAR(query.getFreeFraction(best), 0.5f, 0.001f) << length << " " << radius << " " << cone;
        }
    }
}

TEST(VisualCollisionManager, StopsAtTheNearestOfLandscapeAndMeshesThatAreNotSkipped)
{
    CVisualCollisionManager manager;
    const CVector top(30, -31, 10), bottom(30, -31, -10);
    // Falls 20 from top to bottom, so a surface at height z stops it at (10 - z) / 20: 0.2 for the
    // floor at 6, 0.4 for the one at 2 and 0.5 for the ground at 0. A sweep that meets nothing
    // gives 1.
    const auto sweep = [&] { return manager.getSweepCollision(top, bottom, 0.5f, false); };
    EXPECT_EQ(sweep(), 1);

    CFloor floor;
    EXPECT_EQ(manager.addCollisionMesh(nullptr, {}, false, false), 0u);
    // The true makes this mesh drop out while the viewer is inside, which is how the lower floor
    // comes to be hit first further down.
    EXPECT_EQ(manager.addCollisionMesh(floor.Mesh.get(), movedTo({30, -30, 6}), true, false), 1u);
    EXPECT_EQ(manager.addCollisionMesh(floor.Mesh.get(), movedTo({30, -30, 2}), false, false), 2u);
    EXPECT_NEAR(sweep(), 0.2f, 1e-4);
    EXPECT_TRUE(manager.getSegmentCollision(top, bottom, false));
    EXPECT_FALSE(manager.getSegmentCollision(top, bottom, true));
    manager.setViewerInside(true);
    EXPECT_NEAR(sweep(), 0.4f, 1e-4);
    manager.removeCollisionMesh(2);
    EXPECT_FALSE(manager.getSegmentCollision(top, bottom, false));
    manager.setViewerInside(false);
    // Mesh 1 is still listed and counts again, but it is destroyed here without being removed, so
    // the manager has to pass over it.
    floor.Mesh.reset();
    EXPECT_EQ(sweep(), 1);

    const auto landscape = landscapeOf({describeZone(zoneIdAt(0, 0))});
    manager.setLandscape(landscape.get());
    landscape->refineAll(top);
    EXPECT_NEAR(sweep(), 0.5f, 1e-3);
    EXPECT_TRUE(manager.getSegmentCollision(top, bottom, true));
}

TEST(VisualCollisionManager, DrawsAShadowOnTheMeshesInItsReachAndRestoresTheMaterial)
{
    CRecordingDriver driver;
    CShadowMapManager shadows;
    CShadowMap map(&shadows);
    // The shadow goes down from the point (0, 0, 2) given below over a depth of 4 and so reaches z
    // = -2: the floor at 0 is inside, the one at -20 is not, hence a single draw. The clip volume
    // is built after the matrix is set because it follows from it.
    map.ProjectionMatrix.setRot(CVector::I, CVector(0, 0, -4), CVector::J);
    map.buildClipVolume();
    const CFloor floor;
    CVisualCollisionManager manager;
    manager.addCollisionMesh(floor.Mesh.get(), {}, false, false);
    manager.addCollisionMesh(floor.Mesh.get(), movedTo({0, 0, -20}), false, false);

    const CRGBA grey(90, 90, 90);
    CMaterial material;
    material.setColor(grey);
    material.enableUserTexMat(0);
    material.enableUserTexMat(1);
    manager.receiveShadowMap(driver, map, {0, 0, 2}, material, CShadowProjector());
    ASSERT_EQ(driver.Draws.size(), 1u);
    EXPECT_TRUE(driver.Draws[0].Material.isLighted());
    EXPECT_EQ(driver.Draws[0].Material.getEmissive(), grey);
    EXPECT_FALSE(material.isLighted());
    EXPECT_EQ(material.getColor(), grey);
}

TEST(VisualCollisionEntity, KeepsNothingOfALandscapeThatItsManagerNoLongerBinds)
{
    CZoneLayout tilted;
    tilted.Height = slope;
    auto first = landscapeOf(describeZones(zoneBlock(0, 0, 2, 1), tilted));
    CZoneLayout level;
    level.Height = [](float, float) { return 7.f; };
    auto second = landscapeOf(describeZones(zoneBlock(0, 0, 2, 1), level));
    CVisualCollisionManager manager;
    manager.setLandscape(first.get());
    CVisualCollisionEntity entity(manager);
    entity.setSnapToDisplayedSurface(false);
    CVector position(30, -30, 20);
    ASSERT_TRUE(entity.snapToLandscape(position));
    EXPECT_NEAR(position.z, slope(30, -30), 0.02);

    // Both stay within the tiles kept around the first position.
    manager.setLandscape(second.get());
    // The first landscape has 7.75 - 3.75 = 4 here and the second 7, so ground kept from the wrong
    // one is off by 3. Going back to the first checks the change in both directions.
    position = CVector(31, -30, 20);
    ASSERT_TRUE(entity.snapToLandscape(position));
    EXPECT_NEAR(position.z, 7, 0.02);
    manager.setLandscape(first.get());
    position = CVector(31, -30, 20);
    ASSERT_TRUE(entity.snapToLandscape(position));
    EXPECT_NEAR(position.z, slope(31, -30), 0.02);
}
