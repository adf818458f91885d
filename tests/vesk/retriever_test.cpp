/*
 * Tests zones, the banks that hold them and the worlds that place them, mostly on flat zones 160 m
 * wide. The TwoZones fixture puts two copies of a zone with holes and a pond side by side, centred
 * at (80, -80) and (240, -80), so a local point is the global one less its zone's centre. Its
 * moves share one scratch, where a body test leaves contacts that a later doMove can reuse. The
 * other tests compare stored bytes, read damaged files and edit single zones, then look for state
 * left behind.
 */
#include "support/log_capture.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "support/vesk/worlds.h"
#include "wyx/misc/command/command.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/math/random.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/chain_vertex_iterator.h"
#include "wyx/vesk/collision_scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <tuple>
#include <utility>

using namespace KVMISC;
using namespace KVTEST;
using namespace KVVESK;

namespace
{

// The second hole turns inward at (55, 45), so it is not convex, and its corner (35.3, 60.7) falls
// between the steps of 1/128 m in which packed points are kept.
const std::vector<TOutline> Holes = {rectangle(-20, -20, 20, 20),
                                     {{40, 30}, {75, 35}, {55, 45}, {70, 70}, {35.3f, 60.7f}}};
const TOutline Pond = {{-70, -60}, {-30, -70}, {-40, -30}};

float between(CRandom &random, float low, float high)
{
    return low + (high - low) * float(random.next()) / CRandom::Max;
}

/// The distance to the outline, positive inside it.
float depthIn(const TOutline &outline, const CVec2 &point)
{
    // Sums the signed angles under which the sides are seen from the point: a full turn inside a
    // counter-clockwise outline and 0 outside, so half a turn tells them apart. A clockwise
    // outline would give a negative turn and count as outside throughout.
    float angle = 0;
    float nearest = FarDistance;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const CVec2 a = outline[i] - point;
        const CVec2 b = outline[(i + 1) % outline.size()] - point;
        angle += std::atan2(a.cross(b), a.dot(b));
        // The clamp keeps the nearest point on the side itself instead of on its endless line.
        // From (25, 0) the right side of the first hole is 5 m away, and the result is -5. A side
        // of no length would divide by zero.
        nearest = std::min(nearest, (a + (b - a) * std::clamp(a.dot(a - b) / (b - a).squaredNorm(), 0.f, 1.f)).norm());
    }
    return angle > std::numbers::pi ? nearest : -nearest;
}

float depthInHoles(const CVec2 &point)
{
    return std::max(depthIn(Holes[0], point), depthIn(Holes[1], point));
}

class TwoZones : public testing::Test, protected CFlatWorld
{
protected:
    TwoZones() : CFlatWorld(2, 1, makeFlatZone(Holes, {Pond})) {}

    void TearDown() override
    {
        // The calls of a test borrow these tables and must hand them back blank. An entry that was
        // not reset fails here, in the test that left it.
        EXPECT_EQ(std::ranges::count(Scratch.IndexLut, NoIndex), std::ssize(Scratch.IndexLut));
        EXPECT_EQ(std::ranges::count(Scratch.SurfaceCounts, CSurfaceCount()), std::ssize(Scratch.SurfaceCounts));
    }

    CCollisionScratch &Scratch = World.getScratch();
};

TEST_F(TwoZones, RetrievalAgreesWithAWindingTest)
{
    CRandom random;
    for (int i = 0; i < 4000; ++i)
    {
        const CVec2 local(between(random, -79, 79), between(random, -79, 79));
        // Within 3 cm of an outline the answer may fall on either side, since retrieval works on
        // rounded points and pushes them clear of edges.
        if (std::min(std::abs(depthInHoles(local)), std::abs(depthIn(Pond, local))) < 0.03f)
            continue;
        const CSurfaceRef expected =
            depthInHoles(local) > 0 ? CSurfaceRef() : CSurfaceRef{i % 2, depthIn(Pond, local) > 0};
        ASSERT_EQ(at(local.x + 80 + 160 * float(i % 2), local.y - 80).getSurfaceRef(), expected) << i;
    }

    const CInstancePosition wet = at(35, -135);
    float height = 0;
    EXPECT_TRUE(World.isWaterPosition(wet, height));
    EXPECT_EQ(wet.Local.Estimation.z, 0.5f);
    EXPECT_EQ(World.getMaterial(wet), 7);
    EXPECT_EQ(World.getMaterial(at(-5, 5)), -1);

    // Locally this is (0, 20.005), only 5 mm above the top side of the first hole; retrieval moves
    // the point on until it is 2.2 cm away.
    EXPECT_NEAR(World.distanceToBorder(at(80, -59.995f)), 0.022, 0.001) << "pushed clear of the hole";
    EXPECT_TRUE(World.testPosition({0, {0, {80, 3, 0}}})) << "on a vertical border";
}

TEST_F(TwoZones, RandomMovesStayOnTheGround)
{
    CRandom random;
    CInstancePosition position = at(150, -80);
    int changes = 0;
    for (int i = 0; i < 4000; ++i)
    {
        // Whole metres keep landing on edges and corners.
        const CVector delta(std::round(between(random, -30, 30)), std::round(between(random, -30, 30)), 0);
        const CInstancePosition next = World.doMove(position, delta, 1, Scratch, true);
        const CVec2 local(next.Local.Estimation);
        ASSERT_TRUE(World.testPosition(next)) << i << ": " << local.x << ", " << local.y;
        ASSERT_LT(depthInHoles(local), 0.01f) << i;
        // doMove makes the whole move or returns the position it was given, not a part of the way.
        // So a position that changed has to differ by delta, and an unchanged one has no distance
        // to check.
        if (next != position)
        {
            ASSERT_LT((World.getGlobalPosition(next) - World.getGlobalPosition(position) - delta).norm(), 0.01f) << i;
        }
        changes += next.getSurfaceRef() != position.getSurfaceRef();
        position = next;
    }
    // A walk that got stuck would pass the checks above; the count shows that it kept crossing
    // from one surface to another.
    EXPECT_GT(changes, 100);
}

TEST_F(TwoZones, RefusesAMoveToAPointThatIsNotFinite)
{
    const CInstancePosition start = at(150, -80);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        CVector Delta;
        float Fraction;
    } cases[] = {
        {{nan, 0, 0}, 1}, {{0, infinity, 0}, 1}, {{1, 0, -infinity}, 1}, {{1, 0, 0}, nan}, {{infinity, 0, 0}, 0}};
    for (const auto &[delta, fraction] : cases)
    {
        EXPECT_EQ(World.doMove(start, delta, fraction, Scratch, true), start) << delta.x << ", " << fraction;
        // A move without rebuilding relies on the body test before it, so the same delta is tested
        // first; without that, doMove would return the start for want of a test and prove nothing
        // about the numbers.
        World.testRoundMove(start, delta, 1, Scratch);
        EXPECT_EQ(World.doMove(start, delta, fraction, Scratch, false), start) << delta.x << ", " << fraction;
    }
    EXPECT_EQ(World.doMove(start, {1, 0, 0}, 1, Scratch, true), (CInstancePosition{0, {0, {71, 0, 1}}}));
}

TEST_F(TwoZones, MovesWithoutRebuildingOnlyThroughTheWorldThatTheBodyTestSaw)
{
    // The move crosses the border into the second zone, which is then parted from the first: a wall now.
    const CInstancePosition start = at(150, -80);
    const CVector delta(30, 0, 0);
    ASSERT_EQ(World.doMove(start, delta, 1, Scratch, true).InstanceId, 1);
    World.testRoundMove(start, delta, 0.5f, Scratch);
    World.removeInstance(1);
    // The contacts in the scratch still show an open border, but they belong to the world before
    // the removal, so they are not used and the body stays.
    EXPECT_EQ(World.doMove(start, delta, 1, Scratch, false), start);
    EXPECT_EQ(World.doMove(start, delta, 1, Scratch, true), start);

    World.makeAllLinks();
    World.testRoundMove(start, delta, 0.5f, Scratch);
    EXPECT_EQ(World.doMove(start, delta, 1, Scratch, false).InstanceId, 1) << "the same world again";
}

TEST_F(TwoZones, BodiesMeetABorderAndThenAWall)
{
    const CInstancePosition start = at(150, -80);
    const CVector delta(100, 0, 0);
    for (const bool round : {false, true})
    {
        // Both bodies reach 2 m ahead of their centre, so disc and box must report the same times.
        // The border is 10 m away and is met at 0.08; the west side of the next zone's hole, at
        // global x = 220, is 70 m away and is met at 0.68.
        const auto &contacts = round ? *World.testRoundMove(start, delta, 2, Scratch)
                                     : *World.testOrientedBoxMove(start, delta, {2, 0}, {0, 1}, Scratch);
        ASSERT_EQ(contacts.size(), 2u);
        EXPECT_EQ(contacts[0].Surface, (CSurfaceRef{1, 0}));
        EXPECT_NEAR(contacts[0].Time, (10 - 2) / 100.0, 1e-6);
        EXPECT_EQ(contacts[1].Surface.SurfaceId, NoSurface);
        EXPECT_NEAR(contacts[1].Time, (70 - 2) / 100.0, 1e-6);
        EXPECT_EQ(contacts[1].Normal, CDoubleVector(-1, 0, 0));
    }
    // Half of 100 m takes the body from x = 150 to 200, which is local -40 in the zone centred at
    // 240. The round body was tested last, so it is the move whose contacts are reused.
    EXPECT_EQ(World.doMove(start, delta, 0.5f, Scratch, false), (CInstancePosition{1, {0, {-40, 0, 1}}}));
    EXPECT_EQ(World.doMove(start, delta * 2, 0.1f, Scratch, false), start) << "another move was tested";
    // A box reaching 9 m ahead ends at x = 159, short of the border at 160, and one reaching 11 m
    // crosses it. Flipping an axis or swapping the two gives the same rectangle and must change
    // nothing.
    EXPECT_TRUE(World.testBoxPlacement(start, {9, 0}, {0, 1}, Scratch).empty());
    EXPECT_EQ(World.testBoxPlacement(start, {11, 0}, {0, 1}, Scratch).size(), 1u);
    EXPECT_EQ(World.testBoxPlacement(start, {11, 0}, {0, -1}, Scratch).size(), 1u) << "the same box";
    EXPECT_EQ(World.testBoxPlacement(start, {0, 1}, {11, 0}, Scratch).size(), 1u) << "the same box";

    World.removeInstance(1);
    EXPECT_EQ(World.doMove(start, delta, 0.5f, Scratch, true), start);
}

TEST_F(TwoZones, PathsGoRoundHolesInEveryDirection)
{
    const CLogCapture errors(*ErrorLog);
    std::vector<CPathLeg> path;
    for (const CVec2 way : {CVec2(1, 0), {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}})
    {
        for (const float shift : {0.f, 3.f, 20.f})
        {
            const CVec2 middle(80 + shift, -80);
            World.findWorldPath(at(middle.x - way.x * 45, middle.y - way.y * 25),
                                at(middle.x + way.x * 45, middle.y + way.y * 25), path, 0);
            ASSERT_EQ(path.size(), 1u);
            const std::vector<CCompressedPoint> &points = path[0].Points;
            // Sampling inside the segments, not only at their ends, catches a path that cuts a
            // corner; 2 cm are allowed for the rounding of packed points.
            for (size_t i = 1; i < points.size(); ++i)
                for (const float t : {0.1f, 0.5f, 0.9f})
                    EXPECT_LT(depthInHoles(points[i - 1].unpack() * (1 - t) + points[i].unpack() * t), 0.02f);
        }
    }
    World.findWorldPath(at(55, -105), at(105, -55), path, 0);
    EXPECT_EQ(path.at(0).Points.size(), 5u) << "from corner to corner by a third";
    EXPECT_EQ(errors.text(), "");

    // Three legs, one for each surface on the way: the ground of the first zone, the ground of the
    // second, and the second's pond, where the end lies at local (-45, -55). The first two meet at
    // the middle of the border, which is x = 80 in one zone and -80 in the other.
    World.findWorldPath(at(10, -10), at(195, -135), path, 0);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0].End.Estimation, CVector(80, 0, 0));
    EXPECT_EQ(path[1].Start.Estimation, CVector(-80, 0, 0));
    // The end itself is under water, so with that flag excluded no path can arrive, and the legs
    // of the last search are cleared from the vector.
    World.findWorldPath(at(10, -10), at(195, -135), path, CRetrieverSurface::UnderWaterFlag);
    EXPECT_TRUE(path.empty());
}

TEST_F(TwoZones, LoadsOnDemandAndSurvivesADamagedFile)
{
    const CTempDir dir;
    Bank.saveSeparate(dir.path(), "lazy", true);
    const CWorkingDir inside(dir.path());

    CRetrieverBank bank(false);
    bank.setFilePrefix("lazy");
    loadFromBytes(bank, dir.readBytes("lazy.rbank"));
    CGlobalRetriever world(&bank);
    loadFromBytes(world, storedBytes(World));

    sint32 result = 0;
    world.retrievePosition(CDoubleVector(10, -10, 0), 0, result);
    EXPECT_EQ(result, -2);
    world.refreshLrAround({10, -10, 0}, 20);
    world.flushLoaders();
    EXPECT_EQ(world.retrievePosition(CVector(10, -10, 1)), at(10, -10));
    // From (300, -10) a reach of 20 m stays inside the second zone, so the first is dropped. The
    // steps below need that: a zone still in memory would not be read again from the damaged file.
    world.refreshLrAroundNow({300, -10, 0}, 20);
    EXPECT_TRUE(!bank.isLoaded(0) && bank.isLoaded(1));

    // Read in the background or at once, a damaged file is named.
    dir.write("lazy_0.lr", CBytes().u8(4).u32(9));
    const auto failureOf = [](const auto &load) -> std::string
    {
        try
        {
            load();
        }
        catch (const EStream &exception)
        {
            return exception.what();
        }
        return "no failure";
    };
    world.refreshLrAround({10, -10, 0}, 20);
    // The failure of a background read comes out of the flush, not out of the refresh that started
    // it.
    const std::string inBackground = failureOf([&] { world.flushLoaders(); });
    EXPECT_NE(inBackground.find("lazy_0.lr"), std::string::npos) << inBackground;
    EXPECT_FALSE(bank.isLoaded(0));
    const std::string atOnce = failureOf([&] { world.refreshLrAroundNow({10, -10, 0}, 20); });
    EXPECT_NE(atOnce.find("lazy_0.lr"), std::string::npos) << atOnce;
    EXPECT_FALSE(bank.isLoaded(0));
    // Leaves a read that is bound to fail, so that the world and the bank are destroyed without
    // anyone having collected it.
    world.refreshLrAround({10, -10, 0}, 20);

    EXPECT_THROW(Bank.addRetriever(dir / "lazy_0.lr"), EStream);
    EXPECT_EQ(Bank.getRetrieverCount(), 2u);
}

TEST_F(TwoZones, BuildsAnInstanceOnlyOfARetrieverInItsBank)
{
    Bank.getRetriever(1).setIdentifier("east");
    const CDoubleVector below(80, -240, 0);
    sint32 id = 0;
    EXPECT_FALSE(World.buildInstance("west", below, id));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(World.getInstances().size(), 2u);

    ASSERT_TRUE(World.buildInstance("east", below, id));
    EXPECT_EQ(World.getInstance(id).getRetrieverId(), 1);
}

TEST(GlobalRetriever, HoldsNoMoreInstancesThanItsLinksCanName)
{
    CRetrieverBank bank;
    bank.addRetriever(CLocalRetriever());
    bank.addRetriever(makeFlatZone());
    CGlobalRetriever one(&bank);
    const Bytes groundless = storedBytes(one.createInstance(0, 0, {}));
    const auto worldOf = [&](uint32 count)
    {
        CBytes file;
        file.u8(0).u32(count);
        for (uint32 n = 0; n < count; ++n)
        {
            // Bytes 1 to 4, behind the record's version, hold the instance's own id with the low
            // byte first: n = 258 writes 2, 1, 0, 0. The ids have to match the places in the file,
            // or the read is refused for that reason instead of for the count.
            Bytes record = groundless;
            for (const int byte : {0, 1, 2, 3})
                record.at(1 + byte) = uint8(n >> 8 * byte);
            file.append(record);
        }
        return file.u8(0).fill(24).bytes();
    };

    CGlobalRetriever full(&bank);
    loadFromBytes(full, worldOf(NoIndex));
    EXPECT_THROW(full.createInstance(1, 0, {80, -80, 0}), Exception);
    EXPECT_EQ(full.getInstances().size(), NoIndex);

    CGlobalRetriever over(&bank);
    EXPECT_THROW(loadFromBytes(over, worldOf(NoIndex + 1)), EStream);
    EXPECT_TRUE(over.getInstances().empty());
}

TEST(GlobalRetriever, RefusesAnInstanceWhoseOriginIsNotFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (const CVector origin : {CVector(nan, 0, 0), CVector(0, infinity, 0), CVector(0, 0, -infinity)})
    {
        CFlatWorld flat(1, 1);
        EXPECT_THROW(flat.World.createInstance(0, 0, origin), Exception) << origin.x << ' ' << origin.y;
        EXPECT_EQ(flat.World.getInstances().size(), 1u);
        // If a refused instance had already been entered somewhere, it would show here, as the
        // lookup has to find the sound instance, 0.
        const CInstancePosition found = flat.at(10, -10);
        EXPECT_EQ(found.InstanceId, 0) << origin.x << ' ' << origin.y << ' ' << origin.z;
        EXPECT_EQ(found.Local.Surface, 0);
    }
}

TEST(GlobalRetriever, RefusesAFileThatPlacesAnInstanceAtNoNumber)
{
    CFlatWorld flat(2, 1);
    const Bytes stored = storedBytes(flat.World);
    // The world's version and instance count, then the first instance's version, ids and orientation.
    constexpr size_t OriginX = 1 + 4 + 1 + 4 + 4 + 1;
    for (const float wrong : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        Bytes bytes = stored;
        std::memcpy(&bytes.at(OriginX), &wrong, sizeof wrong);
        CGlobalRetriever world(&flat.Bank);
        EXPECT_THROW(loadFromBytes(world, bytes), EStream) << wrong;
        EXPECT_TRUE(world.getInstances().empty());
    }
}

TEST(GlobalRetrieverFactory, OpensAWorldOfItsBankAndLetsGoOfNull)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    CFlatWorld flat(2, 1);
    dir.write("world.gr", storedBytes(flat.World));

    EXPECT_THROW(UGlobalRetriever::createGlobalRetriever("nowhere.gr", &flat.Bank), EPathNotFound);
    CRetrieverBank empty;
    EXPECT_THROW(UGlobalRetriever::createGlobalRetriever("world.gr", &empty), EStream);

    UGlobalRetriever *world = UGlobalRetriever::createGlobalRetriever("world.gr", &flat.Bank);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->retrievePosition(CVector(170, -10, 1)), flat.at(170, -10));
    UGlobalRetriever::deleteGlobalRetriever(world);
    UGlobalRetriever::deleteGlobalRetriever(nullptr);
}

TEST(GlobalRetrieverFactory, OutlivesItsBankWhileRetrieversLoad)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    CFlatWorld flat(2, 1);
    flat.Bank.saveSeparate(dir.path(), "lazy", true);
    dir.write("world.gr", storedBytes(flat.World));

    auto bank = std::make_unique<CRetrieverBank>(false);
    bank->setFilePrefix("lazy");
    loadFromBytes(*bank, dir.readBytes("lazy.rbank"));
    UGlobalRetriever *world = UGlobalRetriever::createGlobalRetriever("world.gr", bank.get());
    world->refreshLrAround({10, -10, 0}, 400);
    // The world may still be reading both zones when its bank goes, as a reach of 400 m takes in
    // the two of them; deleting it afterwards must not depend on the bank.
    bank.reset();
    UGlobalRetriever::deleteGlobalRetriever(world);
}

TEST(RetrieverBank, ThatNeedsAllStopsAtTheFirstMissingFile)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    CLogCapture log;
    // Version 1, retrievers in files of their own, and 40,000 of them.
    const Bytes announced = CBytes().u8(1).u8(0).u32(40'000).bytes();
    CRetrieverBank bank;
    bank.setFilePrefix("huge");
    bank.setAllRequired(true);
    // The file announces 40,000 retrievers, but the first missing one ends the read; the second
    // one's name in the log would mean that it went on.
    EXPECT_THROW(loadFromBytes(bank, announced), Exception);
    EXPECT_FALSE(log.contains("huge_1.lr")) << log.text();

    // Their empty slots are memory that the bank's six bytes ask for: 131,072 of them ask for more than a stream lets
    // its records unfold to, and nothing is looked for.
    CRetrieverBank greedy;
    greedy.setFilePrefix("greedy");
    EXPECT_THROW(loadFromBytes(greedy, CBytes().u8(1).u8(0).u32(0x20000).bytes()), EStreamOverflow);
    EXPECT_EQ(greedy.getRetrieverCount(), 0u);
    EXPECT_FALSE(log.contains("greedy_0.lr")) << log.text();

    CRetrieverBank lenient;
    lenient.setFilePrefix("none");
    loadFromBytes(lenient, CBytes().u8(1).u8(0).u32(3).bytes());
    EXPECT_EQ(lenient.getRetrieverCount(), 3u);
    EXPECT_FALSE(lenient.isLoaded(0));
}

TEST(LocalRetriever, StoresItsRecordFieldByField)
{
    CLocalRetriever retriever;
    retriever.setIdentifier("id");
    retriever.appendSurface(2, 3, 4, 5, 6, true, 7, false, {8, 9, 10}, {}, -2);
    // Given from x = 3 to 1, the chain is stored from 1 to 3 with its direction flag 0. At 128
    // units to the metre 2.999 packs to 383, while the full vertices keep the float. The code -300
    // does not survive: the first border chain gets -256 when the ids are updated.
    retriever.addChain({{3, 1, 5}, {2.999f, 1, 5}, {1, 1, 6}}, 0, -300);
    retriever.collectBorderChains();
    retriever.updateChainIds();
    retriever.buildCollisionChainGrid();

    CBytes file;
    file.u8(4).u32(1).u8(0).u32(1).u16(0).u32(0, -256).u16(0xFFFF, 0xFFFF).f32(2).fill(4);
    file.u32(1).u8(1).u32(3).u16(128, 128, 383, 128, 384, 128).u8(0).u16(0, 0).f32(2).u16(128, 128, 384, 128);
    file.u32(1).u8(0).u32(3).f32(1, 1, 6, 2.999f, 1, 5, 3, 1, 5).u8(0).u16(0, 0);
    file.u32(1).u8(2, 2, 3, 4, 5, 6).u32(1, 0, -256, 0).f32(8, 9, 10).u8(0, 0).u32(0x0A00000F).f32(7).u8(-2);
    file.u32(0).u32(1).u16(0);
    file.u8(0).u32(0, 0, 1, 1, 8).u16(1, 0, 0, 2).u32(1, 0);
    file.fill(25).u32(0).u8(0).u32(0, 0, 0).fill(25).u32(0, 0).u8(0).u16(0, 0).f32(0).u32(0, 0).str("id");
    EXPECT_EQ(storedBytes(retriever), file.bytes());
    EXPECT_EQ(storedBytes(readStored<CLocalRetriever>(file)), file.bytes());
    expectEveryCutThrows<CLocalRetriever>(file);
    EXPECT_THROW(readStored<CLocalRetriever>({3}), EOlderStream);
}

TEST(GlobalRetriever, StoresItsRecordFieldByField)
{
    const CFlatWorld flat(2, 1);
    CBytes file;
    file.u8(0).u32(2);
    for (const int id : {0, 1})
    {
        const float x = id ? 240 : 80;
        file.u8(1).u32(id, id).u8(0).f32(x, -80, 0).u32(1, 1 - id).u32(4);
        // Only the shared border is linked: side 1, east, of the first zone to chain 3 of the
        // second, and side 3, west, of the second to chain 1 of the first. The term 4 - border
        // turns 1 into 3 and 3 into 1. An unlinked side is eight bytes of 0xFF.
        for (const int border : {0, 1, 2, 3})
            border == (id ? 3 : 1) ? file.u16(1 - id, 4 - border, 4 - border, 0) : file.fill(8, 0xFF);
        file.u8(0).f32(x, -80, 0, 80, 80, 10000).u16(1).u32(0).u8(0).u32(0, 0, 0, 0, 0, 0, 0);
    }
    file.u8(0).f32(160, -80, 0, 160, 80, 10000);
    EXPECT_EQ(storedBytes(flat.World), file.bytes());

    // The first instance calling itself the second would have its positions found on the second.
    Bytes misnamed = file.bytes();
    // Offset 6 is the low byte of the first instance's id, after the world's version and count and
    // the instance's own version: 1 + 4 + 1.
    misnamed.at(6) = 1;
    CRetrieverBank bank = flat.Bank;
    CGlobalRetriever read(&bank);
    EXPECT_THROW(loadFromBytes(read, misnamed), EStream);
    EXPECT_TRUE(read.getInstances().empty());

    const CLogCapture warnings(*WarningLog);
    flat.World.check();
    EXPECT_EQ(warnings.text(), "");

    // The link of the first zone's east border, with its border chain, its chain or its surface one past the end.
    const CLocalRetriever &zone = flat.Bank.getRetriever(1);
    const uint32 borderChains = zone.getBorderChains().size();
    const uint32 chains = zone.getChains().size();
    const uint32 surfaces = zone.getSurfaces().size();
    for (const auto &[borderChain, chain, surface] :
         {std::tuple{borderChains, 3u, 0u}, {3u, chains, 0u}, {3u, 3u, surfaces}})
    {
        CFlatWorld damaged(2, 1);
        // In each round one of the three numbers is exactly the size of its table, the smallest
        // value out of range, and the other two are right.
        damaged.World.getInstances()[0].forceBorderChainLink(1, 1, borderChain, chain, surface);
        const CLogCapture faults(*WarningLog);
        damaged.World.check();
        EXPECT_TRUE(faults.contains("instance 0, link 1: reference on instance may be not valid")) << faults.text();
    }
}

TEST(LocalRetriever, IsRefusedOrSafeWhicheverByteIsDamaged)
{
    CLocalRetriever small;
    small.setBox(makeBox({}, {4, 4, AnyHeight}));
    small.appendSurface(0, 0, 0, 0, 0, false, 0, false, {}, {}, 0);
    small.addChain({{-3, -3, 0}, {3, -3, 0}, {0, 3, 0}}, 0, FirstBorderCode);
    small.addChain({{0, 3, 0}, {-3, -3, 0}}, 0, NoSurface);
    small.computeLoopsAndTips();
    small.collectBorderChains();
    small.buildCollisionChainGrid();

    CFlatWorld flat(1, 1, small);
    const Bytes file = storedBytes(small);
    size_t refused = 0;
    for (size_t i = 0; i < file.size(); ++i)
    {
        Bytes damaged = file;
        // Flips two bits of one byte at a time. The damage must either be refused with EStream or
        // leave a zone on which a path, a move and a retrieval still finish. Their results are not
        // looked at, and an exception of another kind fails the test.
        damaged[i] ^= 0x42;
        CMemStream stream{std::span<const uint8>(damaged)};
        try
        {
            stream.serial(flat.Bank.getRetriever(0));
        }
        catch (const EStream &)
        {
            ++refused;
            continue;
        }
        const CInstancePosition start{0, {0, {0, 0, 0}}};
        std::vector<CPathLeg> path;
        flat.World.findWorldPath(start, {0, {0, {9, 1, 0}}}, path, 0);
        flat.World.doMove(start, {9, 1, 0}, 1, flat.World.getScratch(), true);
        flat.at(80, -80);
    }
    EXPECT_GT(refused, 100u);
}

TEST(LocalRetriever, RefusesAFileWhoseBoxIsNotFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (const CAxisBox &box : {makeBox({nan, 0, 0}, {80, 80, AnyHeight}), makeBox({}, {80, infinity, AnyHeight})})
    {
        CLocalRetriever retriever;
        retriever.setBox(box);
        CLocalRetriever read;
        EXPECT_THROW(loadFromBytes(read, storedBytes(retriever)), EStream);
    }
}

TEST(LocalRetriever, KeepsItsLoopsWhenAChainIsCut)
{
    CLocalRetriever zone = makeFlatZone({}, {rectangle(0, 0, 4, 4)});
    // Cuts the east border and the pond's outline into pieces: the first piece keeps the old id,
    // and the others take the new ones 5, 6 and 7. Border codes count down from -256, so -260
    // stands for the fifth entry of the border list, which is chain 5.
    zone.replaceChain(1, {{1, 0, -257, {{80, -80, 0}, {80, 0, 0}}}, {5, 0, -260, {{80, 0, 0}, {80, 80, 0}}}});
    zone.replaceChain(4, {{4, 0, 1, {{0, 0, 0}, {0, 4, 0}}},
                          {6, 0, 1, {{0, 4, 0}, {4, 4, 0}}},
                          {7, 0, 1, {{4, 4, 0}, {4, 0, 0}, {0, 0, 0}}}});

    EXPECT_EQ(zone.getBorderChains(), std::vector<uint16>({0, 1, 2, 3, 5}));
    EXPECT_EQ(zone.getNextLoopChain(1, 0), 5);
    EXPECT_EQ(zone.getPreviousLoopChain(0, 0), 3);
    EXPECT_EQ(zone.getSurface(0).Loops[0].Length, 640);

    std::vector<std::vector<CVector>> polygons;
    zone.getLoopPolygons(1, polygons);
    // The pond lies to the right of its three chains, so their vertices come out in reverse,
    // joined into one counter-clockwise outline that does not repeat its first corner.
    EXPECT_EQ(polygons.at(0), std::vector<CVector>({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}));
    EXPECT_TRUE(zone.checkSurfacesIntegrity({}, false));
}

TEST(LocalRetriever, PushesAPointClearOfTheEdgesWithinTwoCentimetres)
{
    const CFlatWorld world(1, 1, makeFlatZone({rectangle(10, 10, 20, 20), rectangle(40, 10, 50, 20)}));
    const CLocalRetriever &zone = world.Bank.getRetriever(0);
    // The sides of the first hole, each by its middle and its normal toward the ground; a side that runs along an axis
    // gives a sub-chain whose box is flat.
    const struct
    {
        CVec2 Middle;
        CVec2 Outward;
    } sides[] = {{{15, 10}, {0, -1}}, {{15, 20}, {0, 1}}, {{10, 15}, {-1, 0}}, {{20, 15}, {1, 0}}};
    // The values lie close on either side of 2 cm, and the negative ones start inside the hole.
    // Points nearer than that end up more than 2 cm out on the ground; from 0.021 on they stay,
    // apart from the rounding to 1/1024 m.
    const float clearances[] = {-0.015f, -0.005f, 0, 0.005f, 0.015f, 0.019f, 0.021f, 0.03f, 0.5f};
    for (const auto &[middle, outward] : sides)
    {
        for (const float clearance : clearances)
        {
            CSurfacePosition position{0, (middle + outward * clearance).toVector(1)};
            const bool moved = zone.insurePosition(position);
            const float after = (CVec2(position.Estimation) - middle).dot(outward);
            EXPECT_EQ(moved, std::abs(clearance) < 0.02f) << middle.x << " " << middle.y << " " << clearance;
            if (moved)
                EXPECT_GT(after, 0.02f) << middle.x << " " << middle.y << " " << clearance;
            else
                EXPECT_NEAR(after, clearance, 1 / 1024.0f) << middle.x << " " << middle.y << " " << clearance;
        }
    }

    // A point that is not a number on one axis stays as it is, off the grid of positions.
    for (const CVector nowhere : {CVector(std::nanf(""), 10, 1), CVector(15, std::nanf(""), 1)})
    {
        CSurfacePosition position{0, nowhere};
        EXPECT_FALSE(zone.insurePosition(position));
        for (const int axis : {0, 1})
        {
            const float before = axis ? nowhere.y : nowhere.x;
            const float after = axis ? position.Estimation.y : position.Estimation.x;
            EXPECT_TRUE(after == before || (std::isnan(after) && std::isnan(before))) << axis;
        }
    }
}

TEST(LocalRetriever, PushesAPointClearOfTheEdgesOfAMovedZone)
{
    // Moving a zone leaves the boxes of its sub-chains where they were, in its file too; its edges move.
    const CFlatWorld world(1, 1, makeFlatZone({rectangle(10, 10, 20, 20)}));
    CLocalRetriever moved = world.Bank.getRetriever(0);
    moved.translate({20, 0, 0});
    auto stored = readStored<CLocalRetriever>(storedBytes(moved));
    for (const CLocalRetriever *zone : {&moved, &stored})
    {
        // The hole's west side now runs at x = 30, and the point is 5 mm in front of it, while the
        // box of that sub-chain still says 10. A search that trusted the boxes as they stand would
        // find no edge here and leave the point alone.
        CSurfacePosition position{0, CVector(29.995f, 15, 1)};
        EXPECT_TRUE(zone->insurePosition(position)) << (zone == &stored ? "read back" : "moved");
        EXPECT_NEAR(position.Estimation.x, 30 - 0.022f, 1 / 1024.0f) << (zone == &stored ? "read back" : "moved");
    }
}

/// What the records of a count must hold: each sub-chain's box and direction, and the surfaces on either side of its
/// parent chain.
std::vector<CCrossingRecord> recordsFromTables(const CLocalRetriever &retriever)
{
    // Border codes are negative as well, so a record shows a border and a plain wall alike as
    // NoSurface; which of the two it is has to be asked of the chain.
    const auto surfaceOf = [](sint32 side) { return side < 0 ? NoSurface : side; };
    std::vector<CCrossingRecord> records;
    for (const CSubChain &subChain : retriever.getSubChains())
    {
        CCrossingRecord &record = records.emplace_back();
        record = {.Min = subChain.Min, .Max = subChain.Max, .Forward = subChain.Forward};
        // A released sub-chain stays in the table without vertices, and its parent may lie beyond
        // the last chain. Its record keeps the default sides, and its parent is not looked up.
        if (!subChain.Vertices.empty() && subChain.Parent < retriever.getChains().size())
        {
            record.Left = surfaceOf(retriever.getChain(subChain.Parent).Left);
            record.Right = surfaceOf(retriever.getChain(subChain.Parent).Right);
        }
    }
    return records;
}

/// The chains that a move gathers over the whole zone, each with the sides that it names, against the chains' own.
void expectGatheredWithTheChainsSides(const CLocalRetriever &retriever, const char *after)
{
    CRetrieverBank bank;
    const CLocalRetriever &loaded = bank.getRetriever(bank.addRetriever(retriever));
    CCollisionScratch scratch;
    loaded.collectCandidateChains(scratch, makeBox({}, {100, 100, AnyHeight}), {}, {});
    for (const CCandidateChain &candidate : scratch.CandidateChains)
    {
        const CChain &chain = retriever.getChain(candidate.ChainId);
        // Unlike the records, a candidate must give back the chain's own value, so a border
        // arrives here with its code and not as NoSurface.
        EXPECT_EQ(candidate.LeftSurface.SurfaceId, chain.Left) << "chain " << candidate.ChainId << " after " << after;
        EXPECT_EQ(candidate.RightSurface.SurfaceId, chain.Right) << "chain " << candidate.ChainId << " after " << after;
    }
}

TEST(LocalRetriever, KeepsItsCrossingRecordsInStepWithItsChains)
{
    // The gathering needs a grid that is built for the chains as they are.
    const auto expectInStep = [](const CLocalRetriever &retriever, const char *after, bool gridBuilt = false)
    {
        EXPECT_EQ(retriever.getCrossingRecords(), recordsFromTables(retriever)) << "after " << after;
        if (gridBuilt)
            expectGatheredWithTheChainsSides(retriever, after);
    };

    CLocalRetriever zone;
    zone.setBox(makeBox({}, {80, 80, AnyHeight}));
    zone.appendSurface(0, 0, 0, 0, 0, false, 0, false, {}, {}, 0);
    zone.appendSurface(0, 0, 7, 0, 0, true, 0.5f, false, {}, {}, 0);
    const TOutline corners = rectangle(-80, -80, 80, 80);
    for (size_t i = 0; i < corners.size(); ++i)
        zone.addChain({corners[i].toVector(), corners[(i + 1) % 4].toVector()}, 0, FirstBorderCode);
    zone.addChain({{-20, 20, 0}, {20, 20, 0}, {20, -20, 0}, {-20, -20, 0}, {-20, 20, 0}}, 0, NoSurface);
    zone.addChain({{40, 40, 0}, {60, 50, 0}, {40, 60, 0}, {30, 50, 0}, {40, 40, 0}}, 0, 1);
    expectInStep(zone, "adding chains");
    zone.computeLoopsAndTips();
    zone.collectBorderChains();
    zone.updateChainIds();
    zone.buildCollisionChainGrid();
    expectInStep(zone, "numbering the borders", true);
    // Four borders of one sub-chain each, then three for the square hole and three for the pond: 0
    // to 3, 4 to 6 and 7 to 9.
    ASSERT_EQ(zone.getCrossingRecords().size(), 10u);
    EXPECT_EQ(sint32(zone.getCrossingRecords()[1].Right), NoSurface);
    EXPECT_EQ(sint32(zone.getCrossingRecords()[7].Right), 1);

    zone.replaceChain(1, {{1, 0, -257, {{80, -80, 0}, {80, 0, 0}}}, {6, 0, -260, {{80, 0, 0}, {80, 80, 0}}}});
    expectInStep(zone, "cutting a border");
    // The square hole's three sub-chains are released, and the triangle that takes its place needs two of them.
    zone.replaceChain(4, {{4, 0, 1, {{-20, 20, 0}, {20, 20, 0}, {0, -20, 0}, {-20, 20, 0}}}});
    expectInStep(zone, "replacing a chain by one with other sides");
    // Three slots for two sub-chains leave one empty, and its record has to be blank on the left;
    // elsewhere the left side is the ground.
    ASSERT_EQ(std::ranges::count(zone.getCrossingRecords(), NoSurface, &CCrossingRecord::Left), 1);
    // Chain 5 is the pond's outline. With a border code on its right the pond is no longer its
    // neighbour, which is why record 7 reads NoSurface further down.
    zone.forceBorderChainId(5, 9);
    expectInStep(zone, "forcing a border id");
    zone.refreshBorderTables();
    zone.buildCollisionChainGrid();
    expectInStep(zone, "refreshing the borders", true);
    EXPECT_EQ(sint32(zone.getCrossingRecords()[7].Right), NoSurface);

    const Bytes file = storedBytes(zone);
    const CLocalRetriever read = readStored<CLocalRetriever>(file);
    expectInStep(read, "reading", true);
    EXPECT_EQ(read.getCrossingRecords(), zone.getCrossingRecords());

    // This zone has more chains and surfaces than the file, so records kept from before a read
    // would not match. Half a file stops the read midway, and whatever state that leaves must
    // still agree with itself.
    CLocalRetriever reused = makeFlatZone(Holes, {Pond, rectangle(-60, 50, -50, 60)});
    EXPECT_THROW(loadFromBytes(reused, Bytes(file.begin(), file.begin() + std::ssize(file) / 2)), EStream);
    expectInStep(reused, "a failed read");
    loadFromBytes(reused, file);
    expectInStep(reused, "reading over another", true);

    reused.clear();
    EXPECT_TRUE(reused.getCrossingRecords().empty());
}

TEST(LocalRetriever, MakesNoMoreSurfacesThanALinkCanName)
{
    // The ground is the last surface that a zone can have, and is walked onto across a border.
    CLocalRetriever zone;
    zone.setBox(makeBox({}, {80, 80, AnyHeight}));
    sint32 ground = -1;
    while (zone.getSurfaces().size() < NoIndex)
        ground = zone.appendSurface(0, 0, 0, 0, 0, false, 0, false, {}, {}, 0);
    EXPECT_THROW(zone.appendSurface(0, 0, 0, 0, 0, false, 0, false, {}, {}, 0), Exception);
    ASSERT_EQ(zone.getSurfaces().size(), size_t{NoIndex});

    const TOutline corners = rectangle(-80, -80, 80, 80);
    // The four borders belong to that last surface, so the move below ends on the ground only if
    // the link between the zones carries the number NoIndex - 1 unharmed.
    for (size_t i = 0; i < corners.size(); ++i)
        zone.addChain({corners[i].toVector(), corners[(i + 1) % corners.size()].toVector()}, ground, FirstBorderCode);
    zone.computeLoopsAndTips();
    zone.collectBorderChains();
    zone.updateChainIds();
    zone.buildCollisionChainGrid();

    const CFlatWorld world(2, 1, zone);
    const CInstancePosition end = world.World.doMove(world.at(150, -80), {20, 0, 0}, 1, world.World.getScratch(), true);
    EXPECT_EQ(end.InstanceId, 1);
    EXPECT_EQ(end.Local.Surface, ground);
}

TEST(LocalRetriever, ReportsBadBoundaries)
{
    const CLogCapture log;
    CLocalRetriever zone = makeFlatZone({rectangle(70, 0, 90, 4)});
    // The hole crosses the east border at x = 80, and the message gives the place with the
    // translation taken off: 80 - (-100) = 180.
    EXPECT_FALSE(zone.checkSurfacesIntegrity({-100, 0, 0}, false));
    EXPECT_TRUE(log.contains("Surface 0 has issue at position (180.000000,0.000000)"));
    // A corner of one hole on the middle of the other's edge: an end of one segment only.
    EXPECT_FALSE(
        makeFlatZone({rectangle(-10, -10, 10, 10), {{10, 0}, {30, -10}, {30, 10}}}).checkSurfacesIntegrity({}, false));
    EXPECT_TRUE(log.contains("has issue at position (10.000000,0.000000)")) << log.text();

    // Both points pack to 0, so no edge is left and no chain is added. The next chain is refused
    // because its right side names surface 1, which a zone without ponds does not have.
    EXPECT_EQ(zone.addChain({{0, 0, 0}, {0.001f, 0, 0}}, 0, -1), -1);
    EXPECT_EQ(zone.addChain({{0, 0, 0}, {1, 0, 0}}, 0, 1), -1);

    // 1 and 1.001 both pack to 128, and the later of the two vertices is kept. The chain ends at
    // (0, 1) without coming back to its start, so its loop cannot be closed.
    const sint32 open = zone.addChain({{0, 0, 0}, {1, 0, 0}, {1.001f, 0, 0}, {0, 1, 0}}, 0, -1);
    std::vector<CVector> vertices;
    for (CChainVertexIterator vertex(zone, open); !vertex.isAtEnd(); ++vertex)
        vertices.push_back(*vertex);
    EXPECT_EQ(vertices, std::vector<CVector>({{0, 0, 0}, {1.001f, 0, 0}, {0, 1, 0}}));
    zone.computeLoopsAndTips();
    EXPECT_TRUE(log.contains("Couldn't close loop on surface=0"));
}

TEST(RetrieverInstance, TurnsByQuarters)
{
    // The quarter turns go counter-clockwise: local (1, 2) becomes (-2, 1) for orientation 1, and
    // with the origin (160, 320) that is (158, 321).
    const CVector expected[] = {{161, 322, 3}, {158, 321, 3}, {159, 318, 3}, {162, 319, 3}};
    for (const uint8 orientation : {0, 1, 2, 3})
    {
        CRetrieverInstance instance;
        instance.make(0, 0, {}, orientation, {160, 320, 0});
        EXPECT_EQ(instance.getGlobalPosition({1, 2, 3}), expected[orientation]);
        EXPECT_EQ(instance.getLocalPosition(expected[orientation]), CVector(1, 2, 3));
    }
}

TEST(VeskRetrieveVerbose, KeepsItsValueForABadArgument)
{
    const CLogCapture log;
    ICommand::execute("VeskRetrieveVerbose 2", *InfoLog);
    ICommand::execute("VeskRetrieveVerbose -1", *InfoLog);
    CFlatWorld(1, 1).at(1, -1);
    // Reads the setting and puts it back to 0 in one step, as it is a global that later tests
    // would inherit.
    EXPECT_EQ(std::exchange(VeskRetrieveVerbose, 0), 2u);
    EXPECT_TRUE(log.contains("-> 0/0/(-79.000000,79.000000,1.000000) - /Landscape"));
}

} // namespace
