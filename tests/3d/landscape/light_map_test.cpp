/*
 * Checks the light and the small textures that landscape patches are drawn with, by working out
 * the expected texels a second time from the patch's surface or the tile's picture. Zones are
 * described and altered first and only then turned into a landscape, whose patches feed the light
 * maps, the far texture and the dynamic light contexts. The far and dynamic textures are read back
 * after generate() or compileLighting() has filled them. Light maps and full-size far pixels count
 * four to a tile edge, dynamic light one texel to a tile corner.
 */
#include "support/3d/tile_banks.h"
#include "support/3d/zones.h"
#include "wyx/3d/landscape/patch_dlm_context.h"
#include "wyx/3d/landscape/texture_dlm.h"
#include "wyx/3d/landscape/texture_far.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// The place of a lumel's centre. It may lie beyond the patch.
CVector lumelCenter(const CBezierControlNet &net, uint32 orderS, uint32 orderT, float x, float y)
{
    // Half a lumel leads from its corner to its centre. With x = -1 and an order of 4 this is -0.5
    // / 16, just past the edge, as the border texels need.
    return net.eval((x + 0.5f) / (4 * orderS), (y + 0.5f) / (4 * orderT));
}

/// Two values, which the compression keeps exactly, scattered over cells of 5 m.
uint8 dappleAt(const CVector &position)
{
    // Needs x >= 0 and y <= 0, as a negative float has no defined conversion to uint32. The
    // callers keep to places inside the zone, where y runs from 0 down to -ZoneSize.
    const uint32 hash = uint32(position.x / 5) * 2654435761u ^ uint32(-position.y / 5) * 40503u * 40503u;
    return hash >> 13 & 1 ? 255 : 0;
}

CRGBA texelAt(const ITexture &texture, const CUV &uv)
{
    // Both products are cut to whole texels, so u and v must stay below 1: a u of 1 would land in
    // the next row.
    return texture
        .getColors()[uint32(uv.u * texture.getWidth()) + uint32(uv.v * texture.getHeight()) * texture.getWidth()];
}

} // namespace

TEST(StaticLight, TableKeepsTheHueOfAnOverbrightSun)
{
    CLandscape landscape;
    EXPECT_EQ(landscape.getStaticLight(0), CRGBA(0, 0, 0));
    EXPECT_EQ(landscape.getStaticLight(255), CRGBA(127, 127, 127));
    landscape.buildStaticLightTable({200, 100, 0}, {0, 0, 64}, 4);
    EXPECT_EQ(landscape.getStaticLight(0), CRGBA(0, 0, 32));
    // The first colour counts 4 * 128/255, giving 402, 201, 0, and the second 127/255, adding 32
    // of blue. Scaling all three by 255/402 brings red back to 255 without changing the hue, and
    // halving leaves 128, 64, 10.
    EXPECT_EQ(landscape.getStaticLight(128), CRGBA(128, 64, 10));
}

TEST(NearLightMap, BordersContinueIntoTurnedAndSmallerNeighbors)
{
    const auto cellAt = [](uint32 column, uint32 row) {
        return column == 1 && row == 1 ? CCellLayout{2, 2, 2, 3} : CCellLayout{4, 4, 1, column + 2 * row};
    };
    CZoneInfo zone = describeZone(0, {.CellAt = cellAt});
    // Each lumel depends on its place in the world alone, so lumels on both sides of a border
    // agree however their patches are turned or divided.
    for (CPatchInfo &patch : zone.Patchs)
        for (uint32 lumel = 0, width = 4 * patch.OrderS; lumel < patch.Lumels.size(); ++lumel)
            patch.Lumels[lumel] =
                dappleAt(lumelCenter(patch.Patch, patch.OrderS, patch.OrderT, lumel % width, lumel / width));
    const auto landscape = landscapeOf({zone});

    for (const CPatch &patch : landscape->findZone(0)->Patchs)
        for (uint32 tile = 0; tile < patch.Tiles.size(); ++tile)
        {
            // A near block covers 2 by 2 tiles and starts at even ones: tile 7 of a patch of order
            // 4 is at (3, 1) and belongs to block (2, 0).
            const uint32 ts = tile % patch.OrderS & ~1u;
            const uint32 tt = tile / patch.OrderS & ~1u;
            const TNearLightMap map = patch.computeNearBlockLightmap(ts, tt);
            for (uint32 texel = 0; texel < map.size(); ++texel)
            {
                // The map is 10 texels wide: 8 lumels and a border of one on each side. The sum
                // starts with a float, so the -1 cannot wrap around as it would in uint32.
                const CVector at = lumelCenter(*patch.getCachedBezier(), patch.OrderS, patch.OrderT,
                                               4.0f * ts + texel % 10 - 1, 4.0f * tt + texel / 10 - 1);
                // Border texels beyond the zone have no neighbour to continue into and are left
                // unchecked.
                if (at.x > 0 && at.x < ZoneSize && at.y < 0 && at.y > -ZoneSize)
                {
                    ASSERT_EQ(map[texel].G, dappleAt(at) ? 253 : 0) << patch.PatchId << ' ' << tile << ' ' << texel;
                }
            }
        }

    landscape->setLightingSwitch(true);
    // The vector is 2 long with a z of -1, so level ground gets a cosine of 1/2, about 127 of 255,
    // whatever its lumels hold.
    landscape->setSwitchLightDirection({0, std::sqrt(3.0f), -1});
    for (const CRGBA texel : landscape->findZone(0)->Patchs[0].computeNearBlockLightmap(0, 0))
        ASSERT_NEAR(texel.R, 125, 2);
}

TEST(FarTexture, ShowsEachTileTurnedAndCutAsTheTilePassDoes)
{
    // The red and green of a far pixel are its place in the picture.
    CLandscape landscape;
    landscape.init();
    landscape.FarTileBank.resize(2);
    for (const uint32 tile : {0, 1})
    {
        const uint32 side = 4 << tile;
        std::vector<CRGBA> pixels;
        for (uint32 pixel = 0; pixel < side * side; ++pixel)
            pixels.emplace_back(pixel % side * 256 / side, pixel / side * 256 / side, 0);
        landscape.FarTileBank.getTile(tile).setPixels(CTile::diffuse, 0, pixels);
    }

    for (const CCellLayout &cell : {CCellLayout{8, 4}, CCellLayout{4, 8}})
    {
        CZoneInfo zone = describeZone(0, {.Cells = 1, .Cell = cell});
        // Both layouts have 32 tiles. The first 16 show the picture of 4 pixels a side, the others
        // a quarter of the one of 8, and those 16 go through each pairing of four turns with four
        // quarters.
        for (uint32 index = 0; index < 32; ++index)
        {
            CTileElement &tile = zone.Patchs[0].Tiles[index];
            tile.Tile[0] = index / 16;
            tile.setTileOrient(0, index % 4);
            tile.setTile256Info(index / 16, index / 4 % 4);
        }
        landscape.clear();
        addZones(landscape, {zone});
        landscape.requireRenderData();
        const CPatch &patch = landscape.findZone(0)->Patchs[0];
        CTextureFar texture(landscape.FarTileBank);
        const CFarMapping mapping = texture.allocatePatch(&patch, 1);
        texture.generate();

        for (const CTessFace *leaf : tessellate(landscape))
        {
            // The weights add up to 1, so the same point of the triangle is found in the picture
            // and in the patch. Keeping off the corner, which lies on a pixel border, makes
            // floor() unambiguous.
            const auto nearBase = [](CUV base, CUV left, CUV right) { return base * 0.9f + (left + right) * 0.05f; };
            const CTessNearVertex *const *vertices = leaf->Render->TileFaces[0]->V;
            const CUV uv = nearBase(vertices[0]->Uv0, vertices[1]->Uv0, vertices[2]->Uv0);
            const CUV lumel =
                patch.toTileSpace(nearBase(leaf->CoordBase.toUV(), leaf->CoordLeft.toUV(), leaf->CoordRight.toUV())) *
                4;
            // The mapping runs from the first pixel to the last, hence the -1: with an order of 8,
            // pixel 31 is at 31 / 31 = 1.
            const CRGBA texel = texelAt(texture, mapping.map({std::floor(lumel.u) / (4 * patch.OrderS - 1),
                                                              std::floor(lumel.v) / (4 * patch.OrderT - 1)}));
            const float side = leaf->TileId < 16 ? 4 : 8;
            // Pixel 3 of 4 was written as 192 and is expected as 3 * 252 / 4 = 189, give or take
            // 2.
            ASSERT_NEAR(texel.R, std::floor(uv.u * side) * 252 / side, 2) << int(leaf->TileId);
            ASSERT_NEAR(texel.G, std::floor(uv.v * side) * 252 / side, 2) << int(leaf->TileId);
        }
    }
}

TEST(FarTexture, CutsItsSquaresUpAndSkipsAPictureThatIsTooSmall)
{
    CZoneInfo zone = describeZone(0, {.Cells = 9, .Cell = {16, 16}, .Tile = 0});
    // The first tile now wants a quarter of a picture of 8 by 8 pixels, but the bank's has only 4
    // by 4. Its pixels 0 to 3 stay black, and pixel 4 belongs to the next tile.
    zone.Patchs[0].Tiles[0].setTile256Info(true, 2);
    const auto landscape = landscapeOf({zone});
    const std::vector<CPatch> &patches = landscape->findZone(0)->Patchs;
    landscape->FarTileBank.resize(1);
    landscape->FarTileBank.getTile(0).setPixels(CTile::diffuse, 0, std::vector(16, CRGBA::White));

    CTextureFar texture(landscape->FarTileBank);
    const auto place = [&](uint32 patch, uint32 level)
    {
        const CFarMapping mapping = texture.allocatePatch(&patches[patch], level);
        return std::pair(int(mapping.UBias * 512), int(mapping.VBias * 512));
    };
    EXPECT_EQ(place(0, 1), std::pair(0, 0));
    texture.generate();
    EXPECT_EQ(texture.getColors()[3].R, 0);
    EXPECT_EQ(texture.getColors()[4].R, 251);

    // The answer is the new area that would have to be begun: a whole square here, 0 once a cut
    // square has room left, and -1 when the texture is full.
    EXPECT_EQ(texture.tryAllocatePatch(&patches[0], 3), 64 * 64);
    EXPECT_EQ(place(0, 2), std::pair(0, 64));
    EXPECT_EQ(place(0, 3), std::pair(32, 64));
    EXPECT_EQ(texture.tryAllocatePatch(&patches[1], 3), 0);
    // These 62 squares, the first one and the one cut up for patch 0 make 64, which is all that
    // 512 by 512 pixels hold.
    for (uint32 patch = 1; patch < 63; ++patch)
        place(patch, 1);
    EXPECT_EQ(texture.tryAllocatePatch(&patches[63], 1), -1);

    texture.startPatchULTouch();
    texture.removePatch(&patches[0], 1);
    // The square of level 1 was generated and is now removed, so the first area still waiting is
    // patch 0 at level 2.
    EXPECT_EQ(texture.touchPatchULAndNext(), 32u * 32);
    EXPECT_EQ(place(63, 1), std::pair(0, 0));
}

TEST(DynamicLightTexture, FillsWithoutOverlapAndRecyclesItsBlocks)
{
    CTextureDLM texture(128, 64);
    // The texture holds 7 by 3 blocks of 18 texels. One block takes 6 * 6 maps of side 3, a single
    // one of side 17, or 3 * 3 of side 5.
    for (const auto &[side, capacity] : {std::pair(3u, 21 * 36u), {17u, 21u}, {5u, 21 * 9u}})
    {
        std::set<std::pair<uint32, uint32>> places;
        for (uint32 x = 0, y = 0; texture.createLightMap(side, side, x, y);)
            ASSERT_TRUE(x % 18 % side == 0 && y % 18 % side == 0 && places.emplace(x, y).second);
        EXPECT_EQ(places.size(), capacity);
        EXPECT_FALSE(texture.canCreateLightMap(9, 3));
        // A block must be emptied before it can be cut for another size, so the next round reaches
        // its full capacity only if each map is given back.
        for (const auto &[x, y] : places)
            texture.releaseLightMap(x, y);
    }
}

TEST(DynamicLight, ClustersLoseNoVertexAndDegenerateLightsCutOffHard)
{
    const auto landscape = landscapeOf({describeZone(0, {.Cells = 4, .Cell = {16, 8}, .Height = rollingHills})});
    CPatch &patch = landscape->findZone(0)->Patchs[0];
    CTextureDLM texture(512, 256);
    CTessList<CPatchDLMContext> contexts;
    CPatchDLMContext context(patch, texture, contexts);
    // There are 17 * 9 tile corners, and clusters of 8 * 4, 4 * 2 and 2 * 1 above them.
    EXPECT_EQ(context.getMemorySize(), 100u + 17 * 9 * 32 + 24 * (32 + 8 + 2));

    CPointLight lamp;
    lamp.setPosition(patch.evalAtTilePoint(11, 3) + CVector(0, 0, 4));
    lamp.setupSpotDirection({-1, 0, -1});
    // Equal bounds, here and for the reach of 9, leave no range to fade over: a vertex gets the
    // full light or none.
    lamp.setupSpotAngle(0.7f, 0.7f);
    lamp.setupAttenuation(9, 9);
    CPatchDLMPointLight light;
    for (const CPointLight::TType type : {CPointLight::SpotLight, CPointLight::PointLight})
    {
        lamp.setType(type);
        light.compile(lamp, CRGBA::White, 30);
        // Influences add up, so the spot light must go before the point light is added.
        context.clearLighting();
        context.addPointLightInfluence(light);
        context.compileLighting(CPatchDLMContext::CopyOnly);

        int lit = 0;
        for (uint32 vertex = 0; vertex < 17 * 9; ++vertex)
        {
            const CUV uv = patch.fromTileSpace({float(vertex % 17), float(vertex / 17)});
            const CVector ray = patch.getCachedBezier()->eval(uv.u, uv.v) - lamp.getPosition();
            const bool inCone = ray.normalized().dot(lamp.getSpotDirection()) > std::cos(0.7f);
            const bool reached = ray.norm() < 9 && (inCone || type == CPointLight::PointLight);
            // The ray runs from the lamp to the surface, against the normal, hence the minus.
            const float facing = -ray.normalized().dot(patch.getCachedBezier()->evalNormal(uv.u, uv.v));
            ASSERT_NEAR(texelAt(texture, context.mapUV(uv)).R, reached ? 255 * facing : 0, 1.01) << vertex;
            lit += reached;
        }
        EXPECT_GT(lit, 1);
    }
    // At the lamp itself the ray has no length and no direction. The light compiled last is the
    // point light, so no cone applies.
    EXPECT_EQ(light.computeFactor(lamp.getPosition(), CVector::K), 1);
}

TEST(DynamicLight, FarColorsTakeTheFirstLayerWhole)
{
    const auto landscape = landscapeOf({describeZone(0, {.Cells = 1, .Tile = GrassTile})});
    const CTileBank bank = smallTileBank();
    landscape->FarTileBank = plainFarBank(bank);
    CPatch &patch = landscape->findZone(0)->Patchs[0];
    CTextureDLM texture(512, 256);
    CTessList<CPatchDLMContext> contexts;
    CPatchDLMContext context(patch, texture, contexts);

    CPointLight lamp;
    lamp.setPosition(patch.evalAtTilePoint(2, 2) + CVector(0, 0, 1));
    lamp.setupAttenuation(100, 100);
    CPatchDLMPointLight light;
    light.compile(lamp, CRGBA::White, 30);
    context.addPointLightInfluence(light);

    // The one layer's colour, whole, under the white 5:6:5 tile colours.
    const CRGBA grass = tileColorOf(bank.getTile(GrassTile).getBitmapFile(CTile::diffuse));
    const CRGBA far((31 * grass.R) >> 5, (63 * grass.G) >> 6, (31 * grass.B) >> 5);
    const auto texels = [&]
    {
        std::vector<CRGBA> texels;
        for (uint32 vertex = 0; vertex < 5 * 5; ++vertex)
            texels.push_back(
                texelAt(texture, context.mapUV(patch.fromTileSpace({float(vertex % 5), float(vertex / 5)}))));
        return texels;
    };
    context.compileLighting(CPatchDLMContext::ModulateConstant, far);
    // Copied before the next call, which writes its result into the same texels.
    const std::vector<CRGBA> expected = texels();
    context.compileLighting(CPatchDLMContext::ModulateFarColors);
    EXPECT_EQ(texels(), expected);
    // Vertex 12 is tile corner (2, 2), right below the lamp. Without this check two black results
    // would pass as equal.
    EXPECT_GT(expected[12].R + expected[12].G + expected[12].B, 0);
}
