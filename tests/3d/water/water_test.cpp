/*
 * Covers water from its stored form, through the simulation of wave heights, to the surfaces
 * drawn. The simulation tests share a rhythm: advance half a step, disturb, advance the other
 * half, then let the wave spread and sample heights; several run a twin pool beside the first and
 * demand equal heights cell by cell. The pool manager is a single shared object, so the fixture
 * empties it when a test ends, and asking it for an unknown pool creates that pool. The scene
 * tests place shapes around a camera and inspect the recorded draws.
 */
#include "support/3d/probe_scene.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/texture/texture_blank.h"
#include "wyx/3d/texture/texture_blend.h"
#include "wyx/3d/water/vertex_program_water.h"
#include "wyx/3d/water/water_model.h"
#include "wyx/3d/water/water_pool_manager.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/3d/water/wave_maker.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/stream/o_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr float Step = 0.2f;

void makePool(CWaterHeightMap &pool, uint32 size)
{
    pool.setSize(size);
    pool.setUnitSize(1);
    pool.setPropagationPeriod(Step);
}

/// Between the two halves of a step, where a disturbance is smoothed but not overwritten.
void splash(CWaterHeightMap &pool, sint32 x, sint32 y)
{
    pool.advance(Step / 2);
    pool.perturbate(x, y, 3, 1);
    pool.advance(Step / 2);
}

float heightAt(const CWaterHeightMap &pool, sint32 x, sint32 y)
{
    return pool.sampleHeight({float(x), float(y)});
}

CCountedPtr<CWaterShape> squareWater(float halfSide, const CVector &position)
{
    CPolygon2D square;
    square.Vertices = {{-halfSide, -halfSide}, {halfSide, -halfSide}, {halfSide, halfSide}, {-halfSide, halfSide}};
    CCountedPtr<CWaterShape> shape = new CWaterShape;
    shape->setShape(square);
    shape->getDefaultPos().setDefault(position);
    return shape;
}

// Takes corners three at a time, so their number must be a multiple of 3 or the loop reads past
// the end. Each triangle counts as positive whichever way it runs: in a tiling, overlaps make the
// sum too large and gaps make it too small.
template <class Point>
double areaOf(const std::vector<Point> &corners)
{
    double area = 0;
    for (size_t i = 0; i < corners.size(); i += 3)
        area += std::abs(CVec2(corners[i + 1] - corners[i]).cross(CVec2(corners[i + 2] - corners[i]))) / 2;
    return area;
}

class Water : public testing::Test, protected CProbeScene
{
protected:
    ~Water() override { Pools.reset(); }

    CWaterPoolManager &Pools = CWaterPoolManager::getInstance();
};

} // namespace

TEST(WaterShape, EveryVersionReadsAndIsWrittenAsTheNewest)
{
    CBytes common;
    common.u8(0).u32(3).f32(0, 0, 4, 0, 0, 2).u32(9).u64(0, 0, 0, 0, 0);
    common.f32(1, 2, 3, 4, 5, 6, 7, 8).f32(1, 0, 0, 1, 0.5, 0.25);
    common.u8(0).f32(10, 20, 30).u8(0).f32(1, 1, 1).u8(0).f32(0, 0, 0, 1).f32(0.5, 2);
    // What versions 1 to 4 add, and what stands in for it before.
    const Bytes added[] = {CBytes().u8(1), CBytes().f32(80), CBytes().u8(0), CBytes().u8(0, 1)};
    // Each default differs from the stored value of the same field above, so a field that is
    // skipped or misread shows. A record of version 2, say, brings 1 and 80 itself and must be
    // written back as version 4 with 1, 80, 1 and 0, 0.
    const Bytes defaults[] = {CBytes().u8(0), CBytes().f32(-1), CBytes().u8(1), CBytes().u8(0, 0)};

    for (uint32 version = 0; version <= 4; ++version)
    {
        CBytes stored = CBytes().u8(version).append(common);
        CBytes newest = CBytes().u8(4).append(common);
        for (uint32 field = 0; field < 4; ++field)
        {
            stored.append(field < version ? added[field] : Bytes());
            newest.append(field < version ? added[field] : defaults[field]);
        }
        CWaterShape shape;
        loadFromBytes(shape, stored);
        EXPECT_EQ(storedBytes(shape), newest.bytes()) << version;
        EXPECT_EQ(shape.getHeightMapSpeed(1), CVec2(7, 8));
        EXPECT_EQ(shape.getLightMapFlag(), version >= 1);
        expectEveryCutThrows<CWaterShape>(stored);
    }
}

TEST(WaterShape, AnEmptyStoredOutlineIsReportedAndGivesAnEmptyBox)
{
    CBytes stored;
    stored.u8(4).u8(0).u32(0).u32(9).u64(0, 0, 0, 0, 0);
    stored.f32(1, 2, 3, 4, 5, 6, 7, 8).f32(1, 0, 0, 1, 0.5, 0.25);
    stored.u8(0).f32(10, 20, 30).u8(0).f32(1, 1, 1).u8(0).f32(0, 0, 0, 1).f32(0.5, 2);
    stored.u8(1).f32(80).u8(0).u8(0, 1);
    CWaterShape shape;
    {
        // Limited to the load, so the failed check is expected there and the box below has to come
        // out without another.
        const KVTEST::CExpectedAssertion reported("_Poly.Vertices.size() != 0");
        loadFromBytes(shape, stored);
    }
    CAxisBox box;
    shape.getAxisBox(box);
    EXPECT_EQ(box.getCenter(), CVector::Null);
    EXPECT_EQ(box.getHalfSize(), CVector::Null);
}

TEST(WaterHeightMap, GridsThatNoBytesHoldShareTheStreamsAllowance)
{
    // Name, version, size 512, damping, filter weight, unit size, no waves: three grids of 1024 by 1024 floats.
    const Bytes map = CBytes().str("pool").u8(0).u32(512).f32(0.9, 0.5, 1).u8(0).bytes();
    // Three grids of 1024 * 1024 * 4 bytes make 12 MiB from a record of a few dozen bytes. One map
    // is let through; a second from the same stream draws on what is left of the allowance and is
    // refused.
    EXPECT_EQ(readStored<CWaterHeightMap>(map).getSize(), 512u);

    const Bytes two = CBytes().append(map).append(map).bytes();
    CMemStream stream{std::span(two)};
    CWaterHeightMap first;
    CWaterHeightMap second;
    stream.serial(first);
    EXPECT_THROW(stream.serial(second), EStreamOverflow);
}

TEST(WaterHeightMap, WavesSpreadAndDieAway)
{
    CWaterHeightMap pool;
    makePool(pool, 24);
    pool.setDamping(0.9f);
    splash(pool, 12, 12);
    pool.advance(1);
    EXPECT_GT(heightAt(pool, 12, 10), 0.1f);
    EXPECT_NEAR(heightAt(pool, 12, 5), 0, 1e-4);
    EXPECT_FLOAT_EQ(pool.sampleHeight({12, 10.5f}), (heightAt(pool, 12, 10) + heightAt(pool, 12, 11)) / 2);

    float furthest = 0;
    for (int step = 0; step < 200; ++step)
    {
        pool.advance(1);
        furthest = std::max(furthest, std::abs(heightAt(pool, 12, 5)));
    }
    EXPECT_GT(furthest, 0.01f);
    EXPECT_NEAR(heightAt(pool, 12, 10), 0, 1e-3);
    EXPECT_EQ(pool.sampleHeight({-0.5f, -0.5f}), 0);

    CWaterHeightMap corner;
    makePool(corner, 24);
    splash(corner, 22, 22);
    corner.advance(1);
    ASSERT_GT(std::abs(corner.sampleHeight({22.5f, 22.5f})), 0.01f);
    // In a pool of 24, samples from 23 on have no further cell to interpolate towards and give 0.
    // That is why several loops below stop one short of the size.
    for (const CVec2 &lastRowOrColumn : {CVec2{22.5f, 23.5f}, CVec2{23.5f, 22.5f}, CVec2{23, 23}})
        EXPECT_EQ(corner.sampleHeight(lastRowOrColumn), 0) << lastRowOrColumn.x << ' ' << lastRowOrColumn.y;
}

// Ten waves at once, inside the window, along its border, and each covering all of it (as a file may ask): a cell keeps
// what the last wave over it set. A twin without waves is disturbed in the same places, drawn as the waves draw them.
TEST(WaterHeightMap, OfManyWavesAtOnceEachCellKeepsTheLastOverIt)
{
    constexpr sint64 Size = 12;
    constexpr float Intensity = 0.75f;
    for (const bool border : {false, true})
        for (const uint32 radius : {2u, 5u, 40u})
        {
            CWaterHeightMap waves, twin;
            makePool(waves, Size);
            makePool(twin, Size);
            // Half a step is 0.1 s and the wave period 1e-6 s, so some 100000 waves fall due, of
            // which the pool makes ten.
            waves.setWaveParams(Intensity, 1e-6f, radius, border);
            waves.setWavesEnabled(true);

            // Taken before the waves draw, so that the twin can repeat the numbers they are about
            // to use. Asking for 0 draws leaves the shared sequence where it is.
            CRandom draws = reserveRandom(0);
            waves.advance(Step / 2);
            twin.advance(Step / 2);
            // One side serves the ten waves: 0 and 1 are the first and last row, 2 and 3 the last
            // and first column.
            const sint32 side = border ? draws.next() & 3 : 0;
            const sint64 edge = side == 1 || side == 2 ? Size - 1 : 0;
            for (int wave = 0; wave < 10; ++wave)
            {
                // The numbers must be taken in the same order as the pool takes them: without a
                // border the row comes first and then the column, along a border there is one draw
                // for the place on it.
                const sint64 first = draws.next() % Size;
                const sint64 column = border ? (side < 2 ? first : edge) : draws.next() % Size;
                const sint64 row = border ? (side < 2 ? edge : first) : first;
                twin.perturbate(sint32(column), sint32(row), sint32(radius), Intensity);
            }
            // Switched off so that the halves that follow do not add waves to one pool and not to
            // the other.
            waves.setWavesEnabled(false);
            for (CWaterHeightMap *pool : {&waves, &twin})
                for (int half = 0; half < 3; ++half)
                    pool->advance(Step / 2);

            ASSERT_GT(std::abs(heightAt(twin, 5, 5)) + std::abs(heightAt(twin, 1, 9)), 0) << border << ' ' << radius;
            for (sint32 y = 0; y < Size - 1; ++y)
                for (sint32 x = 0; x < Size - 1; ++x)
                    ASSERT_EQ(heightAt(waves, x, y), heightAt(twin, x, y)) << border << ' ' << radius;
        }
}

TEST(WaterHeightMap, ASizeWhoseGridsCannotBeHeldLeavesThePoolAsItWas)
{
    CWaterHeightMap pool;
    makePool(pool, 16);
    // The grids are twice the size along each side, as the stream test above counts them. For 1 <<
    // 30 that is 2^62 floats, whose 2^64 bytes wrap to 0 in 64 bits; 1 << 31 doubled already wraps
    // to 0 in 32 bits.
    for (const uint32 size : {1u << 30, 1u << 31, ~0u})
    {
        EXPECT_THROW(pool.setSize(size), std::length_error) << size;
        EXPECT_EQ(pool.getSize(), 16u);
    }
    splash(pool, 8, 8);
    pool.advance(1);
    EXPECT_GT(heightAt(pool, 8, 6), 0.1f);
}

// An endless step, or a clock's reading taken for one, owes more waves than an integer counts: ten come at once, and
// then the next are due a period later, as after any other long pause.
TEST(WaterHeightMap, APauseTooLongToCountOwesNoWavesAfterIt)
{
    for (const float pause : {std::numeric_limits<float>::infinity(), 1.7e9f})
    {
        CWaterHeightMap pool;
        makePool(pool, 16);
        pool.setWaveParams(1, 0.0625f, 2, false);
        pool.setWavesEnabled(true);
        CRandom draws = reserveRandom(0);
        pool.advance(pause);
        // Ten waves with two draws each, one for the row and one for the column.
        draws.skip(20);

        // Adds up to 0.05 s, less than the wave period of 0.0625 s, so no further wave may draw.
        // Had the pause left a debt, the shared sequence would be ahead of the copy.
        for (int step = 0; step < 50; ++step)
            pool.advance(1e-3f);
        EXPECT_EQ(reserveRandom(1).next(), draws.next()) << pause;
    }
}

TEST(WaterHeightMap, APropagationTimeThatIsNotANumberStepsLikeOneOfZero)
{
    // A pool table may store any propagation time.
    CWaterHeightMap pools[2];
    for (CWaterHeightMap &pool : pools)
        makePool(pool, 16);
    pools[0].setPropagationPeriod(0);
    pools[1].setPropagationPeriod(std::nanf(""));
    for (CWaterHeightMap &pool : pools)
    {
        pool.advance(0.01f);
        pool.perturbate(8, 8, 3, 1);
        pool.advance(0.01f);
    }
    // Equality also rules out NaN, which equals nothing, not even itself.
    for (sint32 y = 0; y < 16; ++y)
        for (sint32 x = 0; x < 16; ++x)
            ASSERT_EQ(heightAt(pools[1], x, y), heightAt(pools[0], x, y)) << x << ", " << y;
}

TEST(WaterHeightMap, AHeightThatIsNotFiniteIsNotSet)
{
    for (const float height : {std::nanf(""), std::numeric_limits<float>::infinity()})
    {
        CWaterHeightMap pool;
        makePool(pool, 16);
        pool.advance(Step / 2);
        pool.setPointHeight({8, 8}, height);
        // Two whole steps give a bad value time to spread to its neighbours through the smoothing;
        // a NaN would then fail the comparison with 0.
        for (int half = 0; half < 4; ++half)
            pool.advance(Step / 2);
        for (sint32 y = 0; y < 15; ++y)
            for (sint32 x = 0; x < 15; ++x)
                ASSERT_EQ(heightAt(pool, x, y), 0) << height << ' ' << x << ", " << y;
    }
}

TEST(WaterHeightMap, MovingTheWindowKeepsTheOverlapAndCalmsTheRest)
{
    constexpr sint32 Size = 12;
    // Each row holds the window's first corner and the one it moves to: small shifts, negative
    // coordinates, a shift by exactly the window's 12 cells, which leaves no overlap, and one far
    // beyond that.
    const sint32 moves[][4] = {{0, 0, 3, 2},     {10, 10, 13, 14}, {1, 1, -2, -3}, {-13, 11, -10, 13},
                               {-24, 0, -25, 1}, {0, 0, 0, 12},    {5, 5, -40, 5}, {0, 0, 6, 0}};
    for (const auto &[fromX, fromY, toX, toY] : moves)
    {
        // The twin stays at the origin.
        CWaterHeightMap moved, twin;
        makePool(moved, Size);
        makePool(twin, Size);
        moved.requestUserPos(fromX, fromY);
        moved.advance(1);
        twin.advance(1);
        splash(moved, fromX + 6, fromY + 5);
        splash(twin, 6, 5);
        moved.requestUserPos(toX, toY);
        moved.advance(1);
        twin.advance(1);

        ASSERT_GT(heightAt(twin, 6, 3), 0);
        // The twin answers 0 outside its own window, which is what newly uncovered cells must
        // hold. After a move from (0, 0) to (3, 2), x = 13 is compared with the twin's 13, past
        // its last cell, and so with calm water.
        for (sint32 y = toY; y < toY + Size - 1; ++y)
            for (sint32 x = toX; x < toX + Size - 1; ++x)
                ASSERT_EQ(heightAt(moved, x, y), heightAt(twin, x - fromX, y - fromY)) << toX << ' ' << toY;
    }
}

TEST_F(Water, PoolTableIsStoredWithSharedAndMissingHeightMaps)
{
    const auto lake = [](uint32 size) {
        return CBytes()
            .str("lake")
            .u8(0)
            .u32(size)
            .f32(0.5, 2, 0.25)
            .u8(1)
            .f32(1.5, 0.05)
            .u32(4)
            .u8(0)
            .f32(0.3)
            .bytes();
    };
    // Entries 3 and 7 both refer to object 1, whose body follows its first mention only. Both must
    // end up on one map and be written the same way again.
    const Bytes shared = CBytes().u8(0).u32(2, 3).u64(1).append(lake(8)).u32(7).u64(1);
    // Asking creates pool 99, which the load then has to drop: a loaded table replaces the pools
    // rather than adding to them.
    Pools.getPoolByID(99);
    loadFromBytes(Pools, shared);
    EXPECT_FALSE(Pools.hasPool(99));
    EXPECT_THROW(Pools.setupPool({.ID = 99, .Size = 1u << 31}), std::length_error);
    EXPECT_FALSE(Pools.hasPool(99));
    EXPECT_EQ(&Pools.getPoolByID(3), &Pools.getPoolByID(7));
    EXPECT_EQ(storedBytes(Pools), shared);
    // The map is shared, so taking away pool 3 must leave it alive for pool 7.
    Pools.removePool(3);
    EXPECT_EQ(Pools.getPoolByID(7).getPropagationPeriod(), 0.3f);
    expectEveryCutThrows<CWaterPoolManager>(shared);
    // A table that fails to read leaves the pools as they were.
    for (const size_t cut : {size_t{6}, shared.size() - 4, shared.size() - 1})
    {
        // The cuts fall inside the first pool id (1 byte of version, 4 of count, 1 of the id),
        // halfway through the last reference and one byte before the end. In the last two a whole
        // map has already been read, and still nothing of it may reach the manager.
        Pools.reset();
        Pools.setupPool({.ID = 99, .Size = 6, .Name = "kept"});
        EXPECT_ANY_THROW(loadFromBytes(Pools, Bytes(shared.begin(), shared.begin() + cut))) << cut;
        ASSERT_EQ(Pools.getNumPools(), 1u) << cut;
        EXPECT_EQ(Pools.getPoolByID(99).getName(), "kept") << cut;
    }

    loadFromBytes(Pools, CBytes().u8(0).u32(1, 5).u64(0));
    EXPECT_EQ(Pools.getPoolID(0), 5u);
    EXPECT_EQ(Pools.getPoolByID(5).getSize(), 256u);
    for (const uint32 size : {4, 100000})
        EXPECT_THROW(readStored<CWaterHeightMap>(lake(size)), EInvalidDataStream);
}

TEST_F(Water, APoolWhoseStepCannotGiveNumbersIsRefused)
{
    constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float Endless = std::numeric_limits<float>::infinity();
    // Damping and weight of the smoothing's centre.
    const std::pair<float, float> refused[] = {{Nan, 3}, {Endless, 3}, {0.9f, Nan}, {0.9f, -Endless}, {0.9f, -4}};
    // The smoothing divides by the centre's weight plus 4 for the neighbours, so a weight of -4
    // would divide by zero, while the -2 further down leaves 2.
    for (const auto &[damping, weight] : refused)
    {
        const Bytes stored = CBytes().str("lake").u8(0).u32(8).f32(damping, weight, 0.25f).u8(0).bytes();
        EXPECT_THROW(readStored<CWaterHeightMap>(stored), EInvalidDataStream) << damping << ' ' << weight;
    }
    // Kept as stored, also outside the range that its setter asks for.
    const Bytes lively = CBytes().str("lake").u8(0).u32(8).f32(1.5f, -2, 0.25f).u8(0).bytes();
    EXPECT_EQ(readStored<CWaterHeightMap>(lively).getDamping(), 1.5f);
}

TEST_F(Water, PoolTableIsReadAndWrittenAsXml)
{
    const std::string document = R"(<?xml version="1.0"?>
<WaterPoolManager>
  <VERSION>0</VERSION>
  <NUM_POOLS>1</NUM_POOLS>
  <PoolDesc>
    <POOL_ID>3</POOL_ID>
    <PTR id="1">
      <WaterHeightMap NAME="deep lake">
        <VERSION>0</VERSION>
        <SIZE>8</SIZE>
        <DAMPING>0.500000</DAMPING>
        <FILTER_WEIGHT>2.000000</FILTER_WEIGHT>
        <WATER_UNIT_SIZE>0.250000</WATER_UNIT_SIZE>
        <WavesEnabled>1</WavesEnabled>
        <WavesParams>
          <WAVE_INTENSITY>1.500000</WAVE_INTENSITY>
          <WAVE_PERIOD>0.050000</WAVE_PERIOD>
          <WAVE_IMPULSION_RADIUS>4</WAVE_IMPULSION_RADIUS>
          <BORDER_WAVES>0</BORDER_WAVES>
          <PROPAGATION_TIME>0.300000</PROPAGATION_TIME>
        </WavesParams>
      </WaterHeightMap>
    </PTR>
  </PoolDesc>
</WaterPoolManager>
)";
    CMemStream source(CBytes().text(document).bytes());
    CIXml input;
    ASSERT_TRUE(input.init(source));
    Pools.serial(input);
    EXPECT_EQ(Pools.getPoolByID(3).getName(), "deep lake");

    CMemStream destination;
    COXml output;
    output.init(destination);
    Pools.serial(output);
    output.flush();
    EXPECT_EQ(std::string(destination.bytes().begin(), destination.bytes().end()), document);
}

TEST_F(Water, ModelScalesThePoolsWavesAndFadesThemAwayFromTheViewer)
{
    CWaterHeightMap &pool = Pools.getPoolByID(0);
    makePool(pool, 16);
    splash(pool, 8, 8);
    pool.advance(1);
    const float wave = heightAt(pool, 8, 6);
    ASSERT_GT(wave, 0.1f);

    auto &model = static_cast<CWaterModel &>(*squareWater(20, {0, 0, 5})->createInstance(Scene));
    EXPECT_FLOAT_EQ(model.computeWaterHeight(8, 6), 5 + 3 * wave);
    // The viewer is 2 above the water, and the wave fades evenly over half the window, 16 / 2 = 8,
    // which leaves 1 - 2 / 8 = 0.75 of it. In the next line the distance is 9, past the 8, and the
    // plain height remains.
    EXPECT_FLOAT_EQ(model.computeAttenuatedWaterHeight(8, 6, {8, 6, 7}), 5 + 3 * wave * 0.75f);
    EXPECT_EQ(model.computeAttenuatedWaterHeight(8, 6, {17, 6, 5}), 5);
}

TEST_F(Water, APoolWhoseCellsHaveNoSizeThatIsANumberGivesThePlainWaterHeight)
{
    // A pool table may store any unit size.
    CWaterHeightMap &pool = Pools.getPoolByID(0);
    makePool(pool, 16);
    splash(pool, 0, 0);
    pool.setUnitSize(std::nanf(""));

    auto &model = static_cast<CWaterModel &>(*squareWater(20, {0, 0, 5})->createInstance(Scene));
    // Dividing by a NaN unit size gives a cell position that is no number, and converting that to
    // an integer is undefined in C++, so it has to be caught before the lookup.
    EXPECT_EQ(pool.sampleHeight({0.5f, 0.5f}), 0);
    EXPECT_EQ(model.computeWaterHeight(0.5f, 0.5f), 5);
    EXPECT_EQ(model.computeAttenuatedWaterHeight(0.5f, 0.5f, {0, 0, 6}), 5);
}

TEST_F(Water, AModelWithoutAShapeReportsItAndHasNoWaves)
{
    auto *model = Scene.createModel<CWaterModel>(WaterModelId);
    model->setPos({0, 0, 5});
    const KVTEST::CExpectedAssertion reported("Shape");
    EXPECT_EQ(model->computeWaterHeight(1, 1), 5);
    EXPECT_EQ(model->computeAttenuatedWaterHeight(1, 1, {0, 0, 6}), 5);
    EXPECT_EQ(model->getWaveHeightFactor(), 0);
    // Asking for the pool would have created it, so this shows that the heights above came without
    // one.
    EXPECT_FALSE(Pools.hasPool(0));
}

TEST_F(Water, WaveMakerIsStoredAndSplashesWhenItsPeriodHasPassed)
{
    const Bytes stored = CBytes().u8(0).f32(1, 3, 2).u32(4).u8(1);
    const CCountedPtr<CWaveMakerShape> shape = new CWaveMakerShape;
    loadFromBytes(*shape, stored);
    EXPECT_EQ(storedBytes(*shape), stored);

    CWaterHeightMap &pool = Pools.getPoolByID(4);
    makePool(pool, 16);
    shape->createInstance(Scene)->setPos({8, 8, 0});
    std::vector<int> splashes;
    Scene.animate(0);
    // From the seventh frame on, frames of 0.75 s advance the maker's clock by the pool's propagation period only.
    for (int frame = 1; frame <= 10; ++frame)
    {
        pool.setPropagationPeriod(0.5f);
        // The frame is rendered between the two halves of a step, so that the maker's disturbance
        // lands where splash would put it.
        pool.advance(0.25f);
        // Frames of 0.375 s pass the period of 1 s at the third and again at the sixth, as 3 *
        // 0.375 = 1.125. After that a frame counts for 0.5 s, so it takes two to reach 1 s: 8 and
        // 10. The 2.25 is 6 * 0.375 and keeps the clock continuous.
        Scene.animate(frame <= 6 ? frame * 0.375 : 2.25 + (frame - 6) * 0.75);
        renderFrames();
        pool.advance(0.25f);
        pool.advance(1);
        if (heightAt(pool, 8, 6) != 0)
            splashes.push_back(frame);
    }
    EXPECT_EQ(splashes, (std::vector{3, 6, 8, 10}));
}

// A maker read with a period or a strength that is not a number disturbs nothing, rather than every height of the pool
// for good; so does a direct disturbance of that strength.
TEST_F(Water, WaveMakerWithoutANumberLeavesThePoolCalm)
{
    constexpr float Endless = std::numeric_limits<float>::infinity();
    CWaterHeightMap &pool = Pools.getPoolByID(4);
    makePool(pool, 16);
    const float makers[][2] = {{std::nanf(""), 2}, {1, std::nanf("")}, {1, Endless}};
    for (const auto &[period, intensity] : makers)
    {
        const CCountedPtr<CWaveMakerShape> shape = new CWaveMakerShape;
        loadFromBytes(*shape, CBytes().u8(0).f32(period, 3, intensity).u32(4).u8(0));
        shape->createInstance(Scene)->setPos({8, 8, 0});
    }
    Scene.animate(0);
    for (int frame = 1; frame < 10; ++frame)
    {
        pool.advance(Step / 2);
        // A direct disturbance of endless strength in each round, besides the makers. A single
        // such height would spread through the smoothing and not read as 0 at the end.
        pool.perturbate(CVec2(4, 4), -Endless, 3);
        Scene.animate(frame * 0.1);
        renderFrames();
    }
    pool.advance(1);
    for (sint32 y = 0; y < 15; ++y)
        for (sint32 x = 0; x < 15; ++x)
            ASSERT_EQ(heightAt(pool, x, y), 0) << x << ' ' << y;
}

TEST(WaterGrid, TrianglesTileThePolygonAndMatchTheCount)
{
    CRandom random;
    const auto draw = [&](float limit) { return limit * float(random.next()) / CRandom::Max; };
    CWaterGrid grid;
    for (int round = 0; round < 400; ++round)
    {
        // Every other one has its corners on the grid, where cells are touched at a point or along a side.
        const auto point = [&]
        {
            const CVec2 any(draw(12) - 6, draw(12) - 6);
            return round % 2 ? any : CVec2(std::round(any.x), std::round(any.y));
        };
        CPolygon2D triangle;
        triangle.Vertices = {point(), point(), point()};
        // Measured before a corner is repeated, since areaOf reads corners in threes and a fourth
        // would send it past the end. The repeated corner adds an edge of no length, which must
        // not change the area covered.
        const double area = areaOf(triangle.Vertices);
        if (round % 5 == 0)
            triangle.Vertices.push_back(triangle.Vertices.back());

        grid.cover(triangle);
        std::vector<CVec2> corners;
        grid.forEachVertex([&](const CVec2 &corner) { corners.push_back(corner); });
        ASSERT_EQ(corners.size(), grid.getVertexCount()) << round;
        ASSERT_NEAR(areaOf(corners), area, 1e-3) << round;
    }
}

TEST_F(Water, VisibleSurfacesShareOneBufferAndCoverWhatIsInView)
{
    // With the camera looking along +y from height 5, the pond and the sea are in view. The third
    // surface lies behind the camera and the fourth at eye level, seen edge-on, which leaves two
    // draws.
    Camera->setPos({100, 0, 5});
    const auto pond = squareWater(3, {100, 20, 0});
    pond->createInstance(Scene);
    squareWater(1000, {0, 0, -5})->createInstance(Scene);
    squareWater(3, {100, -20, 0})->createInstance(Scene);
    squareWater(3, {100, 20, 5})->createInstance(Scene);

    for (const bool programs : {false, true})
    {
        CRecordingDriver driver;
        driver.Caps.VertexPrograms = programs;
        Scene.setDriver(&driver);
        renderFrames();
        ASSERT_EQ(driver.Draws.size(), 2u);
        for (const CRecordingDriver::CDraw &draw : driver.Draws)
        {
            // The sea is seen from 10 m ahead to the far plane, twice as wide as it is distant.
            const bool isPond = draw.State.Model.getPos() == CVector(100, 0, 0);
            // The 36 is the pond's 6 by 6. The sea lies 10 below the eye, and its visible part
            // runs from 10 to 100 with a width of 2d at distance d, so its area is 100^2 - 10^2 =
            // 9900.
            EXPECT_NEAR(areaOf(draw.Positions) / (isPond ? 36 : 9900), 1, 1e-3);
            EXPECT_EQ(draw.UVs.empty(), programs);
            if (programs)
            {
                // The camera's height above each surface: 5 - 0 for the pond and 5 - (-5) for the
                // sea.
                EXPECT_EQ(draw.State.Constants.at(9).z, isPond ? 5 : 10);
            }
        }
    }
    // The drivers of the loop are gone, so the scene needs the fixture's again before the next
    // frame.
    Scene.setDriver(&Driver);

    Camera->setFrustum(8, 30, 0.1f, 100, false);
    renderFrames();
    ASSERT_EQ(Driver.Draws.size(), 2u);
    EXPECT_EQ(Driver.countTriangles(), 4u);
    EXPECT_EQ(Driver.Draws[0].Material.getColor(), CRGBA(0, 0, 255));
}

TEST_F(Water, EachBumpMapScrollsAtItsOwnSpeedOnBothAxes)
{
    Camera->setPos({100.25f, 0.5f, 5});
    const auto pond = squareWater(3, {100, 20, 0});
    pond->setHeightMapSpeed(0, {0.25f, 0.125f});
    pond->setHeightMapSpeed(1, {0.5f, 0.375f});
    pond->createInstance(Scene);
    Scene.animate(0);
    Scene.animate(3);
    ASSERT_EQ(Scene.getCurrentTime(), 3);

    Driver.Caps.VertexPrograms = true;
    renderFrames();
    ASSERT_EQ(Driver.Draws.size(), 1u);
    // The time's share of each speed, plus the camera's share of each unit scale.
    const CVertexProgramWaterVPNoWave::CIndices &indices = CWaterShape::getVertexProgram(false).getIndices();
    const auto &constants = Driver.Draws[0].State.Constants;
    // Each share loses its whole part before the two are added: 0.5 * 3 = 1.5 counts as 0.5, and
    // the camera's 100.25 as 0.25. The sum is not wrapped again, so the first offset is a full 1.
    const struct
    {
        uint32 Index;
        float U, V;
    } offsets[] = {{indices.BumpMap0Offset, 0.75f + 0.25f, 0.375f + 0.5f},
                   {indices.BumpMap1Offset, 0.5f + 0.25f, 0.125f + 0.5f}};
    for (const auto &[index, u, v] : offsets)
    {
        EXPECT_NEAR(constants.at(index).x, u, 1e-5) << index;
        EXPECT_NEAR(constants.at(index).y, v, 1e-5) << index;
    }
}

TEST_F(Water, BlendedReflectionsFollowTheManagerWhileTheirShapeLives)
{
    const CCountedPtr<CTextureBlend> sky = new CTextureBlend;
    sky->setBlendTexture(0, new CTextureBlank);
    sky->setBlendTexture(1, new CTextureBlank);
    CCountedPtr<CWaterShape> shape = squareWater(1, {});
    shape->setEnvMap(1, sky);
    shape->updatePoolRegistration();
    Pools.setBlendFactor(Driver, 0.5f);
    EXPECT_EQ(sky->getBlendFactor(), 128);
    EXPECT_TRUE(sky->isGenerated());
    Pools.releaseBlendTextures();
    EXPECT_FALSE(sky->isGenerated());

    // The last reference to the shape goes while the test still holds the sky, so the factor 1 set
    // next must no longer reach the texture, and 128 stays.
    shape.release();
    Pools.setBlendFactor(Driver, 1);
    EXPECT_EQ(sky->getBlendFactor(), 128);
}

TEST_F(Water, DamagedOutlinesAreDrawnWithinTheScreensGrid)
{
    constexpr float Endless = std::numeric_limits<float>::infinity();
    // In turn a point, a line, a crossed and a notched outline, corners that are no number or
    // endless, and finite ones so far out that arithmetic on them loses precision or, as with 3e38
    // + 3e38, overflows.
    const std::vector<CVec2> outlines[] = {{{0, 0}},
                                           {{-3, 0}, {3, 0}},
                                           {{-9, -9}, {9, 9}, {9, -9}, {-9, 9}},
                                           {{-9, -9}, {0, 8}, {9, -9}, {9, 9}, {-9, 9}},
                                           {{-3, -3}, {3, -3}, {std::nanf(""), 3}},
                                           {{-3, -3}, {Endless, -3}, {3, Endless}},
                                           {{-1e10f, -1e10f}, {1e10f, -1e10f}, {1e10f, 1e10f}, {-1e10f, 1e10f}},
                                           {{-1e11f, -1e11f}, {1e11f, -1e11f}, {1e11f, 1e11f}, {-1e11f, 1e11f}},
                                           {{-3e38f, -3}, {3e38f, -3}, {3, 3e38f}}};
    Camera->setPos({0, 0, 5});
    CRandom random;
    const auto angle = [&](float limit) { return limit * (2 * float(random.next()) / CRandom::Max - 1); };
    for (const std::vector<CVec2> &outline : outlines)
    {
        CPolygon2D polygon;
        polygon.Vertices = outline;
        const auto shape = squareWater(1, {0, 20, 0});
        shape->setShape(polygon);
        CTransformShape *model = shape->createInstance(Scene);
        for (int view = 0; view < 40; ++view)
        {
            const CQuat heading(CVector::K, angle(3));
            Camera->setRotQuat(heading * CQuat(CVector::I, angle(1.5f)));
            Driver.Draws.clear();
            renderFrames();
            // What is drawn is left open. The bound shows that the grid is limited by the screen
            // and not by the outline, which may be 2e11 wide.
            ASSERT_LT(Driver.countTriangles(), 3000u) << "outline " << &outline - outlines;
        }
        Scene.deleteModel(model);
    }
}
