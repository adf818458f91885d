/*
 * Checks how clusters, portals and instance groups are stored, linked and tested for visibility,
 * mostly without a scene. The record functions write the bytes of a chosen format version by hand,
 * and the tests read them back through the real classes to see which fields come from the file and
 * which from defaults. A group record takes its instance record ready made, so the two versions
 * vary independently and damage can be placed in either. The remaining tests cover light indices
 * after sorting and the geometry of portals.
 */
#include "support/3d/instance_groups.h"
#include "support/records.h"

#include <algorithm>
#include <limits>

using namespace KV3D;
using namespace KVTEST;

namespace
{

// Newer fields stand before older ones, so a version is made by leaving out the blocks at the
// front. A light of 255 is accepted as it is; any other must exist in the group.
Bytes instanceRecord(int version, uint8 light = 255)
{
    CBytes bytes;
    bytes.u8(version);
    const uint8 newerFields[] = {0, 1, 1, 255}; // Visible, Flag6, DontCastShadowAlt, LocalAmbientId
    // Version 5 skips 7 and 6, then writes entries 2 and 3, which are 1 and 255. Visible is stored
    // as 0 because older records default to true, so a default cannot pass for a value read.
    for (int since = 7; since >= 4; --since)
        if (version >= since)
            bytes.u8(newerFields[7 - since]);
    if (version >= 3)
        bytes.u8(0, 1, 1, 200, light, 9);
    if (version >= 2)
        bytes.str("Gate").u8(1);
    if (version >= 1)
        bytes.u32(1, 0);
    return bytes.str("gate").f32(1, 2, 3).f32(0, 0, 1, 0).f32(4, 5, 6).u32(-1);
}

/// One cluster, one portal, one light grid and one instance, as far as the version has them.
Bytes groupRecord(int version, const Bytes &instance, int portalIndex = 0, int gridWidth = 1)
{
    // The last two parameters exist to damage the record: portalIndex is the door named by the
    // cluster, where only 0 exists, and gridWidth is written beside a fixed count of one cell.
    CBytes bytes;
    bytes.text("GRPT").u8(version);
    if (version >= 5)
        bytes.u8(0);
    if (version >= 4)
        bytes.u8(1).f32(2, 0.5).u32(1, 77).u8(0).u32(1).u8(0).f32(8, 9).u32(gridWidth, 1, 1).u8(1, 255, 40, 255, 255);
    if (version >= 3)
        bytes.u8(1).u32(0, 0);
    if (version >= 2)
        bytes.f32(10, 20, 30);
    if (version >= 1)
    {
        bytes.u32(1).u8(3).str("hall").u32(1).f32(0, 0, 1, -2).u8(0).f32(0, 0, 0, 1, 1, 2).u8(1, 0);
        bytes.str("north").str("").u8(1, 0);
        bytes.u32(1).u8(1).u32(3).f32(0, 0, 0, 1, 0, 0, 0, 1, 0).str("hatch").str("").str("muffled");
        bytes.u32(1, portalIndex);
    }
    return bytes.u32(1).append(instance);
}

Bytes clusterRecord(int version)
{
    CBytes bytes;
    bytes.u8(version);
    if (version >= 1)
        bytes.str("hall");
    bytes.u32(1).f32(0, 0, 1, -2).u8(0).f32(0, 0, 0, 1, 1, 2).u8(1, 0);
    if (version >= 2)
        bytes.str("north").str("fog");
    if (version >= 3)
        bytes.u8(1, 0);
    return bytes;
}

} // namespace

TEST(Cluster, ReadsEveryVersionWithItsDefaults)
{
    for (int version = 0; version <= 3; ++version)
    {
        const auto cluster = readStored<CCluster>(clusterRecord(version));
        EXPECT_EQ(cluster.Name, version >= 1 ? "hall" : "") << version;
        EXPECT_EQ(cluster.getGroupName(), version >= 2 ? "north" : "") << version;
        EXPECT_EQ(cluster.getEffectName(), version >= 2 ? "fog" : "no fx") << version;
        EXPECT_EQ(cluster.LinkFromFatherB, version >= 3) << version;
        EXPECT_EQ(cluster.FatherLinkB, version < 3) << version;
    }
}

TEST(InstanceGroup, ReadsEveryVersionWithItsDefaults)
{
    for (int version = 0; version <= 5; ++version)
    {
        CInstanceGroup group;
        loadFromBytes(group, groupRecord(version, instanceRecord(0)));
        EXPECT_EQ(group.getFirstFlag(), version < 5);
        EXPECT_EQ(group.getSurfaceLight().getCellSize(), version >= 4 ? 2 : 1);
        EXPECT_EQ(group.getGlobalPos().y, version >= 2 ? 20 : 0);
        EXPECT_EQ(group.getPortals().size(), version >= 1 ? 1u : 0u);
    }
    for (int version = 0; version <= 7; ++version)
    {
        const auto instance = readStored<CInstanceGroup::CInstance>(instanceRecord(version));
        EXPECT_EQ(instance.Visible, version < 7);
        EXPECT_EQ(instance.Flag6, version >= 6);
        EXPECT_EQ(instance.DontCastShadowAlt, version >= 5);
        EXPECT_EQ(instance.DontCastShadow && instance.StaticLightEnabled, version >= 3);
        EXPECT_EQ(instance.DontAddToScene, version >= 2);
        EXPECT_EQ(instance.Clusters.size(), version >= 1 ? 1u : 0u);
        EXPECT_EQ(instance.Scale, CVector(4, 5, 6));
    }
}

TEST(InstanceGroup, AFileWithoutClustersLeavesTheGroupsLinked)
{
    CInstanceGroup group;
    makeRowOfRooms(2).buildInto(group);
    const Bytes rooms = storedBytes(group);
    // Version 0 with no instances, so the file says nothing of clusters or portals. Reading it
    // must not cut the links between the ones the group already has.
    CBytes instancesOnly;
    instancesOnly.text("GRPT").u8(0).u32(0);
    loadFromBytes(group, instancesOnly);

    EXPECT_EQ(group.getPortals().at(0).getNumClusters(), 2u);
    EXPECT_EQ(storedBytes(group), rooms);
}

TEST(InstanceGroup, RewritesACurrentFileByteForByte)
{
    const Bytes file = groupRecord(5, instanceRecord(7));
    CInstanceGroup group;
    loadFromBytes(group, file);
    EXPECT_EQ(storedBytes(group), file);

    const CCluster &hall = group.getClusterInfos().at(0);
    EXPECT_TRUE(hall.FatherVisible && hall.LinkFromFatherB && !hall.VisibleFromFather && !hall.FatherLinkB);
    EXPECT_EQ(hall.getEffectName(), "no fx");
    // The cluster is bounded by z = 2, and a point up to about 0.005 outside still counts as
    // inside.
    EXPECT_TRUE(hall.contains({0, 0, 2.004f}) && !hall.contains({0, 0, 2.006f}));
    EXPECT_EQ(hall.getPortal(0)->getCluster(0), &hall);
    EXPECT_EQ(hall.getPortal(0)->getOcclusionModel(), "no occlusion");
}

TEST(InstanceGroup, RefusesDamagedFiles)
{
    expectEveryCutThrows<CInstanceGroup>(groupRecord(5, instanceRecord(7)));
    // In order: a light index where the group has no lights, a portal index one past the only
    // portal, a negative one, and a grid two cells wide that holds a single cell.
    for (const Bytes &file : {groupRecord(5, instanceRecord(7, 0)), groupRecord(5, instanceRecord(7), 1),
                              groupRecord(5, instanceRecord(7), -1), groupRecord(5, instanceRecord(7), 0, 2)})
    {
        CInstanceGroup group;
        EXPECT_THROW(loadFromBytes(group, file), KVMISC::EInvalidDataStream);
    }
}

TEST(InstanceGroup, InstancesAndGridsKeepTheirLightsThroughSorting)
{
    std::vector lamps{makeLamp("c", {}), makeLamp("a", {}), makeLamp("b", {})};
    lamps[2].setAmbient({200, 0, 0});
    std::vector<CInstanceGroup::CInstance> instances(2);
    instances[0].StaticLightEnabled = true;
    instances[0].Light = {0, 1};
    instances[1].Light = {0, 99};

    CIGSurfaceLight::TRetrieverGridMap grids;
    grids[7].Grids.resize(1);
    CSurfaceLightGrid &grid = grids[7].Grids[0];
    grid.Width = 2;
    grid.Height = 1;
    grid.Cells.resize(2);
    grid.Cells[1] = {200, {0, NoLight}, 2};

    CInstanceGroup group;
    group.build({}, instances, {}, {}, lamps, &grids, 4);
    // Sorting by name turns c, a, b into a, b, c, so old index 0 becomes 2 and old index 1 becomes
    // 0. The second instance has static light disabled, so its indices stay as given, even 99,
    // which names no lamp.
    EXPECT_EQ(group.getInstance(0).Light, (TStaticLights{2, 0}));
    EXPECT_EQ(group.getInstance(1).Light, (TStaticLights{0, 99}));

    std::vector<CPointLightInfluence> lights;
    uint8 sun = 0;
    CRGBA ambient;
    const CIGSurfaceLight &surfaces = group.getSurfaceLight();
    ASSERT_TRUE(surfaces.getStaticLightSetup({0, 100, 0}, 7, 0, {1, 50, 0}, lights, sun, ambient));
    EXPECT_EQ(sun, 50);
    // With cells of size 4, x = 1 lies a quarter of the way from cell 0 to cell 1. The sun is 200
    // / 4 = 50. Red is a quarter of lamp b's 200, and green three quarters of the 100 passed in,
    // used by cell 0, which names no ambient lamp.
    EXPECT_EQ(ambient, CRGBA(50, 75, 0));
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].PointLight, &group.getPointLights()[2]);
    EXPECT_FLOAT_EQ(lights[0].Influence, 0.25f);
    EXPECT_FALSE(surfaces.getStaticLightSetup({}, 7, -1, {}, lights, sun, ambient));

    lamps.resize(256);
    EXPECT_THROW(group.build({}, instances, {}, {}, lamps), KVMISC::Exception);
}

TEST(Portal, LetsThroughOnlyWhatPassesInsideIt)
{
    const CPortal door = makeDoor("", {0, 10, 0});
    // A ray that ends on the door's plane counts as passing. One that stops short at y = 9 does
    // not, nor does one that runs exactly along the edge at x = 1.
    EXPECT_TRUE(door.clipRay({0, 0, 0}, {0.5f, 10, 0}));
    EXPECT_FALSE(door.clipRay({0, 0, 0}, {0, 9, 0}));
    EXPECT_FALSE(door.clipRay({1, 0, 0}, {1, 20, 0}));
}

TEST(Portal, JoinsTwoClustersAndRefusesAThird)
{
    CPortal door = makeDoor("", {0, 10, 0});
    CCluster hall, yard, street;
    EXPECT_TRUE(door.setCluster(&hall));
    EXPECT_TRUE(door.setCluster(&yard));
    EXPECT_FALSE(door.setCluster(&street));
    EXPECT_EQ(door.getNumClusters(), 2u);
    EXPECT_EQ(door.getCluster(0), &hall);
    EXPECT_EQ(door.getCluster(1), &yard);
}

TEST(Portal, ADoorWhoseFirstVerticesLieOnOneEdgeStillHasAFront)
{
    // The square door of side 2 at y = 10, with a vertex in the middle of its lower edge, one way round and the other.
    const struct
    {
        // Three vertices on one line span no plane, so the normal cannot be taken from the first
        // three alone. Reversing the order of the vertices turns the front to the other side.
        std::vector<CVector> Poly;
        bool FrontTowardsOrigin;
    } doors[] = {{{{-1, 10, -1}, {1, 10, -1}, {1, 10, 1}, {-1, 10, 1}}, true},
                 {{{-1, 10, -1}, {0, 10, -1}, {1, 10, -1}, {1, 10, 1}, {-1, 10, 1}}, true},
                 {{{1, 10, -1}, {0, 10, -1}, {-1, 10, -1}, {-1, 10, 1}, {1, 10, 1}}, false}};
    const CVector eye(0, 1, 0);
    for (const auto &[poly, frontTowardsOrigin] : doors)
    {
        CPortal door;
        ASSERT_TRUE(door.setPoly(poly)) << poly.size();
        EXPECT_EQ(door.isInFront(eye), frontTowardsOrigin) << poly.size();
        EXPECT_EQ(door.isInFront({0, 20, 0}), !frontTowardsOrigin) << poly.size();
        EXPECT_TRUE(door.clipRay(eye, {0.5f, 20, 0})) << poly.size();

        // Near and far planes, then a wide view along y: through the door only the line of sight is left.
        std::vector<CPlane> pyramid{{0, -1, 0, 0.1f}, {0, 1, 0, -100}, {-1, 0, 0, -50}, {1, 0, 0, -50}};
        ASSERT_TRUE(door.clipPyramid(eye, pyramid)) << poly.size();
        const auto isSeen = [&](const CVector &p)
        { return std::ranges::all_of(pyramid, [&](const CPlane &plane) { return plane.distance(p) < 0; }); };
        // Seen from y = 1, the door edge 1 unit off the axis at y = 10 limits the view at y = 15
        // to 14 / 9, about 1.56. The points 5 units off were inside the pyramid before the clip.
        EXPECT_TRUE(isSeen({0, 15, 0})) << poly.size();
        EXPECT_FALSE(isSeen({0, 15, 5})) << poly.size();
        EXPECT_FALSE(isSeen({5, 15, 0})) << poly.size();
    }

    CPortal bent = makeDoor("", {0, 10, 0});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One vertex off the plane, or a NaN before or after the first three vertices, is refused, and
    // the polygon set earlier stays.
    EXPECT_FALSE(bent.setPoly({{-1, 10, -1}, {0, 10, -1}, {1, 10, -1}, {1, 11, 1}, {-1, 10, 1}}));
    EXPECT_FALSE(bent.setPoly({{-1, 10, -1}, {1, 10, -1}, {1, 10, 1}, {nan, 10, 1}}));
    EXPECT_FALSE(bent.setPoly({{-1, 10, -1}, {1, 10, nan}, {1, 10, 1}}));
    EXPECT_EQ(bent.getLocalPoly(), makeDoor("", {0, 10, 0}).getLocalPoly());
}
