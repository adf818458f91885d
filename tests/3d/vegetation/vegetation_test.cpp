/*
 * Follows vegetation from stored shapes to drawn blades, with a recording driver in place of a
 * real one. Free tests cover the file formats, vertex allocators, vertex programs and wind clock.
 * The fixture holds a manager with very little driver memory: plant() reserves, compiles and adds
 * blades, and draw() renders a frame and reads from the recorded vertices which blades came out,
 * in what order. Opaque plants are drawn by the manager itself, while blended ones are handed to
 * layer models in the scene and drawn when those render. Buffers must be locked while instances
 * are added or relit, and a sort block updated after its groups change.
 */
#include "support/3d/recording_driver.h"
#include "support/3d/vegetables.h"
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "wyx/3d/driver/program.h"
#include "wyx/3d/landscape/landscape_vb_allocator.h"
#include "wyx/3d/landscape/vertex_program_landscape.h"
#include "wyx/3d/light/point_light_named.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/vegetation/vegetable.h"
#include "wyx/3d/vegetation/vegetable_blend_layer_model.h"
#include "wyx/3d/vegetation/vegetable_manager.h"
#include "wyx/3d/vegetation/vegetable_wind.h"
#include "wyx/3d/vegetation/vertex_program_veget.h"
#include "wyx/3d/water/vertex_program_water.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

// Separate bits, so a case can ask for several at once; shapeWith turns each into a bool of the
// build.
enum TFlags
{
    Lit = 1,
    Precomputed = 2,
    TwoSided = 4,
    Blended = 8
};

// These are the flags the build asks for, not always those the shape ends with: build() drops what
// does not go together, such as precomputed lighting on a shape that is not lighted.
CVegetableShape shapeWith(int flags)
{
    CVegetableShapeBuild blade = grassBlade();
    blade.Lighted = flags & Lit;
    blade.PreComputeLighting = flags & Precomputed;
    blade.DoubleSided = flags & TwoSided;
    blade.AlphaBlend = flags & Blended;
    CVegetableShape shape;
    shape.build(blade);
    return shape;
}

TEST(VegetableShape, ReadsAndWritesItsFile)
{
    CVertexBuffer expected;
    expected.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::TexCoord1Flag);
    expected.setNumVertices(3);
    // Position, texture coordinates, bend weight.
    const float values[] = {-0.5, 0, 0, 0, 1, 0, 0, 0.5, 0, 0, 1, 1, 0, 0, 0.5, 0, 2, 1, 0, 1, 0};
    // Copies straight through the address of the first x, which works only while the vertices are
    // packed as 3 + 2 + 2 floats, three rows of seven. The third vertex is the tip: x 0.5, height
    // 2 and bend weight 1, while the two at the ground have weight 0 and stay still.
    std::ranges::copy(values, &CVertexBufferReadWrite(expected).getVertexCoordPointer()->x);
    const auto file = [&](uint8 version, bool lighted, uint32 lastCorner)
    {
        CBytes bytes;
        bytes.u8(version).text("WYX__VEGETABLE__").u8(lighted, 1, 0, 1).u32(0).append(storedBytes(expected));
        return bytes.u32(3, 0, 1, lastCorner).fill(version).bytes();
    };

    EXPECT_EQ(storedBytes(shapeWith(TwoSided | Blended | Precomputed)), file(1, false, 2));
    // A stream of the older version is accepted and is written back in the current one.
    EXPECT_EQ(storedBytes(readStored<CVegetableShape>(file(0, false, 2))), file(1, false, 2));
    // With three vertices the highest valid corner is 2, so an index of 3 would read past the
    // vertex buffer and the file is refused.
    EXPECT_THROW(readStored<CVegetableShape>(file(1, false, 3)), EInvalidDataStream);
    EXPECT_THROW(readStored<CVegetableShape>(file(1, true, 2)), EInvalidDataStream);
    expectEveryCutThrows<CVegetableShape>(file(1, false, 2), 7);
}

TEST(Vegetable, TheFirstVersionBendsAtTheUsualFrequency)
{
    CVegetable vegetable;
    vegetable.ShapeFile = "grass.veget";
    vegetable.BendFrequencyScale = 3;
    Bytes stored = storedBytes(vegetable);
    ASSERT_EQ(stored.front(), 1);
    // Makes a first-version stream out of a current one: the version byte goes back to 0 and the
    // last float, the bend frequency scale, is cut off. The reader must then supply 1 and not the
    // 3 that was set. This relies on that scale being the last thing written.
    stored.front() = 0;
    stored.resize(stored.size() - sizeof(float));
    EXPECT_EQ(readStored<CVegetable>(stored).BendFrequencyScale, 1);
}

TEST(VertexAllocators, EachNamesItselfWhenAVertexIsFreedTwiceOrWasNeverGiven)
{
    CRecordingDriver driver;
    driver.Caps.VertexPrograms = true;
    CVegetableVBAllocator vegetables;
    vegetables.init(CVegetableVBAllocator::VBTypeLighted, 5000);
    vegetables.updateDriver(&driver);
    CLandscapeVBAllocator tiles(TLandscapeLayer::Tile, "TileVB");
    tiles.updateDriver(&driver);
    const uint32 vegetable = vegetables.allocateVertex();
    const uint32 tile = tiles.allocateVertex();

    // Both must be alive before the first failing call: one expects the assertions and counts
    // them, the other collects the functions they come from.
    const CExpectedAssertion failed;
    const CAssertionSites sites;
    // The first delete of each vertex is valid. The second delete and the index 100000, far past
    // what was allocated, fail, so six calls give four assertions, two from each allocator.
    vegetables.deleteVertex(vegetable);
    vegetables.deleteVertex(vegetable);
    vegetables.deleteVertex(100000);
    tiles.deleteVertex(tile);
    tiles.deleteVertex(tile);
    tiles.deleteVertex(100000);
    EXPECT_EQ(sites.Functions,
              std::vector<std::string>(
                  {"KV3D::CVegetableVBAllocator::deleteVertex", "KV3D::CVegetableVBAllocator::deleteVertex",
                   "KV3D::CLandscapeVBAllocator::deleteVertex", "KV3D::CLandscapeVBAllocator::deleteVertex"}));
    EXPECT_EQ(failed.count(), 4);
}

TEST(VertexPrograms, EachNamesItselfForAConstantThatItsCompiledFormLacks)
{
    CVertexProgramLandscape landscape(TLandscapeLayer::Tile, true);
    CVertexProgramWaterVPNoWave water(true);
    CVertexProgramVeget vegetation(0, true);
    const struct
    {
        IProgram &Program;
        const char *Function;
    } cases[] = {{landscape, "KV3D::CVertexProgramLandscape::buildInfo"},
                 {water, "KV3D::CVertexProgramWaterVPNoWave::buildInfo"},
                 {vegetation, "KV3D::CVertexProgramVeget::buildInfo"}};
    for (const auto &[program, function] : cases)
    {
        // Bound without a compiled form, the program has no uniform at all.
        const CExpectedAssertion failed("m_Idx.");
        const CAssertionSites sites;
        program.bindSource(program.getSources().front().get());
        // The number of missing constants differs between programs, so only one failure at least
        // is asked for. The next check compares all collected names with as many copies of the
        // expected one, and would hold for an empty list, hence this check comes first.
        EXPECT_GT(failed.count(), 0) << function;
        EXPECT_EQ(sites.Functions, std::vector<std::string>(sites.Functions.size(), function));
    }
}

TEST(VegetableAllocator, ReusesVerticesAndRestoresALostMirror)
{
    CRecordingDriver driver;
    driver.Caps.VertexPrograms = true;
    driver.Caps.BufferLocation = CVertexBuffer::AGPResident;
    CVegetableVBAllocator allocator;
    allocator.init(CVegetableVBAllocator::VBTypeLighted, 5000);
    allocator.updateDriver(&driver);

    allocator.lockBuffer();
    for (uint32 expected = 0; expected < 5000; ++expected)
    {
        ASSERT_EQ(allocator.allocateVertex(), expected);
        // The vertex carries its own index as x, so a later draw tells which vertex it read.
        CVertexBufferReadWrite(allocator.getSoftwareVertexBuffer()).setVertexCoord(expected, float(expected), 0, 0);
        allocator.flushVertex(expected);
    }
    allocator.unlockBuffer();
    EXPECT_EQ(allocator.getSoftwareVertexBuffer().getNumVertices(), 5000u);
    // The 5000 vertices given to init() are all in use, so even one more would not fit in driver
    // memory.
    EXPECT_TRUE(allocator.exceedMaxVertexInBufferHard(1));
    allocator.deleteVertex(7);
    allocator.deleteVertex(9);
    // Freed vertices are reused last in, first out: 7 and then 9 were given back, so 9 comes
    // first.
    EXPECT_EQ(allocator.allocateVertex(), 9u);

    // release() at the end of the first pass takes the driver's buffers away. The second pass must
    // rebuild them from the software copy, since nothing writes the vertices again, and vertex
    // 4999 must still read 4999.
    for (int life = 0; life < 2; ++life)
    {
        CMaterial material;
        allocator.updateDriver(&driver);
        allocator.activate();
        driver.drawPoints(material, 4999, 1);
        EXPECT_EQ(driver.Draws.back().BufferName, "VegetableVB");
        EXPECT_EQ(driver.Draws.back().Positions.at(0).x, 4999);
        driver.release();
    }
}

/// A layer that the tests can find again.
struct CKnownLayer : CVegetableBlendLayerModel
{
    // In order of creation. It is shared by all tests of the program, so the destructor takes each
    // layer out again; otherwise a later test would render layers of a scene already gone.
    static inline std::vector<CVegetableBlendLayerModel *> All;
    CKnownLayer() { All.push_back(this); }
    ~CKnownLayer() override { std::erase(All, this); }
};

/// Has driver memory for two blades of each layout.
class Vegetation : public testing::Test
{
protected:
    Vegetation()
    {
        Driver.Caps.VertexPrograms = true;
        Driver.Caps.BufferLocation = CVertexBuffer::AGPResident;
        CScene::registerDefaultModels();
        // Comes after the default models, to take the place of the usual layer under the same
        // identifier, and before the manager creates its layers, which would otherwise be of the
        // usual class and missing from the list.
        CScene::registerModel<CKnownLayer>(VegetableBlendLayerModelId, TransformId);
        Scene.createDefaultRoots();
        Manager.createVegetableBlendLayersModels(&Scene);
        Manager.updateDriver(&Driver);
    }

    ~Vegetation() override
    {
        // Groups go before the sort block that holds them, and that before its clip block, the
        // reverse of their creation. Tests that delete a group themselves leave null in its place,
        // so null reaches deleteIg here too.
        for (CVegetableInstanceGroup *ig : Groups)
            Manager.deleteIg(ig);
        Manager.deleteSortBlock(SortBlock);
        Manager.deleteClipBlock(ClipBlock);
        // The registration outlives this scene, so the usual layer class is put back for whatever
        // test runs next.
        CVegetableBlendLayerModel::registerToScene();
    }

    // The group is also kept in Groups, which is how the destructor finds it; its index there is
    // its order of planting.
    CVegetableInstanceGroup *newGroup() { return Groups.emplace_back(Manager.createIg(SortBlock)); }

    /// Each blade's width is its y, by which a draw tells them apart.
    void plant(const CVegetableShape &shape, const std::vector<float> &ys, CVegetableInstanceGroup *ig = nullptr,
               TVegetableWater water = AboveWater)
    {
        ig = ig ? ig : newGroup();
        CVegetableInstanceGroupReserve reserve;
        // The reservation must name the same shape, water position and count as the instances
        // added below. It is compiled before the first of them, because addInstance only fills
        // room that is already set aside.
        Manager.reserveIgAddInstances(reserve, &shape, water, uint32(ys.size()));
        Manager.reserveIgCompile(ig, reserve);
        Manager.lockBuffers();
        for (const float y : ys)
        {
            CMatrix place;
            place.setPos({0, y, 0});
            // The tip of the shape lies at x 0.5, so scaling by 2y puts it at x = y: for y = 20,
            // 0.5 times 40 is 20.
            place.scale(CVector(2 * y, 1, 1));
            Manager.addInstance(ig, &shape, place, {1, 1, 1}, {1, 0.5f, 0}, 1, 0, 1, 30, water, {11, 22});
        }
        Manager.unlockBuffers();
        SortBlock->updateSortBlock();
    }

    /// Draws a frame from that y, toward the plants. Returns the y of each blade drawn.
    std::vector<float> draw(float viewerY = 0, const std::vector<CPlane> &pyramid = {})
    {
        Driver.Draws.clear();
        // The plants stand around y = 20, so a viewer below that looks up the axis and one beyond
        // it looks back, and the plants are in front either way.
        Manager.render({0, viewerY, 0}, {0, viewerY < 20 ? 1.f : -1.f, 0}, pyramid, nullptr, &Driver);
        // For blended blocks the manager's render only decides which layer holds them. Nothing of
        // them is drawn until the layers render, and in a test no scene traversal does that.
        for (CVegetableBlendLayerModel *layer : CKnownLayer::All)
            layer->render(&Driver);

        std::vector<float> ys;
        // A blade is one triangle whose third corner is the tip, so corners 2, 5, 8 and so on give
        // one value for each blade, in drawing order.
        for (const CRecordingDriver::CDraw &call : Driver.Draws)
            for (size_t tip = 2; tip < call.Positions.size(); tip += 3)
                ys.push_back(call.Positions[tip].x);
        return ys;
    }

    std::vector<CRGBA> drawnColors()
    {
        draw();
        std::vector<CRGBA> colors;
        // The first corner stands for its whole blade, so there is one colour for each blade, in
        // drawing order.
        for (const CRecordingDriver::CDraw &call : Driver.Draws)
            for (size_t corner = 0; corner < call.Colors.size(); corner += 3)
                colors.push_back(call.Colors[corner]);
        return colors;
    }

    CRecordingDriver Driver;
    CScene Scene{true};
    // Six vertices for each of the three layouts are two blades of three corners; a third blade
    // overflows. The 60 is the distance over which the blend layers are spread.
    CVegetableManager Manager{6, 6, 6, 60};
    CVegetableClipBlock *ClipBlock = Manager.createClipBlock();
    CVegetableSortBlock *SortBlock = Manager.createSortBlock(ClipBlock, {0, 20, 0}, 1);
    std::vector<CVegetableInstanceGroup *> Groups;
};

TEST_F(Vegetation, DrawsEachShapeInItsPass)
{
    // Blending is asked for in four rows and granted in the last alone. A lighted shape without
    // precomputed lighting, a shape with one side, and a plant that crosses the water surface are
    // drawn opaque instead.
    const struct
    {
        int Flags;
        TVegetableWater Water;
        const char *Program;
        bool Blend;
    } cases[] = {{Lit, AboveWater, "wyxvp/Veget/Bend/Lighted", false},
                 {Lit | TwoSided | Blended, AboveWater, "wyxvp/Veget/Bend/Lighted", false},
                 {Lit | Precomputed | Blended, AboveWater, "wyxvp/Veget/FastBend/Unlit", false},
                 {TwoSided | Blended, IntersectWater, "wyxvp/Veget/FastBend/Unlit", false},
                 {TwoSided | Blended, UnderWater, "wyxvp/Veget/FastBend/UnlitAlphaBlend", true}};
    Driver.Caps.ConstantsPerProgram = true;
    Driver.setupFog(0, 100, CRGBA::White);
    Driver.enableFog(true);
    for (const auto &[flags, water, program, blend] : cases)
    {
        const CVegetableShape shape = shapeWith(flags);
        plant(shape, {20}, nullptr, water);
        ASSERT_EQ(draw(), std::vector{20.f}) << program;
        const CRecordingDriver::CDraw &call = Driver.Draws[0];
        EXPECT_EQ(call.State.Program->getSource()->DisplayName, program);
        EXPECT_EQ(call.Material.getDoubleSided(), (flags & TwoSided) != 0);
        EXPECT_EQ(call.Material.getBlend(), blend);
        // Fog was on before the frame: the pass must draw with it off, then leave it on again,
        // with no vertex program still bound.
        EXPECT_TRUE(!call.State.Fog && Driver.State.Fog && !Driver.State.Program);
        EXPECT_EQ(Manager.getNumVegetableFaceRendered(), 1u);
        // At y = 20 this plane gives 20 + 10 = 30, the positive side, which counts as outside the
        // pyramid, so the whole clip block is skipped.
        EXPECT_TRUE(draw(0, {CPlane(0, 1, 0, 10)}).empty());
        // The group goes before the next row is planted, so each row sees its own blade alone. The
        // null left behind keeps the destructor from deleting it a second time.
        Manager.deleteIg(std::exchange(Groups.back(), nullptr));
        SortBlock->updateSortBlock();
    }
}

TEST_F(Vegetation, SortsBlendedPlantsAlsoAfterTheyLeaveDriverMemory)
{
    const CVegetableShape shape = shapeWith(TwoSided | Blended);
    plant(shape, {21, 19});
    // Planted as 21 then 19 but drawn nearest first, as seen from y = 0.
    EXPECT_EQ(draw(), (std::vector{19.f, 21.f}));
    EXPECT_EQ(Driver.Draws[0].BufferName, "VegetableVB");

    // Two more blades exceed the driver memory for two. All four must still come out in one sorted
    // sequence, now from another buffer, and turn round when the viewer stands at y = 40.
    plant(shape, {22, 20});
    EXPECT_EQ(draw(), (std::vector{19.f, 20.f, 21.f, 22.f}));
    EXPECT_EQ(draw(40), (std::vector{22.f, 21.f, 20.f, 19.f}));
    EXPECT_NE(Driver.Draws[0].BufferName, "VegetableVB");

    Manager.deleteIg(std::exchange(Groups[0], nullptr));
    SortBlock->updateSortBlock();
    EXPECT_EQ(draw(), (std::vector{20.f, 22.f}));
}

TEST_F(Vegetation, BlendedBlocksGoToTheLayerOfTheirDistanceAndTheEndsTakeTheRest)
{
    // Six layers over 60 m, each placed 10 m further along the view; the ends take what lies beyond them.
    const CVegetableShape shape = shapeWith(TwoSided | Blended);
    // The layers stand at 0, 10, 20 and so on to 50. A block goes to the last layer it has
    // reached: 55 goes to the one at 50. The one behind the viewer at -30 goes to the first layer,
    // and 100 to the last.
    const struct
    {
        float Y;
        float LayerY;
    } cases[] = {{-30, 0}, {5, 0}, {20, 20}, {55, 50}, {100, 50}};
    std::vector<CVegetableSortBlock *> blocks;
    for (const auto &[y, layerY] : cases)
    {
        CVegetableSortBlock *block = y == 20 ? SortBlock : Manager.createSortBlock(ClipBlock, {0, y, 0}, 1);
        blocks.push_back(block);
        plant(shape, {y}, Groups.emplace_back(Manager.createIg(block)));
        block->updateSortBlock();
    }
    Manager.render({0, 0, 0}, {0, 1, 0}, {}, nullptr, &Driver);

    for (size_t index = 0; index < blocks.size(); ++index)
    {
        const auto holds = [&](const CVegetableBlendLayerModel *layer)
        { return std::ranges::count(layer->SortBlocks, blocks[index]) == 1; };
        const auto layer = std::ranges::find_if(CKnownLayer::All, holds);
        EXPECT_EQ(std::ranges::count_if(CKnownLayer::All, holds), 1) << cases[index].Y;
        // The check above does not end the test when it fails, so a block that no layer holds must
        // not be followed through the end iterator.
        if (layer != CKnownLayer::All.end())
        {
            EXPECT_EQ((*layer)->getWorldPos().y, cases[index].LayerY) << cases[index].Y;
        }
    }
    // Groups must go before the blocks they belong to. The fixture's destructor knows only its own
    // sort block, so the others are deleted here, and the nulls keep it from deleting the groups
    // again.
    for (CVegetableInstanceGroup *&ig : Groups)
        Manager.deleteIg(std::exchange(ig, nullptr));
    for (CVegetableSortBlock *block : blocks)
        if (block != SortBlock)
            Manager.deleteSortBlock(block);
}

TEST_F(Vegetation, MovesAnOverflowingGroupAndRefusesMoreThanWasReserved)
{
    const CVegetableShape shape = shapeWith(Lit);
    // Three blades need nine vertices and the driver memory has six, so this group moves out to
    // system memory. The two blades planted next do fit, and the frame draws them first: 4, 5,
    // then 1, 2, 3.
    plant(shape, {1, 2, 3});
    plant(shape, {4, 5});
    {
        const CExpectedAssertion noRoom("vegetRdrPass");
        // The three places reserved for this group are all taken. The extra instance raises the
        // assertion and adds nothing, so the frame below still shows three blades of that group.
        Manager.addInstance(Groups[0], &shape, CMatrix(), {}, {}, 1, 0, 1, 30, AboveWater, {});
    }
    EXPECT_EQ(draw(), (std::vector{4.f, 5.f, 1.f, 2.f, 3.f}));
}

TEST_F(Vegetation, RefreshesLightingWithinItsBudget)
{
    CPointLightNamed lamp;
    lamp.setDefaultDiffuse({40, 40, 40});
    lamp.setLightFactor(CRGBA::White);
    CVegetableInstanceGroup *ig = newGroup();
    // The lamp has to be in the group, with its current colours worked out, before planting:
    // precomputed lighting is already in the vertices when the instances are added.
    ig->PointLights = {1, {&lamp}, {CVector(0, 1, 0)}, {128}, {}};
    ig->PointLights.computeCurrentColors();

    // The sun shines on the blades' faces, and then on their backs.
    Manager.updateLighting({10, 10, 10}, {200, 200, 200}, {0, 5, 0});
    const CVegetableShape shape = shapeWith(Lit | Precomputed);
    plant(shape, {1, 2}, ig);
    // Sums of the ambient, sun and lamp shares, each slightly under the exact product: ambient 10
    // gives 9, sun 200 gives 199 in red and 99 in green, where the plant's colour is 0.5. Blue has
    // a plant colour of 0, so only the ambient share is left. Alpha is the 11 passed to
    // addInstance. Night is the same without the sun.
    const CRGBA day(9 + 199 + 18, 9 + 99 + 9, 9, 11);
    const CRGBA night(9 + 18, 9 + 9, 9, 11);
    EXPECT_EQ(drawnColors(), (std::vector{day, day}));

    Manager.updateLighting({10, 10, 10}, {200, 200, 200}, {0, -1, 0});
    Manager.setUpdateLightingFrequency(1);
    // At frequency 1 a round of both blades takes one second. The first time only starts the
    // clock. After 0.125 s a quarter of a blade is due, and a whole one is relit; that advance
    // covers the time until 0.5 s, so nothing changes at 0.375, and the second blade turns at
    // 0.625.
    const std::pair<double, std::vector<CRGBA>> frames[] = {
        {100, {day, day}}, {100.125, {night, day}}, {100.375, {night, day}}, {100.625, {night, night}}};
    for (const auto &[time, expected] : frames)
    {
        Manager.setUpdateLightingTime(time);
        Manager.lockBuffers();
        Manager.updateLighting();
        Manager.unlockBuffers();
        EXPECT_EQ(drawnColors(), expected) << time;
    }

    plant(shape, {3});
    Manager.deleteIg(std::exchange(Groups[0], nullptr));
    Manager.updateLighting({10, 10, 10}, {200, 200, 200}, {0, 1, 0});
    Manager.lockBuffers();
    // Relights everything at once, whatever time has passed. The new group has no lamp, so the
    // expected colour lacks its share, and the deleted group must no longer be visited.
    Manager.updateLightingAll();
    Manager.unlockBuffers();
    EXPECT_EQ(drawnColors(), std::vector{CRGBA(9 + 199, 9 + 99, 9, 11)});
}

TEST_F(Vegetation, LightingGoesOnAfterAFrequencyOrATimeThatIsNoNumber)
{
    const CVegetableShape shape = shapeWith(Lit | Precomputed);
    Manager.updateLighting({10, 10, 10}, {200, 200, 200}, {0, 5, 0});
    plant(shape, {1, 2});
    Manager.updateLighting({10, 10, 10}, {200, 200, 200}, {0, -1, 0});
    // The ambient light alone, without a lamp.
    const CRGBA night(9, 9, 9, 11);

    const auto updateAt = [&](double time)
    {
        Manager.setUpdateLightingTime(time);
        Manager.lockBuffers();
        Manager.updateLighting();
        Manager.unlockBuffers();
    };
    Manager.setUpdateLightingFrequency(std::numeric_limits<float>::infinity());
    updateAt(100);
    updateAt(std::numeric_limits<double>::quiet_NaN());
    updateAt(101);
    Manager.setUpdateLightingFrequency(std::numeric_limits<float>::quiet_NaN());
    updateAt(102);
    // Makes sure that the blades are not both relit yet, or the last check would prove nothing
    // about the update after the bad values.
    EXPECT_NE(drawnColors(), (std::vector{night, night}));

    Manager.setUpdateLightingFrequency(1);
    // One second after the last time, at frequency 1, is a whole round, so both blades must be
    // relit. This fails if an earlier infinity or NaN stayed in the manager's clock or budget.
    updateAt(103);
    EXPECT_EQ(drawnColors(), (std::vector{night, night}));
}

TEST_F(Vegetation, LightingGoesOnAfterTheClockWentBack)
{
    const CVegetableShape shape = shapeWith(Lit | Precomputed);
    const auto updateAt = [&](double time)
    {
        Manager.setUpdateLightingTime(time);
        Manager.lockBuffers();
        Manager.updateLighting();
        Manager.unlockBuffers();
    };
    const CRGBA night(9, 9, 9, 11);
    Manager.setUpdateLightingFrequency(1);
    // A clock set back, and one back from infinity, each followed by a whole round of time.
    for (const double away : {1000.0, std::numeric_limits<double>::infinity()})
    {
        Manager.updateLighting({10, 10, 10}, {200, 200, 200}, {0, 5, 0});
        plant(shape, {1, 2});
        updateAt(away);
        // Time now runs from far ahead back to 0. If the manager kept waiting for the old time to
        // come round, the second from 0 to 1 below would relight nothing.
        updateAt(0);
        Manager.updateLighting({10, 10, 10}, {200, 200, 200}, {0, -1, 0});
        updateAt(1);
        EXPECT_EQ(drawnColors(), (std::vector{night, night})) << away;
        Manager.deleteIg(std::exchange(Groups[0], nullptr));
        // Emptied, so that the group planted in the next pass is again the one at index 0.
        Groups.clear();
    }
}

TEST(VegetableWind, TakesABendMinimumThatIsNoNumberAsNone)
{
    CVegetableWind calm;
    calm.set({1, 0, 0}, 1, 1, 0);
    CVegetableWind wind;
    // A NaN minimum must act as the 0 of the calm wind, in the parameters and in the bend table
    // alike.
    wind.set({1, 0, 0}, 1, 1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(wind.getParameters().z, calm.getParameters().z);
    EXPECT_EQ(wind.computeTable(), calm.computeTable());
}

TEST(VegetableWind, ClockGoesOnAfterAFrequencyOrATimeThatIsNoNumber)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // Four ways to spoil the clock: a frequency that is NaN, one that is infinite, two finite
    // values whose product of 1e60 is beyond a float, and a time that is NaN.
    for (const auto &[frequency, time] : {std::pair(nan, 1.0), {infinity, 1.0}, {1e30f, 1e30}, {1.0f, double(nan)}})
    {
        CVegetableWind wind;
        wind.set({1, 0, 0}, frequency, 1, 0);
        wind.advanceTo(time);
        EXPECT_TRUE(std::isfinite(wind.getParameters().x)) << frequency << " " << time;
        wind.set({1, 0, 0}, 0.5f, 1, 0);
        // The clock is read here and compared after three more seconds, so its phase after the bad
        // values does not matter, only that it advances properly again.
        wind.advanceTo(10);
        const float clock = wind.getParameters().x;
        wind.advanceTo(13);
        // Half a cycle a second, wrapped every 16 cycles.
        EXPECT_FLOAT_EQ(std::fmod(wind.getParameters().x - clock + 16, 16), 1.5f) << frequency << " " << time;
    }
}

TEST_F(Vegetation, GrowsByDensityAndSlope)
{
    const CTempDir dir;
    CVegetable fern;
    fern.ShapeFile = dir.write("fern.veget", storedBytes(shapeWith(0)));
    fern.DensityNoise = {500, 0, 1};
    // Caps the 500 of the noise, so the area of 4 passed below carries 25 times 4, which is 100
    // plants, and not 2000.
    fern.DensityLimit = 25;
    fern.ScaleXYNoise = fern.ScaleZNoise = {0, 0, 1};
    fern.setGroundAngle(0.5f);
    fern.registerToManager(&Manager);

    const auto places = [&](float normalZ, uint32 seed)
    {
        const std::array<CVector, 4> edges;
        std::vector<CUV> uvs;
        fern.generateGroupOverTile({3, 4, 5}, edges, {0, 0, normalZ}, 4, seed, uvs);
        return uvs;
    };
    EXPECT_EQ(places(1, 0).size(), 100u);
    EXPECT_EQ(places(0.75f, 0).size(), 75u);
    // A normal with z 0.25 lies under the ground angle of 0.5, so nothing grows on ground this
    // steep.
    EXPECT_EQ(places(0.25f, 0).size(), 0u);
    EXPECT_NE(places(1, 0), places(1, 1));
    Manager.setGlobalDensity(0.5f);
    // The global density is applied after the limit: half of 25 gives 50 plants. Halving the 500
    // first would still reach the limit and give 100.
    EXPECT_EQ(places(1, 0).size(), 50u);

    const CLogCapture log;
    CVegetable broken;
    broken.ShapeFile = dir.write("broken.veget", "no shape");
    broken.registerToManager(&Manager);
    EXPECT_TRUE(log.contains("error while loading shape file"));

    CVegetableInstanceGroupReserve reserve;
    // The kind whose shape failed to load goes through the same calls as the good one; it must
    // reserve and generate nothing, so the frame shows the fern alone.
    for (const CVegetable *kind : {&fern, &broken})
        kind->reserveIgAddInstances(reserve, AboveWater, 1);
    Manager.reserveIgCompile(newGroup(), reserve);
    Manager.lockBuffers();
    for (const CVegetable *kind : {&fern, &broken})
        kind->generateInstance(Groups[0], CMatrix(), {}, {}, 10, AboveWater, {});
    Manager.unlockBuffers();
    // The tip is at the 0.5 it has in the shape itself, as the instance is placed with a default
    // matrix.
    EXPECT_EQ(draw(), std::vector{0.5f});
    EXPECT_EQ(drawnColors(), std::vector{CRGBA(255, 255, 255, 0)});
}

TEST_F(Vegetation, AHugeDensityGrowsNoMoreOfAPlantThanATileCanHold)
{
    // A strip of `vertices` vertices, its triangles repeated `repeats` times.
    const auto strip = [](uint32 vertices, uint32 repeats)
    {
        CVegetableShapeBuild build;
        build.VB.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
        build.VB.setNumVertices(vertices);
        std::vector<uint32> corners;
        for (uint32 repeat = 0; repeat < repeats; ++repeat)
            for (uint32 first = 0; first + 2 < vertices; ++first)
                corners.insert(corners.end(), {first, first + 1, first + 2});
        build.PB.setIndexes(corners);
        CVegetableShape shape;
        shape.build(build);
        return shape;
    };
    const CTempDir dir;
    const struct
    {
        // A density of 1e9 over an area of 4 would ask for billions of plants. The count is capped
        // by what each one costs: 65536 of a single triangle, 65 of a strip with 2000 vertices,
        // and one of a shape with three vertices but 100000 triangles, so the heaviest shape still
        // grows once.
        CVegetableShape Shape;
        size_t Instances;
    } cases[] = {{shapeWith(0), 1 << 16}, {strip(2000, 1), 65}, {strip(3, 100000), 1}};
    for (uint32 index = 0; const auto &[shape, instances] : cases)
    {
        CVegetable plant;
        plant.ShapeFile = dir.write("plant" + std::to_string(index++) + ".veget", storedBytes(shape));
        plant.DensityNoise = {1e9f, 0, 1};
        plant.registerToManager(&Manager);
        std::vector<CUV> places;
        plant.generateGroupUniform({3, 4, 5}, {0, 0, 1}, 4, 0, places);
        EXPECT_EQ(places.size(), instances) << shape.VB.getNumVertices();
    }
}

} // namespace
