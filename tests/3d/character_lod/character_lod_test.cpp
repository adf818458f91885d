/*
 * Checks the character LOD runtime and the two bakers that feed it, comparing stored bytes, baked
 * positions, texel tables and draw batches with values worked out by hand. Byte records made by
 * the helpers go through the stream readers, both intact and damaged. The manager tests share a
 * fixture that keeps one square shape in bank 1, hands out instances and draws them into a
 * recording driver whose batches are then inspected. The baker tests set a shape or LOD first,
 * then bake an animation or a mesh and read back packed keys or a table of 32 by 32 texels.
 */
#include "support/3d/progressive_meshes.h"
#include "support/3d/recording_driver.h"
#include "support/3d/skeletons.h"
#include "support/3d/tracks.h"
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "support/records.h"
#include "wyx/3d/bake/lod_character_builder.h"
#include "wyx/3d/bake/lod_texture_builder.h"
#include "wyx/3d/character_lod/lod_character_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <numbers>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

using CTexel = CLodCharacterTexInfo::CTexel;
using CPixelInfo = CLodCharacterShapeBuild::CPixelInfo;

// Unpacks one vertex of animation 0. getAnimKey picks the key for the time and fills in the step
// of each axis, so the call has to come before the multiplication. The vertex index is not
// checked.
CVector positionAt(const CLodCharacterShape &shape, double time, uint32 vertex, bool wrap = false)
{
    CVector step;
    const CLodCharacterShape::CPackedPos packed = shape.getAnimKey(0, time, wrap, step)[vertex];
    return {packed.x * step.x, packed.y * step.y, packed.z * step.z};
}

/// One vertex and one triangle. The fields that a test damages are arguments.
struct CShapeRecord
{
    uint8 Version = 1;
    // Each default is valid for a record with one bone, one vertex, one key and one animation, so
    // a test that sets a single field to one past its end damages nothing else.
    uint32 Influenced = 0, Bone = 0, Corner = 0, NumKeys = 1, Anim = 0;

    Bytes inBank(uint32 mappedShape = 0) const
    {
        CBytes record;
        record.u8(0).u32(1).text("WYX_CLODSHAP").u8(Version).str("dot").u32(1, 1);
        record.u32(1).u8(0).str("hip").u32(1, Influenced).f32(1).u32(1).str("hip").u32(Bone).u32(3, 0, 0, Corner);
        // The steps belong to the position (1, -1, 0). An axis step is its largest extent over
        // 32767, and the z axis, whose extent is zero, gets 0.01 / 32767 so that its step stays
        // above zero.
        record.u32(1).u8(0).str("idle").u32(NumKeys).f32(2, 0.5, 1, 1 / 32767.f, 0.01f * (1 / 32767.f));
        record.u32(1).u16(32767, -32767, 0).u32(1).str("idle").u32(Anim);
        // Version 0 records end before the UVs and normals, so the reader has to supply both.
        if (Version >= 1)
            record.u32(1).f32(0.25, 0.5).u32(1).f32(0, 1, 0);
        return record.u32(1).str("dot").u32(mappedShape);
    }
};

// For version 0 this is a whole record. For version 1 the caller has to append UVs, normals,
// texture width and height, and the texels, in that order.
CBytes buildRecord(uint8 version)
{
    CBytes record;
    record.text("WYX_CLODBULD").u8(version).u32(1).f32(1, 2, 3).u32(1, 0).f32(1).fill(24);
    return record.u32(1).str("hip").u32(3, 0, 0, 0);
}

/// A LOD whose texels show the given points, and nothing after them. Its diagonal is 10 long.
CLodCharacterShapeBuild lodShowing(const std::vector<CPixelInfo> &texels)
{
    CBytes record;
    // The two vertices (0, 0, 0) and (10, 0, 0) give the diagonal. The five zeros are empty counts
    // for skin weights, bone names, triangles, UVs and normals; then come the width, the height
    // and the texel count, which has to be their product.
    record.text("WYX_CLODBULD").u8(1).u32(2).f32(0, 0, 0, 10, 0, 0).u32(0, 0, 0, 0, 0, 32, 32, 1024);
    for (size_t index = 0; index < 1024; ++index)
        record.append(storedBytes(index < texels.size() ? texels[index] : CLodCharacterShapeBuild::EmptyPixel));
    return readStored<CLodCharacterShapeBuild>(record);
}

// Fixture with a compiled manager. Members are destroyed in reverse order, so the instances go
// before the manager they were initialised with, and the manager before the driver.
class LodManager : public testing::Test
{
protected:
    LodManager()
    {
        // Bank 0 stays empty so that the square lands in bank 1. Its id is then 0x10000, which
        // shows the bank in the upper sixteen bits, and tests can delete bank 1 by number.
        Manager.createShapeBank();
        CLodCharacterShapeBank &bank = *Manager.getShapeBank(Manager.createShapeBank());
        CLodCharacterShape &shape = *bank.getShape(bank.addShape());
        shape.buildMesh("square", describeLodSquare());
        shape.addAnim({"still", 1, 1, describeLodSquare().Vertices});
        // Names resolve to ids through what compile builds, so it has to follow the last shape and
        // precede addCharacter.
        Manager.compile();
        Manager.setLightingMatrix(CMatrix::Identity);
    }

    // The returned reference stays valid while more characters are added, because a list does not
    // move its elements. It ends when that element is popped.
    CLodCharacterInstance &addCharacter()
    {
        CLodCharacterInstance &instance = Characters.emplace_back();
        instance.ShapeId = Manager.getShapeIdByName("square");
        Manager.initInstance(instance);
        return instance;
    }

    // Renders one character in a batch of its own and returns the newest recorded draw. If nothing
    // was drawn this time, that is an earlier batch, so a test in doubt has to compare the number
    // of draws.
    const CRecordingDriver::CDraw &draw(const CLodCharacterInstance &instance)
    {
        Manager.beginRender(&Driver, {});
        Manager.addRenderCharacterKey(instance, {}, {10, 20, 30}, {255, 0, 0}, CVector::J);
        Manager.endRender();
        return Driver.Draws.back();
    }

    CRecordingDriver Driver;
    CLodCharacterManager Manager;
    std::list<CLodCharacterInstance> Characters;
};

} // namespace

TEST(LodShape, ABankIsStoredFieldByField)
{
    CLodCharacterShapeBuild build;
    // Every field after the version 0 part holds one element, and the texture is 1 by 1, so a
    // field that is skipped or swapped changes the bytes.
    const Bytes buildBytes =
        buildRecord(1).u32(1).f32(0.25, 0.5).u32(1).f32(0, 1, 0).u32(1, 1, 1).f32(1, 2, 3, 4, 5, 6);
    loadFromBytes(build, buildBytes);
    EXPECT_EQ(storedBytes(build), buildBytes);
    expectEveryCutThrows<CLodCharacterShapeBuild>(buildBytes);

    CLodCharacterShapeBank bank;
    CLodCharacterShape &shape = *bank.getShape(bank.addShape());
    shape.buildMesh("dot", build);
    EXPECT_TRUE(shape.addAnim({"idle", 1, 2, {{32767, -1, 0}}}));
    // A second animation of the same name is refused, and the comparison below shows that the
    // first one is kept.
    EXPECT_FALSE(shape.addAnim({"idle", 1, 2, {{}}}));
    EXPECT_FALSE(bank.compile());
    // The key (32767, -1, 0) packs to (32767, -32767, 0): x has step 1 and y has step 1 / 32767,
    // so each axis uses its full range whatever the others need.
    EXPECT_EQ(storedBytes(bank), CShapeRecord().inBank());
    expectEveryCutThrows<CLodCharacterShapeBank>(CShapeRecord().inBank());
}

TEST(LodShape, FirstVersionsGetDefaultsAndBadIndicesThrow)
{
    const auto build = readStored<CLodCharacterShapeBuild>(buildRecord(0));
    EXPECT_EQ(build.Normals, std::vector{CVector::K});
    EXPECT_EQ(build.getTextureInfoPtr()[1023], CLodCharacterShapeBuild::EmptyPixel);
    const auto bank = readStored<CLodCharacterShapeBank>(CShapeRecord{0}.inBank());
    EXPECT_EQ(bank.getShape(bank.getShapeIdByName("dot"))->getNormals(), std::vector{CVector::K});

    // Each record has one index or count that is one too large: a vertex's bone, a root bone, a
    // triangle corner, the number of keys, an animation in the name map and a shape in the bank's
    // name map.
    for (const Bytes &damaged :
         {CShapeRecord{.Influenced = 1}.inBank(), CShapeRecord{.Bone = 1}.inBank(), CShapeRecord{.Corner = 1}.inBank(),
          CShapeRecord{.NumKeys = 2}.inBank(), CShapeRecord{.Anim = 1}.inBank(), CShapeRecord().inBank(1)})
        EXPECT_THROW(readStored<CLodCharacterShapeBank>(damaged), EInvalidDataStream);
    // The size promises 1024 texels and the count gives none. The next record errs the other way,
    // with two texels for a 1 by 1 texture.
    EXPECT_THROW(readStored<CLodCharacterShapeBuild>(buildRecord(1).u32(0, 0, 32, 32, 0)), EInvalidDataStream);
    const Bytes twoTexelsForOne = buildRecord(1).u32(0, 0, 1, 1, 2).f32(1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6);
    EXPECT_THROW(readStored<CLodCharacterShapeBuild>(twoTexelsForOne), EInvalidDataStream);
}

TEST(LodShape, OldShapesOfABankClaimTheirDefaultsFromOneAllowance)
{
    // 18 kB of shapes that each ask for 18000 vertices, whose UVs and normals would take 144 MB.
    const uint32 shapes = 400;
    CBytes bank;
    bank.u8(0).u32(shapes);
    // One record is 45 bytes, yet its defaults would take 18000 * (8 + 12) bytes, or 360 kB. The
    // excess shows in the sum over 400 shapes, which is why the allowance has to be shared by the
    // bank and not renewed for each shape.
    for (uint32 index = 0; index < shapes; ++index)
        bank.text("WYX_CLODSHAP").u8(0).str("").u32(18000, 0, 0, 0, 0, 0, 0);
    EXPECT_THROW(readStored<CLodCharacterShapeBank>(bank.u32(0)), EStreamOverflow);
}

TEST(LodShape, KeysRoundDownAndEachCoversItsShareOfTheTime)
{
    CLodCharacterShape shape;
    shape.buildMesh("dot", readStored<CLodCharacterShapeBuild>(buildRecord(0)));
    // The value 100 sets the x step to about 0.003. The last key, -0.0001, is less than a step
    // below zero: rounding down takes it to -1 step, whereas cutting towards zero would give 0 and
    // fail the lower bound.
    const std::vector<CVector> keys{{-0.3f, 0, 0}, {0.7f, 0, 0}, {100, 0, 0}, {-1e-4f, 0, 0}};
    shape.addAnim({"walk", 4, 2, keys});

    // Four keys over 2 seconds cover 0.5 seconds each. Without wrapping, times at or past the end
    // stay on key 3. With wrapping, 3 becomes 1 and falls on key 2, while the negative time gives
    // key 0 and not the key at 1.4.
    const struct
    {
        double Time;
        bool Wrap;
        size_t Key;
    } cases[] = {{0.49, false, 0}, {0.5, false, 1}, {2, false, 3}, {9, false, 3}, {3, true, 2}, {-0.6, true, 0}};
    for (const auto &[time, wrap, key] : cases)
    {
        const float lost = keys[key].x - positionAt(shape, time, 0, wrap).x;
        EXPECT_TRUE(lost > -1e-5f && lost < 100.1f / 32767) << time << ": " << lost;
    }
}

TEST(LodTexelTable, IsLinearOverAFlatSquareAndSpillsOneTexel)
{
    CLodCharacterShapeBuild build = describeLodSquare(32);
    // The offsets are those of a square grid of samples in each texel. One sample sits at 0.5;
    // four make a 2 by 2 grid whose first sample is at 0.25; ten round down to 3 by 3, whose
    // middle sample is again at 0.5.
    for (const auto &[samples, offset] : {std::pair{1u, 0.5f}, {4u, 0.25f}, {10u, 0.5f}})
    {
        build.compile({}, samples);
        for (uint32 y = 0; y < 32; ++y)
            for (uint32 x = 0; x < 32; ++x)
            {
                const CPixelInfo &texel = build.getTextureInfoPtr()[y * 32 + x];
                // The square is 32 units wide and has 32 texels a side, so one texel is one unit
                // and the expected position follows directly from x and y.
                ASSERT_LT((texel.Pos - CVector(x + offset, 0, y + offset)).norm(), 1e-3f) << samples;
                ASSERT_LT((texel.Normal + CVector::J).norm(), 1e-5f);
            }
    }

    // Halving u at the right-hand corners makes the square cover columns 0 to 15. Column 16 is
    // then filled by the spill past the edge, and column 18 is beyond its reach.
    build.UVs[1].u = build.UVs[2].u = 0.5f;
    build.compile({}, 1);
    EXPECT_NE(build.getTextureInfoPtr()[5 * 32 + 16], CLodCharacterShapeBuild::EmptyPixel);
    EXPECT_EQ(build.getTextureInfoPtr()[5 * 32 + 18], CLodCharacterShapeBuild::EmptyPixel);
    // The flags pick the triangles to bake. Texel (0, 30) lies by corner 3, which belongs to the
    // second triangle, so it stays empty when that one is left out.
    build.compile({true, false}, 1);
    EXPECT_EQ(build.getTextureInfoPtr()[30 * 32], CLodCharacterShapeBuild::EmptyPixel);
}

TEST_F(LodManager, ABatchHoldsPlacedAndLitCharactersUntilItIsFull)
{
    const CLodCharacterInstance &character = addCharacter();
    EXPECT_EQ(character.ShapeId, 0x10000u);
    CMatrix turned;
    turned.setPos({100, 0, 0});
    turned.rotateZ(std::numbers::pi_v<float> / 3);

    // Eight vertices are room for exactly two squares.
    Manager.setMaxVertex(8);
    Manager.beginRender(&Driver, {90, 0, 0});
    const auto add = [&](const CLodCharacterInstance &instance, const CMatrix &place) {
        return Manager.addRenderCharacterKey(instance, place, {0, 200, 30}, {255, 200, 0}, CVector::J);
    };
    // The last instance has no shape. It needs no vertices, so it is accepted even though the
    // batch is already full, whereas the square added after it is refused.
    EXPECT_TRUE(add(character, {}) && add(character, turned) && add(CLodCharacterInstance(), {}));
    EXPECT_FALSE(add(character, {}));
    Manager.endRender();

    ASSERT_EQ(Driver.Draws.size(), 1u);
    const CRecordingDriver::CDraw &batch = Driver.Draws[0];
    EXPECT_EQ(batch.Indexes, (std::vector<uint32>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // Positions are recorded for each index and colours for each vertex: entry 8 is index 6,
    // corner 2 of the second square. Its point (2, 0, 2) turned by 60 degrees is (1, sqrt(3), 2),
    // then moved by 100 along x. The model matrix brings the stored position back to world space.
    EXPECT_LT((batch.State.Model.mulPoint(batch.Positions[8]) - CVector(101, std::sqrt(3.f), 2)).norm(), 1e-3f);
    // The first square faces the light, so red gets nearly all of 255 and green saturates at 200 +
    // 200. The second is turned by 60 degrees, whose cosine of 0.5 halves the red to 126; its
    // green, 200 + 100, still saturates.
    EXPECT_EQ(batch.Colors[0], CRGBA(254, 255, 30, 255));
    EXPECT_EQ(batch.Colors[6], CRGBA(126, 255, 30, 255));
    // The atlas has 16 by 16 cells and the first character gets the last one. UVs 0 to 1 of the
    // square therefore map to 15/16 to 1.
    EXPECT_EQ(batch.UVs[0], CUV(15 / 16.f, 15 / 16.f));
    EXPECT_EQ(batch.UVs[2], CUV(1, 1));
}

TEST_F(LodManager, ColoursSurviveADriverThatWantsBlueFirst)
{
    Driver.Caps.ColorFormat = CVertexBuffer::BGRA;
    Manager.setVertexStreamNumVBHard(1);
    const CLodCharacterInstance &character = addCharacter();
    // The second frame goes through the same stream setup again, so the channel swap has to hold
    // for each frame. Red is 10 plus the full light, clamped to 255.
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ(draw(character).Colors[0], CRGBA(255, 20, 30, 255)) << frame;
}

TEST_F(LodManager, EachTexelKeepsTheBestOfferAndLateCharactersStayWhite)
{
    const CLodCharacterInstance &character = addCharacter();
    CBitmap stripes;
    // The left half is green and the right half blue, so U = 0 reads green and U = 255 reads blue.
    // The odd size means that build has to rescale the picture.
    stripes.resize(300, 3, CBitmap::RGBA);
    for (size_t texel = 0; texel < 900; ++texel)
        stripes.getColors()[texel] = texel % 300 < 150 ? CRGBA(0, 255, 0) : CRGBA(0, 0, 255);

    // The order matters: start the computation, fill the temporary bitmaps, offer the tables, then
    // end it with the number of bitmaps used. The atlas is read after that.
    ASSERT_TRUE(Manager.startTextureCompute(character));
    Manager.getTmpBitmap(0).setSingleColor({255, 0, 0});
    Manager.getTmpBitmap(1).build(stripes);
    // Entries are bitmap, U, V and quality, where a lower quality value is better. Against the
    // first table's 20, the offer of 10 wins with blue, the equal 20 loses to the earlier red, and
    // 0 wins with green.
    for (std::vector<CTexel> table : {std::vector<CTexel>{{0, 0, 0, 20}, {0, 0, 0, 20}, {0, 0, 0, 20}},
                                      {{1, 255, 255, 10}, {1, 0, 0, 20}, {1, 0, 255, 0}}})
    {
        table.resize(1024);
        Manager.addTextureCompute(character, {table});
    }
    Manager.endTextureCompute(character, 2);

    const auto atlas = draw(character).Material.getTexture(0)->getColors();
    // The first character's cell starts at row 480, column 480 of an atlas that is 512 texels
    // wide. The fourth texel had no offer and is white.
    const auto cell = atlas.subspan(480 * 512 + 480, 4);
    EXPECT_EQ(std::vector(cell.begin(), cell.end()),
              (std::vector<CRGBA>{{0, 0, 255}, {255, 0, 0}, {0, 255, 0}, CRGBA::White}));

    // The 257th character finds all 256 cells taken. It cannot get a texture, and its UVs all
    // point at texel 0, which has to stay white for it to show its plain lighting.
    while (Characters.size() < 257)
        addCharacter();
    EXPECT_FALSE(Manager.startTextureCompute(Characters.back()));
    EXPECT_EQ(draw(Characters.back()).UVs[2], CUV(0, 0));
    EXPECT_EQ(atlas[0], CRGBA::White);
    // Destroying the first character gives its cell back, and the next one added can use it. The
    // reference to that first character must not be used from here on.
    Characters.pop_front();
    EXPECT_TRUE(Manager.startTextureCompute(addCharacter()));
}

TEST_F(LodManager, ARayMeetsThePresentKeyWhileItsBankIsLoaded)
{
    const CLodCharacterInstance &character = addCharacter();
    // Maps x to x, y to -z and z to y, then moves. The point (1.5, 0, 1) inside the square ends at
    // (0, 0, 7), so the ray along the z axis goes through it: distance 0 from the axis, depth 7.
    CMatrix toRaySpace;
    toRaySpace.setRot(CVector::I, -CVector::K, CVector::J);
    toRaySpace.setPos({-1.5f, -1, 7});
    float dist2D = -1;
    float distZ = -1;
    ASSERT_TRUE(Manager.fastIntersect(character, toRaySpace, dist2D, distZ, true));
    EXPECT_EQ(dist2D, 0);
    EXPECT_NEAR(distZ, 7, 1e-4);

    Manager.deleteShapeBank(1);
    EXPECT_FALSE(Manager.fastIntersect(character, toRaySpace, dist2D, distZ, true));
    // The number of the deleted bank is handed out again.
    EXPECT_EQ(Manager.createShapeBank(), 1u);
}

TEST(LodCharacterBuilder, ATurningBoneBakesToItsArc)
{
    constexpr float quarterTurn = std::numbers::pi_v<float> / 2;
    auto animation =
        animationOf("bone1.rotquat",
                    keyedTrack<CTrackKeyFramerLinearQuat>({{0, {CQuat()}}, {1, {CQuat(CVector::I, quarterTurn)}}}));
    // The root moves by 50, yet no expected position contains it: this track has no effect on the
    // baked vertices.
    animation->addTrack("pos", std::make_unique<CTrackDefaultVector>(CVector(50, 0, 0)));
    animation->addTrack("bone0.pos", std::make_unique<CTrackDefaultVector>(CVector(0, 0, 1)));
    CLodCharacterShapeBuild build = describeLodSquare();
    // This name is not in the skeleton. Its vertex is expected to follow bone0, and the warning
    // has to appear once, not once for each key.
    build.BoneNames[0] = "tail";
    // A vertex without any weight stays where the build put it, here at (2, 0, 0).
    build.SkinWeights[1].Weights[0] = 0;
    build.SkinWeights[2] = {{0, 1}, {0.5f, 0.5f}};

    const CLogCapture log;
    CLodCharacterBuilder builder;
    builder.setShape("square", *makeSkeletonShape().release(), build);
    builder.addAnim("bow", std::move(animation), 20);
    EXPECT_EQ(log.count("Not found a bone in the skeleton Shape: tail"), 1);

    for (int key = 0; key < 20; ++key)
    {
        const float angle = quarterTurn * float(key) / 20;
        // The unit vector along z turned about x by the key's angle. Bone1's pivot is at height 2
        // after bone0 has risen by 1, so corner 3 lies at the pivot plus this vector, and corner 2
        // averages that motion with bone0's.
        const CVector reach(0, -std::sin(angle), std::cos(angle));
        const std::array<CVector, 4> expected{
            {{0, 0, 1}, {2, 0, 0}, CVector(2, 0, 2.5f) + reach / 2, CVector(0, 0, 2) + reach}};
        // Reading at key + 0.5 hits the middle of the key's share of time, so rounding cannot
        // select a neighbour.
        for (uint32 vertex = 0; vertex < 4; ++vertex)
            EXPECT_LT((positionAt(builder.getLodShape(), (key + 0.5) / 20, vertex) - expected[vertex]).norm(), 2e-4f)
                << key << ", " << vertex;
    }
}

TEST(LodCharacterBuilder, BakesOnlyIntoAShapeThatFitsItsBuild)
{
    const auto slide = [] {
        return animationOf("bone0.pos", keyedTrack<CTrackKeyFramerLinearVector>({{0, {{0, 0, 0}}}, {1, {{1, 0, 0}}}}));
    };
    const CCountedPtr<CSkeletonShape> skeleton = makeSkeletonShape().release();
    CLodCharacterBuilder builder;
    // There is no shape to bake into yet.
    EXPECT_THROW(builder.addAnim("early", slide(), 20), Exception);

    const CLodCharacterShapeBuild build = describeLodSquare();
    builder.setShape("square", *skeleton, build);
    CLodCharacterShapeBuild torn = build;
    torn.SkinWeights.pop_back();
    // One skin weight fewer than there are vertices is refused. The checks after it show that the
    // earlier shape stays in use and that the next animation goes into it as number 0.
    EXPECT_THROW(builder.setShape("torn", *skeleton, torn), Exception);
    builder.addAnim("bow", slide(), 20);
    EXPECT_EQ(builder.getLodShape().getName(), "square");
    EXPECT_EQ(builder.getLodShape().getAnimIdByName("bow"), 0);
}

TEST(LodCharacterBuilder, AnHourLongAnimationIsSampledOnTime)
{
    constexpr float length = 3600;
    const CCountedPtr<CSkeletonShape> skeleton = makeSkeletonShape().release();
    const CLodCharacterShapeBuild build = describeLodSquare();
    CLodCharacterBuilder builder;
    builder.setShape("square", *skeleton, build);
    // One hour at 20 keys a second is 72000 keys, and x grows by one unit a second, so key 60000
    // should lie at 3000. Sample times that gather rounding error from key to key would drift away
    // from this.
    builder.addAnim("walk",
                    animationOf("bone0.pos", keyedTrack<CTrackKeyFramerLinearVector>(
                                                 {{0, {{0, 0, 0}}}, {length, {{length, 0, 0}}}})),
                    20);
    const CVector start = positionAt(builder.getLodShape(), 0, 0);
    for (const int key : {20'000, 60'000, 71'998})
    {
        const float moved = positionAt(builder.getLodShape(), (key + 0.5) / 20, 0).x - start.x;
        // The step over 3600 units is about 0.11. The tolerance leaves room for that rounding in
        // both positions that are compared.
        EXPECT_NEAR(moved, key / 20.f, 0.2f) << key;
    }
}

TEST(LodCharacterBuilder, AVertexAtInfinityLeavesTheOthersInPlace)
{
    const CCountedPtr<CSkeletonShape> skeleton = makeSkeletonShape().release();
    CLodCharacterShapeBuild build = describeLodSquare();
    // With zero weight the vertex keeps its infinite place. If it counted towards the packing
    // step, that step would be infinite and the finite corners could not be recovered.
    build.Vertices[3] = {std::numeric_limits<float>::infinity(), 0, 0};
    build.SkinWeights[3].Weights[0] = 0;
    CLodCharacterBuilder builder;
    builder.setShape("square", *skeleton, build);
    builder.addAnim("still", animationOf("bone0.pos", std::make_unique<CTrackDefaultVector>(CVector::Null)), 20);
    EXPECT_LT((positionAt(builder.getLodShape(), 0, 1) - CVector(2, 0, 0)).norm(), 1e-3f);
    EXPECT_LT((positionAt(builder.getLodShape(), 0, 2) - CVector(2, 0, 2)).norm(), 1e-3f);
}

TEST(LodTextureBuilder, ATexelTakesTheNearestSampleWeighedByItsNormal)
{
    // The grid is 0.5 by 0.25, and its second cell uses the other material. Four steps to an edge
    // put the samples 0.0625 apart.
    CMeshBuildData grid = describeGrid(2, 1, 0.25f);
    grid.Faces[2].MaterialId = grid.Faces[3].MaterialId = 1;
    const auto mesh = makeMesh(grid, {makeMaterial(), makeMaterial()});
    const CVector up = CVector::K;
    CLodTextureBuilder builder;
    // The third point is nearest to the sample at 0.3125, so U is 0.3125 / 0.5 * 256 = 160, and
    // the gap of 0.0075 gives quality 1. The fourth is 0.25 away: 0.25 / 1.5 * 255 is 42. The
    // fifth is equally far but faces the other way, which triples the distance to 0.75 and gives
    // 127. The corner's U and V of 256 wrap to 0.
    builder.setLod(lodShowing({{{0.25f, 0, 0}, up},
                               {{0.5f, 0.25f, 0}, up},
                               {{0.32f, 0, 0}, up},
                               {{0.1875f, 0.0625f, 0.25f}, up},
                               {{0, 0, 0.25f}, -up},
                               {{0, 0, 9}, up}}));

    CLodCharacterTexInfo info;
    ASSERT_TRUE(builder.computeTexture(*mesh, info));
    // An edge has four steps, and a weighted distance of 1.5 is the worst quality.
    std::vector<CTexel> expected{{0, 128, 0, 0},  {1, 0, 0, 0},   {1, 160, 0, 1},
                                 {0, 96, 64, 42}, {0, 0, 0, 127}, {0, 0, 0, 255}};
    expected.resize(1024);
    EXPECT_EQ(info.Texture, expected);
}

TEST(LodTextureBuilder, ReadsPositionsOfTwoFloatsAndRefusesVerticesWithoutOne)
{
    // The grid lies at z = 0, so that positions without their z give the texture of the same positions in full.
    const auto flat = makeMesh(describeGrid(2, 1, 0.25f), {makeMaterial()});
    const auto reformat =
        [](CMesh &mesh, std::initializer_list<std::pair<CVertexBuffer::TValue, CVertexBuffer::TType>> values)
    {
        CVertexBuffer &vertices = mesh.getVertexBuffer();
        const uint32 count = vertices.getNumVertices();
        // The positions are copied out first because changing the format discards the old layout.
        // The read access ends with its block, before the buffer is rebuilt.
        std::vector<CVector> positions;
        {
            const CVertexBufferRead read(vertices);
            for (uint32 index = 0; index < count; ++index)
                positions.push_back(*read.getVertexCoordPointer(index));
        }
        vertices.clearValueEx();
        for (const auto &[value, type] : values)
            vertices.addValueEx(value, type);
        vertices.initEx();
        vertices.setNumVertices(count);
        const CVertexBufferReadWrite write(vertices);
        // Without a position in the format the pointer is null and nothing is written. With two
        // floats, the copy stops after x and y.
        for (uint32 index = 0; index < count; ++index)
            if (float *stored = write.getValuePointer<float>(CVertexBuffer::Position, index))
                std::memcpy(stored, &positions[index],
                            vertices.getValueType(CVertexBuffer::Position) == CVertexBuffer::Float2 ? 2 * sizeof(float)
                                                                                                    : sizeof(CVector));
    };
    CLodTextureBuilder builder;
    builder.setLod(lodShowing({{{0.25f, 0, 0}, CVector::K}, {{0.5f, 0.25f, 0}, CVector::K}}));
    // The reference mesh is cut down to positions as well, so the two tables can differ through
    // the position type alone.
    reformat(*flat, {{CVertexBuffer::Position, CVertexBuffer::Float3}});
    CLodCharacterTexInfo expected;
    ASSERT_TRUE(builder.computeTexture(*flat, expected));

    const auto twoFloats = makeMesh(describeGrid(2, 1, 0.25f), {makeMaterial()});
    reformat(*twoFloats, {{CVertexBuffer::Position, CVertexBuffer::Float2}});
    CLodCharacterTexInfo info;
    ASSERT_TRUE(builder.computeTexture(*twoFloats, info));
    EXPECT_EQ(info.Texture, expected.Texture);

    const auto unplaced = makeMesh(describeGrid(2, 1, 0.25f), {makeMaterial()});
    reformat(*unplaced, {{CVertexBuffer::Normal, CVertexBuffer::Float3}});
    EXPECT_THROW(builder.computeTexture(*unplaced, info), KVMISC::Exception);
}

TEST(LodTextureBuilder, ProgressiveMeshesAreSampledAtTheirFinestLevel)
{
    // Points of the limb's surface, at angles that are whole eighths of a turn.
    std::vector<CPixelInfo> texels;
    // Side 0 is left out because it lies on the seam, where U could be either 0 or 256.
    for (uint32 side = 1; side < 8; ++side)
        for (const float z : {0.5f, 1.25f, 2.25f})
        {
            const float angle = std::numbers::pi_v<float> * float(side) / 4;
            const CVector normal(std::cos(angle), std::sin(angle), 0);
            texels.push_back({normal * 0.25f + CVector::K * z, normal});
        }
    CLodTextureBuilder builder;
    builder.setLod(lodShowing(texels));

    // With one level there is no geomorph, whose coarser end would stand in for some of the vertices.
    for (const uint32 levels : {1u, 11u})
    {
        std::array<CLodCharacterTexInfo, 2> infos;
        const CMRMSettings settings{.NumLods = levels, .Divisor = 4};
        ASSERT_TRUE(builder.computeTexture(*makeProgressiveMesh(describeLimb(), settings), infos[0]));
        ASSERT_TRUE(builder.computeTexture(*makeProgressiveMesh<CMeshMRMSkinned>(describeLimb(), settings), infos[1]));
        for (const CLodCharacterTexInfo &info : infos)
            for (size_t index = 0; index < texels.size(); ++index)
            {
                // Each side has three texels, so index / 3 + 1 is the side, and an eighth of a
                // turn is 32 in U. A single level has to match within 1 and with quality 0; eleven
                // levels are allowed the shift that the geomorph brings.
                const int slack = levels == 1 ? 1 : 16;
                EXPECT_NEAR(info.Texture[index].U, 32 * (index / 3 + 1), slack) << levels;
                EXPECT_NEAR(info.Texture[index].V, texels[index].Pos.z * 256 / 3, slack) << levels;
                EXPECT_LT(info.Texture[index].Quality, slack);
            }
    }
}

TEST(LodTextureBuilder, AVertexOffTheFiniteSpaceLeavesTheQualityScale)
{
    const auto mesh = makeMesh(describeGrid(2, 1, 0.25f));
    for (const float off : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        CLodCharacterShapeBuild lod = lodShowing({{{0.25f, 0, 0}, CVector::K}, {{0, 0, 9}, CVector::K}});
        // A diagonal measured with this vertex would not be finite. The quality scale must not
        // suffer from it: the texel on the mesh still gets 0 and the one 9 units away 255.
        lod.Vertices.push_back({off, 0, 0});
        CLodTextureBuilder builder;
        builder.setLod(lod);
        CLodCharacterTexInfo info;
        ASSERT_TRUE(builder.computeTexture(*mesh, info));
        EXPECT_EQ(info.Texture[0].Quality, 0) << off;
        EXPECT_EQ(info.Texture[1].Quality, 255) << off;
    }
}

TEST(LodTextureBuilder, RefusesWhatGivesNoTable)
{
    CLodTextureBuilder builder;
    CLodCharacterTexInfo info;
    EXPECT_THROW(builder.setLod({}), Exception);
    builder.setLod(describeLodSquare());
    EXPECT_FALSE(builder.computeTexture(*makeMesh(describeBox()), info));

    builder.setLod(lodShowing({{}}));
    EXPECT_FALSE(builder.computeTexture(*makeMesh(describeGrid(0, 0)), info));
    // Neither refusal above has put anything into the table.
    EXPECT_TRUE(info.Texture.empty());
}

TEST(LodTextureBuilder, AVastMeshIsSampledMoreSparselyAndStillBaked)
{
    // Five centimetres apart, this square would take 80 billion samples.
    CLodTextureBuilder builder;
    builder.setLod(lodShowing({{{2500, 7500, 0}, CVector::K}, {{9000, 1000, 3}, CVector::K}}));
    CLodCharacterTexInfo info;
    ASSERT_TRUE(builder.computeTexture(*makeMesh(describeGrid(1, 1, 1e4f)), info));
    // U and V are the position over 10000, times 256: 2500 gives 64 and 7500 gives 192. The second
    // texel hovers 3 units above the square and still lands at 230 and 26.
    EXPECT_NEAR(info.Texture[0].U, 64, 1);
    EXPECT_NEAR(info.Texture[0].V, 192, 1);
    EXPECT_NEAR(info.Texture[1].U, 230, 1);
    EXPECT_NEAR(info.Texture[1].V, 26, 1);
}

TEST_F(LodManager, OnlyItsOwnerReleasesAnInstanceAndAFreeOneIsLeftAlone)
{
    CLodCharacterInstance free;
    // An instance that was not initialised has no owner, and releasing it does nothing.
    Manager.releaseInstance(free);

    CLodCharacterInstance &character = addCharacter();
    CLodCharacterManager stranger;
    {
        // Has to exist before the call that asserts, and the text has to match the failed
        // condition.
        const KVTEST::CExpectedAssertion expected("this==instance._Owner");
        stranger.releaseInstance(character);
    }
}

TEST(LodManagerIds, AShapeBeyondSixteenBitsGetsNoIdThatNamesAnother)
{
    CLodCharacterManager manager;
    CLodCharacterShapeBank &crowded = *manager.getShapeBank(manager.createShapeBank());
    // Makes 65537 shapes, one more than sixteen bits can number. Index 65536 in bank 0 would
    // become 0x10000, which is the id of the first shape in bank 1, so it gets no id and is named
    // in the log.
    for (uint32 index = 0; index <= 0x10000; ++index)
        crowded.getShape(crowded.addShape())->buildMesh("s" + std::to_string(index), describeLodSquare());
    CLodCharacterShapeBank &next = *manager.getShapeBank(manager.createShapeBank());
    next.getShape(next.addShape())->buildMesh("next", describeLodSquare());

    const CLogCapture log;
    manager.compile();
    EXPECT_EQ(manager.getShapeIdByName("s65535"), 0xFFFF);
    EXPECT_EQ(manager.getShapeIdByName("s65536"), -1);
    EXPECT_TRUE(log.contains("s65536"));
    EXPECT_EQ(manager.getShapeIdByName("next"), 0x10000);
}

TEST_F(LodManager, ACharacterTakesItsUVsFromTheShapeThatReplacedItsOwn)
{
    CLodCharacterInstance &character = addCharacter();
    EXPECT_EQ(draw(character).UVs[2], CUV(1, 1));

    // The same file loaded again, then one whose square has lost a corner.
    for (const size_t corners : {4, 3})
    {
        Manager.deleteShapeBank(1);
        ASSERT_EQ(Manager.createShapeBank(), 1u);
        CLodCharacterShapeBank &bank = *Manager.getShapeBank(1);
        CLodCharacterShapeBuild centred = describeLodSquare();
        // The arrays that hold one entry for each vertex shrink together, and the three indices
        // kept name corners 0, 1 and 2, so the mesh is valid with three corners too.
        centred.Vertices.resize(corners);
        centred.Normals.resize(corners);
        centred.SkinWeights.resize(corners);
        centred.UVs.assign(corners, {0.5f, 0.5f});
        centred.TriangleIndices.resize(3);
        CLodCharacterShape &shape = *bank.getShape(bank.addShape());
        shape.buildMesh("square", centred);
        shape.addAnim({"still", 1, 1, centred.Vertices});
        Manager.compile();
        // The instance refers to its shape by id and is not initialised again, so the new shape
        // has to take the same id.
        ASSERT_EQ(Manager.getShapeIdByName("square"), sint32(character.ShapeId));

        const size_t drawn = Driver.Draws.size();
        const CRecordingDriver::CDraw &batch = draw(character);
        ASSERT_EQ(Driver.Draws.size(), drawn + 1) << corners;
        // A UV of 0.5 is the middle of the last cell, 15/16 + 0.5/16. The value of 1 from the
        // first draw would mean that the old shape's UVs were still in use.
        EXPECT_EQ(batch.UVs[2], CUV(15.5f / 16, 15.5f / 16)) << corners;
    }
}
