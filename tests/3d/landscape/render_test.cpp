/*
 * Draws a landscape through a driver that records draw calls and texture uploads, then compares
 * the record with the landscape's own tessellation, levels and counters. The fixture's tests add
 * zones to a landscape inside a scene, place the camera, call frame() and read Driver.Draws. The
 * other tests build a landscape without a scene, to reach collision, tile callbacks and a change
 * of driver. Expected triangle counts follow from the tile layout, since a tile that is not
 * subdivided is two triangles. Many checks first prove that something was drawn or lit, so that a
 * later count of zero means something.
 */
#include "support/3d/landscape_scene.h"
#include "support/3d/probe_scene.h"
#include "support/3d/recording_driver.h"
#include "support/3d/vegetables.h"
#include "support/log_capture.h"
#include "support/records.h"
#include "wyx/3d/landscape/texture_dlm.h"
#include "wyx/3d/landscape/texture_far.h"
#include "wyx/3d/landscape/tile_callback.h"
#include "wyx/3d/light/point_light_model.h"
#include "wyx/3d/shadow/shadow_map.h"
#include "wyx/3d/vegetation/vegetable_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

using TBlend = CMaterial::TBlend;

// The members depend on their order: View is built on Driver, and Landscape refers into the model
// that View holds, so Driver comes first and is destroyed last. Once a test deletes the model,
// Landscape refers to nothing and must not be used again.
class LandscapeRender : public testing::Test
{
protected:
    CRecordingDriver Driver;
    CLandscapeScene View{Driver};
    CLandscape &Landscape = View.Model->Landscape;

    // Draws holds the last frame only, because it is emptied before the scene renders. Uploads is
    // left to grow, so a test that looks at the uploads of one frame clears them itself just
    // before the call.
    void frame()
    {
        Driver.Draws.clear();
        View.Scene.render();
    }

    uint32 countVerticesInUse()
    {
        uint32 count = 0;
        for (const TLandscapeLayer layer : LandscapeLayers)
            count += Landscape.getVBAllocator(layer).countVerticesInUse();
        return count;
    }

    /// A place that was never written, or written for another vertex, makes a triangle that is no leaf.
    void expectOnlyLeavesDrawn()
    {
        // With vertex programs a vertex is drawn at its start position; without them it is drawn
        // at its current position, relative to getPZBModelPosition(). The lookup below compares
        // floats exactly, without a tolerance, so this must give the very values that were drawn.
        const auto drawnAt = [&](const CTessVertex *vertex) {
            return Driver.Caps.VertexPrograms ? vertex->StartPos : vertex->CurrentPos - Landscape.getPZBModelPosition();
        };
        std::vector<const CTessFace *> leaves;
        Landscape.collectTessellationLeaves(leaves);
        // The key keeps the corners in the order base, left, right, so a drawn triangle matches
        // only if it starts at the same corner and turns the same way as its leaf. A leaf that was
        // not drawn is no failure, as the camera may not see it.
        std::set<std::array<CVector, 3>> triangles;
        for (const CTessFace *leaf : leaves)
            triangles.insert({drawnAt(leaf->VBase), drawnAt(leaf->VLeft), drawnAt(leaf->VRight)});

        for (const CRecordingDriver::CDraw &draw : Driver.Draws)
            for (size_t corner = 0; corner < draw.Positions.size(); corner += 3)
            {
                const CVector *drawn = &draw.Positions[corner];
                // A fatal assertion leaves this helper only and not the test that called it, which
                // is why the walk wraps the call in ASSERT_NO_FATAL_FAILURE.
                ASSERT_TRUE(triangles.contains({drawn[0], drawn[1], drawn[2]})) << draw.BufferName;
            }
    }
};

class LandscapeWalk : public LandscapeRender, public testing::WithParamInterface<bool>
{
};

// Mirrors the tiles announced so far, by identifier. A tile added twice makes emplace report
// failure, and the removal of an unknown tile makes erase return 0, so both fail on the spot. An
// empty map at the end means that additions and removals balanced.
struct CTileWatcher : ITileCallback
{
    std::map<uint64, CTileCallbackInfo> Tiles;

    void tileAdded(const CTileCallbackInfo &info) override { EXPECT_TRUE(Tiles.emplace(info.TileID, info).second); }
    void tileRemoved(uint64 tileId) override { EXPECT_EQ(Tiles.erase(tileId), 1u); }
};

} // namespace

TEST_P(LandscapeWalk, DrawsOnlyCurrentLeavesAndLeaksNothing)
{
    Driver.Caps.VertexPrograms = GetParam();
    Driver.Caps.BufferLocation = CVertexBuffer::AGPResident;
    // Cells whose column and row add up to an odd number get {16, 16}, so the other layouts border
    // on it. For an even sum, column + 3 * row is even too and halves without remainder: column 1,
    // row 1 gives 4 / 2 = 2, that is {4, 16, 1, 3}, and column 2, row 0 gives 1, that is {8, 8, 2,
    // 1}.
    const auto cellAt = [](uint32 column, uint32 row)
    {
        constexpr CCellLayout Cells[] = {{16, 16}, {8, 8, 2, 1}, {4, 16, 1, 3}, {2, 2, 4}, {16, 8, 1, 2}};
        return (column + row) % 2 ? Cells[0] : Cells[(column + 3 * row) / 2 % 5];
    };
    std::vector<CZoneInfo> zones = describeZones(zoneBlock(0, 0, 2, 2), {.CellAt = cellAt, .Height = rollingHills});
    for (CZoneInfo &zone : zones)
        paintTiles(zone,
                   [](const CVector &center, CTileElement &tile, uint8 &)
                   {
                       tile.Tile[0] = GlowingGrassTile;
                       tile.Tile[1] = int(center.x) % 3 == 0 ? TilesPerSet : CTileElement::NoTile;
                   });
    addZones(Landscape, zones);
    Landscape.setTessellationThreshold(0.02f);
    Landscape.setTileNearDistance(30);
    Landscape.setTileMaxSubdivision(2);
    View.Model->setAdditivePassEnabled(true);
    View.Scene.enableLighting(true);
    auto *lamp = View.Scene.createModel<CPointLightModel>(PointLightModelId);

    std::set<std::string> buffers;
    for (int step = 0; step < 48; ++step)
    {
        SCOPED_TRACE(step);
        // Up to step 36 the eye goes round the point (160, -160) with a reach of 50. After that
        // the reach grows by 70 a step, from 70 at step 37 to 770 at step 47, so that the far
        // layers get their turn as well.
        const float reach = step > 36 ? 70.0f * (step - 36) : 50;
        const CVector eye(160 + reach * std::cos(step * 0.3f), -160 + reach * std::sin(step * 0.2f), 9);
        View.Camera->setPos(eye);
        View.Camera->setRotEuler({-0.4f, 0, step * 0.9f});
        lamp->setPos({7.0f * step, -150, 8});

        // A zone has its turn for six steps, in which it is removed and then added again: zones[0]
        // goes at step 2 and returns at 4, zones[1] at 8 and 10. The other changes hang on the
        // same chain of conditions, so a step chosen for one must not leave 2 or 4 when divided by
        // 6, or the change would be passed over; 11 leaves 5 and 13 leaves 1.
        const CZoneInfo &zone = zones[step / 6 % 4];
        if (step % 6 == 2)
            Landscape.removeZone(zone.ZoneId);
        else if (step % 6 == 4)
            Landscape.addZone(*buildZone(zone));
        else if (step == 11)
            Landscape.refreshAllTileUvs();
        else if (step == 13)
            Landscape.releaseTiles(0, 100);
        else if (step == 17)
            Landscape.setTileMaxSubdivision(1);
        else if (step == 23)
            Landscape.setTileNearDistance(45);
        else if (step == 25)
            Driver.release();
        else if (step == 29)
            Landscape.updateLightingAll();

        frame();
        ASSERT_NO_FATAL_FAILURE(expectOnlyLeavesDrawn());
        for (const CRecordingDriver::CDraw &draw : Driver.Draws)
            buffers.insert(draw.BufferName);
    }
    EXPECT_EQ(buffers, (std::set<std::string>{"LandscapeFar0VB", "LandscapeFar1VB", "LandscapeTileVB"}));

    // The last step of the walk may have left the eye far away with little in use. A frame from
    // close above makes sure that vertices are allocated, without which the zero after the removal
    // would prove nothing.
    View.lookDownFrom({160, -160, 20});
    frame();
    EXPECT_GT(countVerticesInUse(), 0u);
    for (const CZoneInfo &zone : zones)
        Landscape.removeZone(zone.ZoneId);
    EXPECT_EQ(countVerticesInUse(), 0u);
    EXPECT_EQ(Landscape.countAllocatedElements(), 0);
    EXPECT_EQ(Landscape.getDynamicLightingMemoryLoad(), 524288u);
}

INSTANTIATE_TEST_SUITE_P(VertexPrograms, LandscapeWalk, testing::Bool());

TEST_F(LandscapeRender, DrawsTheLayersThenTheLightThenTheGlow)
{
    // Four tiles of two triangles make the 8 of the first pass. The second layer on tile 3 alone
    // makes the 2 of the next one, and because it covers the glow of that tile, three tiles with 6
    // triangles are left for the additive pass.
    CZoneInfo zone = describeZone(0, {.Cells = 1, .Cell = {2, 2}, .Tile = GlowingGrassTile});
    zone.Patchs[0].Tiles[3].Tile[1] = TilesPerSet + 1;
    addZones(Landscape, {zone});
    Landscape.setTileNearDistance(1000);
    View.lookDownFrom({80, -80, 100});
    Driver.setupFog(10, 500, CRGBA::Blue);
    View.Model->setAdditivePassEnabled(true);
    frame();

    // The fog colour has to suit the blending, or distant ground would be fogged more than once.
    // The light pass multiplies what is there by its own colour, so fog must take it to white,
    // which changes nothing. The glow is added to what is there, so fog must take it to black,
    // which adds nothing. Only the passes that lay down the tiles themselves use the colour set on
    // the driver.
    const struct
    {
        uint32 Triangles;
        bool Blend;
        TBlend Source, Destination;
        CRGBA Fog;
        uint32 UvSet;
    } passes[] = {{8, false, TBlend::SrcAlpha, TBlend::InvSrcAlpha, CRGBA::Blue, 0},
                  {2, true, TBlend::SrcAlpha, TBlend::InvSrcAlpha, CRGBA::Blue, 0},
                  {8, true, TBlend::Zero, TBlend::SrcColor, CRGBA::White, 2},
                  {6, true, TBlend::SrcAlpha, TBlend::One, CRGBA::Black, 0}};
    ASSERT_EQ(Driver.Draws.size(), std::size(passes));
    for (size_t index = 0; index < std::size(passes); ++index)
    {
        SCOPED_TRACE(index);
        const CRecordingDriver::CDraw &draw = Driver.Draws[index];
        EXPECT_EQ(draw.getPrimitiveCount(), passes[index].Triangles);
        EXPECT_EQ(draw.Material.getBlend(), passes[index].Blend);
        EXPECT_EQ(draw.Material.getSrcBlend(), passes[index].Source);
        EXPECT_EQ(draw.Material.getDstBlend(), passes[index].Destination);
        EXPECT_EQ(draw.State.FogColor, passes[index].Fog);
        EXPECT_EQ(draw.State.StageUVSets[0], passes[index].UvSet);
    }
    EXPECT_EQ(Driver.State.FogColor, CRGBA::Blue);
    for (const CUV &uv : Driver.Draws[0].UVs)
        EXPECT_TRUE(uv.u == 1 / 256.0f || uv.u == 255 / 256.0f) << uv.u;

    View.Model->setAdditivePassEnabled(false);
    const std::vector<CTileElement> plain(4, zone.Patchs[0].Tiles[0]);
    Landscape.findZone(0)->changePatchTextureAndColor(0, &plain, nullptr);
    frame();
    EXPECT_EQ(Driver.Draws.size(), 2u);
}

TEST_F(LandscapeRender, LightingOffDrawsNoDynamicLightAndKeepsNothingOfOne)
{
    // Seen from afar, so that no tile keeps the patch's light map alive and only the light does.
    addZones(Landscape, {describeZone(0, {.Cells = 1, .Cell = {16, 16}, .Tile = GlowingGrassTile})});
    const CBoundSphere sphere = Landscape.findZone(0)->getPatchBSphere(0);
    View.lookDownFrom(sphere.Center + CVector(0, 0, sphere.Radius + 600));
    View.Scene.enableLighting(true);
    frame();
    // The baseline is taken with lighting already on but no lamp in the scene, so that the later
    // difference is due to the lamp alone and not to the switch.
    const uint32 unlitLoad = Landscape.getDynamicLightingMemoryLoad();

    // The far passes take the light maps on their second stage, through the second UV set.
    const auto brightestDrawnLight = [&]
    {
        uint8 brightest = 0;
        size_t corners = 0;
        for (const CRecordingDriver::CDraw &draw : Driver.Draws)
        {
            // Draws without a dynamic light map on their second stage give a null pointer here and
            // are passed over by way of an empty list. Both arms of the conditional have to be of
            // one type, so the UVs are copied, and the loop keeps that copy alive.
            const auto *lightMaps = dynamic_cast<const CTextureDLM *>(draw.Material.getTexture(1));
            for (const CUV &uv : lightMaps ? draw.UVs1 : std::vector<CUV>())
            {
                // A coordinate of 1 is the far edge of the last texel, as a clamped lookup reads it.
                const auto texelOf = [](float coordinate, uint32 side)
                { return std::min(uint32(std::max(coordinate, 0.f) * float(side)), side - 1); };
                const CRGBA texel =
                    lightMaps->getColors()[texelOf(uv.u, lightMaps->getWidth()) +
                                           texelOf(uv.v, lightMaps->getHeight()) * lightMaps->getWidth()];
                brightest = std::max({brightest, texel.R, texel.G, texel.B});
                ++corners;
            }
        }
        // Without this check a frame that draws no light map would return 0 and pass for darkness.
        // It also requires that the far passes still carry the texture after the lighting has been
        // switched off.
        EXPECT_GT(corners, 0u);
        return brightest;
    };
    auto *lamp = View.Scene.createModel<CPointLightModel>(PointLightModelId);
    lamp->setPos(sphere.Center + CVector(0, 0, 5));
    frame();
    ASSERT_GT(brightestDrawnLight(), 200);
    ASSERT_GT(Landscape.getDynamicLightingMemoryLoad(), unlitLoad);

    View.Scene.enableLighting(false);
    View.Scene.deleteModel(lamp);
    for (int later = 0; later < 3; ++later)
        frame();
    EXPECT_EQ(brightestDrawnLight(), 0);
    EXPECT_EQ(Landscape.getDynamicLightingMemoryLoad(), unlitLoad);
}

TEST_F(LandscapeRender, FarDynamicLightFollowsTheTileColoursOfAnEditedPatch)
{
    addZones(Landscape, {describeZone(0, {.Cells = 1, .Cell = {16, 16}, .Tile = GlowingGrassTile})});
    const CBoundSphere sphere = Landscape.findZone(0)->getPatchBSphere(0);
    View.lookDownFrom(sphere.Center + CVector(0, 0, sphere.Radius + 600));
    View.Scene.enableLighting(true);
    View.Scene.createModel<CPointLightModel>(PointLightModelId)->setPos(sphere.Center + CVector(0, 0, 5));
    const auto brightestDrawnLight = [&]
    {
        uint8 brightest = 0;
        for (const CRecordingDriver::CDraw &draw : Driver.Draws)
            if (const auto *lightMaps = dynamic_cast<const CTextureDLM *>(draw.Material.getTexture(1)))
                for (const CUV &uv : draw.UVs1)
                {
                    const CRGBA texel =
                        lightMaps->getColors()[uint32(uv.u * lightMaps->getWidth()) +
                                               uint32(uv.v * lightMaps->getHeight()) * lightMaps->getWidth()];
                    brightest = std::max({brightest, texel.R, texel.G, texel.B});
                }
        return brightest;
    };
    frame();
    ASSERT_GT(brightestDrawnLight(), 200);

    // Black tile colours take all the light from afar, as they do near by.
    CZone &zone = *Landscape.findZone(0);
    const std::vector<CTileColor> black(zone.getPatchColor(0).size());
    zone.changePatchTextureAndColor(0, nullptr, &black);
    frame();
    EXPECT_EQ(brightestDrawnLight(), 0);
}

TEST_F(LandscapeRender, FarImageOfAnEditedPatchIsPaintedAgainAtOnce)
{
    addZones(Landscape, {describeZone(0, {.Cells = 1, .Cell = {16, 16}, .Tile = GrassTile})});
    const CBoundSphere sphere = Landscape.findZone(0)->getPatchBSphere(0);
    View.lookDownFrom(sphere.Center + CVector(0, 0, sphere.Radius + 600));
    const auto brightestDrawnTexel = [&]
    {
        uint8 brightest = 0;
        for (const CRecordingDriver::CDraw &draw : Driver.Draws)
            if (auto *image = dynamic_cast<CTextureFar *>(const_cast<ITexture *>(draw.Material.getTexture(0))))
            {
                // The image may hold no pixels of its own at this point; generate() then paints
                // them again so that they can be read.
                if (image->getColors().empty())
                    image->generate();
                for (const CUV &uv : draw.UVs)
                {
                    const CRGBA texel = image->getColors()[uint32(uv.u * 512) + uint32(uv.v * 512) * 512];
                    brightest = std::max({brightest, texel.R, texel.G, texel.B});
                }
            }
        return brightest;
    };
    frame();
    ASSERT_GT(brightestDrawnTexel(), 100);

    // The update of the lighting is off, so that only the edit can paint the image again: an edit through the zone,
    // then tile colours edited in place and announced for every patch at once.
    CZone &zone = *Landscape.findZone(0);
    const std::vector<CTileColor> original = zone.getPatchColor(0);
    const std::vector<CTileColor> black(original.size());
    zone.changePatchTextureAndColor(0, nullptr, &black);
    Driver.Uploads.clear();
    frame();
    EXPECT_EQ(Driver.Uploads, std::vector<std::string>{"CTextureFar"});
    EXPECT_EQ(brightestDrawnTexel(), 0);

    // Writing the colours straight into the patch tells nobody of the change. refreshAllTileUvs()
    // is the announcement here, and without it the next frame would have no cause to paint the
    // image again.
    zone.getPatch(0)->TileColors = original;
    Landscape.refreshAllTileUvs();
    Driver.Uploads.clear();
    frame();
    EXPECT_EQ(Driver.Uploads, std::vector<std::string>{"CTextureFar"});
    EXPECT_GT(brightestDrawnTexel(), 100);
}

TEST_F(LandscapeRender, FarLevelsFollowTheDistanceAndImagesAreUploadedOnlyWhenLitAgain)
{
    addZones(Landscape, {describeZone(0, {.Cells = 8, .Tile = GrassTile})});
    const CPatch &patch = Landscape.findZone(0)->Patchs[0];
    const CBoundSphere sphere = patch.Zone->getPatchBSphere(0);
    // Distances count from the surface of the patch's bounding sphere. Shortly before a change,
    // Far1 names the level that Far0 takes next: at 90 it is 1, and at 110 Far0 is 1 and Far1 is
    // back to 0. The same goes for 390 and 410 with level 3. The last row returns to 90 to show
    // that the levels depend on the distance and not on the way there.
    const struct
    {
        float Distance;
        sint32 Far0, Far1;
    } cases[] = {{20, 0, 0}, {90, 0, 1}, {110, 1, 0}, {190, 1, 2}, {390, 2, 3}, {410, 3, 0}, {90, 0, 1}};
    for (const auto &[distance, far0, far1] : cases)
    {
        View.lookDownFrom(sphere.Center + CVector(0, 0, sphere.Radius + distance));
        frame();
        EXPECT_EQ(std::pair(patch.Far0, patch.Far1), std::pair(far0, far1)) << distance;
    }

    // The patches out of view take sixteen frames to catch up.
    for (int turn = 0; turn < 16; ++turn)
        frame();
    Driver.Uploads.clear();
    frame();
    EXPECT_EQ(Driver.Uploads, std::vector<std::string>());
    Landscape.updateLightingAll();
    frame();
    EXPECT_EQ(std::set(Driver.Uploads.begin(), Driver.Uploads.end()),
              (std::set<std::string>{"CTextureFar", "CTextureNear"}));
}

TEST_F(LandscapeRender, LightingIsRefreshedAsTimeEarnsIt)
{
    addZones(Landscape, {describeZone(0, {.Cells = 1, .Cell = {8, 8}, .Tile = GrassTile})});
    Landscape.setTileNearDistance(1000);
    View.lookDownFrom({80, -80, 100});
    frame();
    // The pass exists only after a frame has drawn the patch near by, so frame() must come first.
    // All the light maps of the patch lie in this one texture, and each refresh adds one touched
    // rectangle to it.
    const ITexture &lightMaps = *Landscape.findZone(0)->Patchs[0].TessBlocks[0].LightMapPass->TextureDiffuse;

    Landscape.updateLighting(10);
    Landscape.setUpdateLightingFrequency(0.5f);
    // A round is 16 light maps, and no delay earns more than one round.
    for (const auto &[time, refreshed] : {std::pair(10.0, 0u), {10.5, 4u}, {11.5, 12u}, {100.0, 28u}})
    {
        // The counts add up, since nothing clears the rectangles. At 0.5 rounds per unit of time,
        // 8 light maps are earned per unit: 4 from 10 to 10.5, then 8 more up to 11.5, which makes
        // 12. The wait until 100 would earn 44 rounds and more, but is held to one, so 16 are
        // added and the sum is 28.
        Landscape.updateLighting(time);
        EXPECT_EQ(lightMaps.getTouchedRects().size(), refreshed) << time;
    }
    std::set<std::pair<sint32, sint32>> corners;
    for (const KVMISC::CIntRect &rect : lightMaps.getTouchedRects())
        corners.emplace(rect.X, rect.Y);
    EXPECT_EQ(corners.size(), 16u) << "each round refreshes every light map of the patch";
}

TEST_F(LandscapeRender, LightingGoesOnAfterARateOrATimeThatIsNoNumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // An infinite rate while there is nothing to light, then a rate or a time that is no number.
    Landscape.setUpdateLightingFrequency(infinity);
    // The second call comes at the same time as the first, so the infinite rate is multiplied by
    // no elapsed time, which gives NaN. Such a value must not stay in the sum that later calls add
    // to.
    Landscape.updateLighting(9);
    Landscape.updateLighting(9);
    addZones(Landscape, {describeZone(0, {.Cells = 1, .Cell = {8, 8}, .Tile = GrassTile})});
    Landscape.setTileNearDistance(1000);
    View.lookDownFrom({80, -80, 100});
    frame();
    const ITexture &lightMaps = *Landscape.findZone(0)->Patchs[0].TessBlocks[0].LightMapPass->TextureDiffuse;
    Landscape.updateLighting(nan);
    Landscape.updateLighting(10);
    Landscape.setUpdateLightingFrequency(nan);
    Landscape.updateLighting(11);
    EXPECT_TRUE(lightMaps.getTouchedRects().empty());

    // Exactly 4 shows that the clock went on while the rate was NaN. Half a unit since 11 earns
    // 0.5 * 0.5 * 16 = 4, whereas counting from 10 would earn 12.
    Landscape.setUpdateLightingFrequency(0.5f);
    Landscape.updateLighting(11.5);
    EXPECT_EQ(lightMaps.getTouchedRects().size(), 4u);
}

TEST_F(LandscapeRender, LightingGoesOnAfterTheClockWentBack)
{
    addZones(Landscape, {describeZone(0, {.Cells = 1, .Cell = {8, 8}, .Tile = GrassTile})});
    Landscape.setTileNearDistance(1000);
    View.lookDownFrom({80, -80, 100});
    frame();
    const ITexture &lightMaps = *Landscape.findZone(0)->Patchs[0].TessBlocks[0].LightMapPass->TextureDiffuse;
    Landscape.setUpdateLightingFrequency(0.5f);
    // A clock set back, and a clock back from infinity: neither may leave a debt that the time ahead never pays.
    for (const double away : {1000.0, std::numeric_limits<double>::infinity()})
    {
        Landscape.updateLighting(away);
        Landscape.updateLighting(0);
        // Read only after the clock is back at 0, so that whatever the jump ahead earned stays out
        // of the comparison. The half unit that follows then earns its usual 4.
        const size_t before = lightMaps.getTouchedRects().size();
        Landscape.updateLighting(0.5);
        EXPECT_EQ(lightMaps.getTouchedRects().size(), before + 4) << away;
    }
}

TEST_F(LandscapeRender, ShadowsFallOnTheTilesUnderTheCaster)
{
    addZones(Landscape, {describeZone(0, {.Cells = 1, .Cell = {8, 8}, .Tile = GrassTile})});
    Landscape.setTileNearDistance(1000);
    const CVector eye(80, -80, 100);
    View.lookDownFrom(eye);
    frame();

    CAxisBox cube;
    cube.setHalfSize({1, 1, 1});
    CShadowMap map(&View.Scene.getRenderTrav().getShadowMapManager());
    CMatrix projection;
    map.initTexture(64);
    map.computeProjection(-CVector::K, CMatrix::Identity, cube, projection);
    map.setProjectionFromCamera(projection, CVector::K, 8);

    // In the middle of a tile, whose two triangles are drawn relative to the viewer.
    const CVector caster(30, -50, 1);
    CMaterial material;
    Driver.Draws.clear();
    View.Model->receiveShadowMap(&map, caster, material);
    ASSERT_EQ(Driver.countTriangles(), 2u);
    // Drawn corners are relative to the eye, so adding it gives their place in the world. A tile
    // here is 160 / 8 = 20 wide, and the caster stands 1 above its middle, so each corner is
    // sqrt(10 * 10 + 10 * 10 + 1) = sqrt(201) away.
    for (const CVector &corner : Driver.Draws[0].Positions)
        EXPECT_NEAR((corner + eye - caster).norm(), std::sqrt(201.0f), 0.05f);
    EXPECT_EQ(material.getZBias(), 0);
}

TEST_F(LandscapeRender, PlantsGrowNearTheViewerWhereTheGroundAllows)
{
    Driver.Caps.VertexPrograms = true;
    CVegetableShape blade;
    blade.build(grassBlade());
    CVegetable plant;
    plant.ShapeFile = View.Dir.write("blade.veget", storedBytes(blade));
    plant.DensityNoise = {1, 0, 1};
    plant.DistanceType = 1;
    Landscape.TileBank.getTileSet(0).getVegetableDesc().build({&plant, 1});

    // Of the four tiles round the point below the eye, one is barred and one is covered with rock.
    CZoneInfo zone = describeZone(0, {.Cells = 1, .Cell = {2, 2}, .Tile = GrassTile});
    zone.Patchs[0].Tiles[0].setVegetableState(CTileElement::VegetableDisabled);
    zone.Patchs[0].Tiles[1].Tile[1] = TilesPerSet;
    addZones(Landscape, {zone});
    Landscape.setTileNearDistance(1000);
    Landscape.enableVegetable(true);
    View.Camera->setFrustum(40.0f, 40.0f, 1.0f, 2000.0f);

    const auto plantsFrom = [&](float height)
    {
        View.lookDownFrom({80, -80, height});
        frame();
        return Landscape.getNumVegetableFaceRendered();
    };
    EXPECT_EQ(plantsFrom(25), 0u);
    // Two of the four tiles may grow plants, so 8 faces are 4 on each, and half the density below
    // leaves 2 on each. From a height of 25 the plants are out of range, while 15 and 5 show the
    // same number.
    EXPECT_EQ(plantsFrom(15), 8u);
    EXPECT_EQ(plantsFrom(5), 8u);
    Landscape.setVegetableDensity(0.5f);
    EXPECT_EQ(plantsFrom(5), 4u);
    // A density that its clamp makes the one in force regrows nothing: the plants grown thinner stay as they are.
    Landscape.getVegetableManager().setGlobalDensity(1);
    // The density of 2 is clamped to 1, which the manager already has from the line above, so
    // nothing changes and the 4 faces remain. A regrowth at full density would show 8.
    Landscape.setVegetableDensity(2);
    EXPECT_EQ(plantsFrom(5), 4u);
    EXPECT_EQ(plantsFrom(25), 0u);
    Landscape.enableVegetable(false);
    EXPECT_EQ(plantsFrom(5), 0u);
}

TEST_F(LandscapeRender, ATileOfManyKindsOfDensePlantsGrowsNoMoreThanOneKindCould)
{
    Driver.Caps.VertexPrograms = true;
    // A strip of 1000 vertices and 998 triangles, of which a tile holds 131 at most.
    CVegetableShapeBuild strip;
    strip.VB.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
    strip.VB.setNumVertices(1000);
    std::vector<uint32> corners;
    for (uint32 first = 0; first + 2 < 1000; ++first)
        corners.insert(corners.end(), {first, first + 1, first + 2});
    strip.PB.setIndexes(corners);
    CVegetableShape bush;
    bush.build(strip);
    CVegetable plant;
    plant.ShapeFile = View.Dir.write("bush.veget", storedBytes(bush));
    plant.DensityNoise = {1e9f, 0, 1};
    plant.DistanceType = 1;
    const std::vector<CVegetable> kinds(64, plant);
    Landscape.TileBank.getTileSet(0).getVegetableDesc().build(kinds);

    CZoneInfo zone = describeZone(0, {.Cells = 1, .Cell = {2, 2}, .Tile = GrassTile});
    for (uint32 tile = 1; tile < zone.Patchs[0].Tiles.size(); ++tile)
        zone.Patchs[0].Tiles[tile].setVegetableState(CTileElement::VegetableDisabled);
    addZones(Landscape, {zone});
    Landscape.setTileNearDistance(1000);
    Landscape.enableVegetable(true);
    View.Camera->setFrustum(40.0f, 40.0f, 1.0f, 2000.0f);
    View.lookDownFrom({80, -80, 5});
    frame();
    EXPECT_GT(Landscape.getNumVegetableFaceRendered(), 0u);
    // The bound is 524288 / 3, or 174762 faces. One kind at its limit gives 131 * 998 = 130738 and
    // fits, while two kinds that each filled the tile would give 261476 and fail. The check for
    // more than zero rules out a tile that met the bound by growing nothing.
    EXPECT_LE(Landscape.getNumVegetableFaceRendered(), (1u << 19) / 3);
}

TEST_F(LandscapeRender, TilesShareTheirPassesAndBadBanksAreMended)
{
    EXPECT_EQ(Landscape.getTileRenderPass(0, false), Landscape.getTileRenderPass(1, false));
    EXPECT_NE(Landscape.getTileRenderPass(0, false), Landscape.getTileRenderPass(GrassTile, false));
    EXPECT_EQ(Landscape.getTileRenderPass(GrassTile, true), nullptr);
    Landscape.releaseTiles(0, 1);
    EXPECT_EQ(Landscape.getTileRenderPass(1, false)->RefCount, 1);

    const CLogCapture log;
    CVector scaleBias;
    Landscape.TileBank.getTile(2).clearBitmapFile(CTile::diffuse);
    for (const uint16 tile : {2, 5000})
        EXPECT_EQ(Landscape.getTileTexture(tile, CTile::diffuse, scaleBias)->getClassName(), "CTextureCross");
    EXPECT_EQ(log.count("Missing Tile diffuse texname: "), 1);

    Landscape.flushTiles(&Driver, GlowingGrassTile, 1);
    EXPECT_EQ(Driver.Uploads.size(), 2u);

    EXPECT_TRUE(Landscape.validateTileBanks());
    // The large tile receives the pixels of the small one, which do not fit it. Validation must
    // both report this and drop the pixels from the tile, so that nothing later reads them at the
    // wrong size.
    Landscape.FarTileBank.getTile(LargeGrassTile) = Landscape.FarTileBank.getTile(GrassTile);
    EXPECT_FALSE(Landscape.validateTileBanks());
    EXPECT_FALSE(Landscape.FarTileBank.getTile(LargeGrassTile).hasPixels(CTile::diffuse));
    Landscape.FarTileBank.resize(3);
    EXPECT_FALSE(Landscape.validateTileBanks());
}

TEST(LandscapeWithoutDriver, StopsTheCameraAndAnnouncesItsTiles)
{
    CTileWatcher watcher;
    const auto landscape = stepwiseLandscapeOf({describeZone(0, {.Cell = {8, 8}})});
    landscape->setTessellationThreshold(0.1f);
    landscape->setTileNearDistance(20);
    landscape->refine({33, -33, 2});
    EXPECT_FALSE(landscape->hasRenderData());

    // The ground is flat at height 0, and the segment falls from 3 to -1, so it is met after 3 of
    // 4 units, at 0.75. The slanted camera path falls by the same height, but its radius of 1
    // makes it stop earlier, before 0.7.
    EXPECT_NEAR(landscape->getSegmentCollision({33, -34, 3}, {33, -34, -1}), 0.75f, 0.01f);
    EXPECT_LT(landscape->getCameraCollision({33, -34, 3}, {36, -34, -1}, 1, false), 0.7f);
    // A result of 1 means that nothing was hit. The zone has ground here as well, but far from the
    // place for which the landscape was last refined.
    EXPECT_EQ(landscape->getSegmentCollision({150, -150, 3}, {150, -150, -1}), 1);

    landscape->clear();
    landscape->addTileCallback(&watcher);
    addZones(*landscape, {describeZone(0, {.Cell = {8, 8}})});
    tessellate(*landscape);
    EXPECT_EQ(watcher.Tiles.size(), 256u);
    for (const auto &[tileId, tile] : watcher.Tiles)
    {
        ASSERT_NEAR((tile.Corners[0] - tile.Center - CVector(-5, 5, 0)).norm(), 0, 0.02f);
        ASSERT_NEAR((tile.Corners[1] - tile.Center - CVector(5, 5, 0)).norm(), 0, 0.02f);
        ASSERT_NEAR(tile.Normal.z, 1, 0.001f);
    }
    landscape->clear();
    EXPECT_TRUE(watcher.Tiles.empty());
}

TEST(LandscapeWithoutDriver, LetsATileCallbackChangeTheCallbacks)
{
    // At its first tile, the first callback leaves and puts a third in its place.
    struct CHandOver : CTileWatcher
    {
        CLandscape *Landscape = nullptr;
        ITileCallback *Successor = nullptr;

        void tileAdded(const CTileCallbackInfo &info) override
        {
            CTileWatcher::tileAdded(info);
            Landscape->removeTileCallback(this);
            Landscape->addTileCallback(Successor);
        }
    };

    const auto landscape = stepwiseLandscapeOf({});
    CHandOver first;
    CTileWatcher second;
    CTileWatcher third;
    first.Landscape = landscape.get();
    first.Successor = &third;
    landscape->addTileCallback(&first);
    landscape->addTileCallback(&second);
    addZones(*landscape, {describeZone(0, {.Cell = {8, 8}})});
    tessellate(*landscape);
    EXPECT_EQ(first.Tiles.size(), 1u);
    EXPECT_EQ(second.Tiles.size(), 256u);
    EXPECT_EQ(third.Tiles.size(), 255u);
    // Both watchers are declared after the landscape and so are destroyed before it. They must be
    // taken off first, or clearing the landscape would announce its tiles to objects that are
    // gone. The first callback has already removed itself.
    landscape->removeTileCallback(&second);
    landscape->removeTileCallback(&third);
}

TEST(LandscapeWithoutDriver, GivesATileCallbackOfTwoLandscapesTilesOfDistinctIdentifiers)
{
    CTileWatcher watcher;
    const auto first = landscapeOf({});
    const auto second = landscapeOf({});
    first->addTileCallback(&watcher);
    second->addTileCallback(&watcher);
    addZones(*first, {describeZone(0, {.Cell = {8, 8}})});
    addZones(*second, {describeZone(0x0101, {.Cell = {8, 8}})});
    tessellate(*first);
    tessellate(*second);
    EXPECT_EQ(watcher.Tiles.size(), 512u);
    first->clear();
    EXPECT_EQ(watcher.Tiles.size(), 256u);
    second->clear();
    EXPECT_TRUE(watcher.Tiles.empty());
    first->removeTileCallback(&watcher);
    second->removeTileCallback(&watcher);
}

TEST(LandscapeWithoutScene, SurvivesAChangeOfDriverAndItsLastDriver)
{
    const auto landscape = stepwiseLandscapeOf(describeZones(zoneBlock(0, 0, 2, 1), {.Cell = {8, 8}}));
    const CVector eye(20, -20, 5);
    const CPlane farBelow(0, 0, -1, -1000);
    const CPlane planes[] = {farBelow, farBelow, farBelow, farBelow};
    landscape->setTileNearDistance(30);

    std::set<uint32> triangleCounts;
    for (const bool vertexPrograms : {false, true, false})
    {
        // The driver dies at the end of each turn while the landscape lives on. The next
        // setDriver() thus replaces a driver that no longer exists, and after the loop the zones
        // are removed with no driver left at all.
        CRecordingDriver driver;
        driver.Caps.VertexPrograms = driver.Caps.ConstantsPerProgram = vertexPrograms;
        landscape->setDriver(&driver);
        landscape->clip(eye, {});
        landscape->refine(eye);
        landscape->render(eye, CVector::J, planes, false);

        triangleCounts.insert(driver.countTriangles());
        for (const CRecordingDriver::CDraw &draw : driver.Draws)
        {
            EXPECT_EQ(draw.State.Program != nullptr, vertexPrograms);
            EXPECT_NE(draw.Positions[0], draw.Positions[1]);
        }
        EXPECT_EQ(driver.State.Program, nullptr);
        EXPECT_FALSE(landscape->isLocked());
    }
    ASSERT_EQ(triangleCounts.size(), 1u);
    EXPECT_GT(*triangleCounts.begin(), 0u);

    landscape->removeZone(1);
    landscape->clear();
    EXPECT_EQ(landscape->countAllocatedElements(), 0);
}

TEST_F(LandscapeRender, ALandscapeDeletedWhileTheFrameIsDrawnIsNotDrawnInIt)
{
    addZones(Landscape, {describeZone(0, {.Cells = 1, .Cell = {8, 8}, .Tile = GrassTile})});
    View.lookDownFrom({80, -80, 100});
    frame();
    ASSERT_FALSE(Driver.Draws.empty());

    // Far beyond the landscape, so that its step comes after the landscape's.
    const CCountedPtr<CProbeShape> probe = new CProbeShape;
    probe->createInstance(View.Scene)->setPos({80, -80, -1500});
    // View.Model is set to null before the deletion starts, so that nobody finds a model that is
    // being destroyed. The fixture's Landscape refers into that model and is not touched from here
    // on.
    probe->OnRender = [this](CTransformShape &) { View.Scene.deleteModel(std::exchange(View.Model, nullptr)); };
    frame();
    EXPECT_FALSE(View.Model);
    // The landscape had its step in this frame before the probe deleted it, so anything it had put
    // down for drawing by then must be dropped with it.
    EXPECT_TRUE(Driver.Draws.empty());
}
