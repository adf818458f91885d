/*
 * Writes tile bank files byte by byte, reads them with the tile classes and checks the values, the
 * bytes written back and the refusals. Two helpers build these files: storedSet() makes a tile set
 * record, and storedBank() wraps it with lands, tiles and, for newer versions, displacement maps
 * and a path. Other tests change a bank in memory and follow its tile and displacement numbers,
 * which must stay stable while something refers to them. The rest covers how transitions turn, how
 * borders are compared and stored, and the files of far tiles and plants.
 */
#include "support/3d/tile_banks.h"
#include "support/log_capture.h"
#include "support/pictures.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// A set whose only tiles are one plain 128 tile and transition 0.
Bytes storedSet(uint8 version, sint32 plainTile, sint32 transitionTile)
{
    CBytes record;
    record.u8(version);
    // Version 5 starts with the surface tag, the orientation flag and the plant file, then 16
    // displacement numbers of 4 bytes. Slot 0 uses map 1, and the 15 others are zero.
    if (version == 5)
        record.u32(77).u8(1).str("grass.vegetset").u32(1).fill(15 * 4);
    if (version == 1)
        record.fill(16 * 4);
    record.str("grass").u32(1, plainTile).u32(0);
    // All 48 transitions are stored, and -1 marks one without a tile. In version 0 each record
    // ends with one more byte, which fill() adds because the comparison counts as 1.
    for (int transition = 0; transition < 48; ++transition)
        record.u8(version == 0 ? 0 : 1).u32(transition == 0 ? transitionTile : -1).fill(version == 0);
    record.u32(1).str("moss");
    // A border of 1 x 1, whose single pixel is repeated as each of its four edges.
    record.u8(0, 1).u32(1, 1);
    for (int edge = 0; edge < 4; ++edge)
        record.u32(1).u8(1, 2, 3, 4);
    // The remaining borders are empty. Each takes 26 zero bytes: two single bytes, then width,
    // height and four edge counts of 4 bytes each. Version 0 has two borders more.
    return record.fill((version == 0 ? 149 : 147) * (2 + 6 * 4));
}

Bytes storedBank(uint8 version, const Bytes &tileSet)
{
    CBytes file;
    file.str("BANK").u8(version);
    // Map 0 is the empty one, so the first real map is number 1, the number that the set's slot 0
    // holds.
    if (version >= 4)
        file.u32(2).u8(0).str("EmptyDisplacementMap").u8(0).str("noise\\a.tga");
    if (version >= 3)
        file.str("c:\\tiles\\");
    file.u32(1).u8(0).str("valley").u32(1).str("grass");
    // One tile set follows the lands, then the number of tiles, 2. Tile numbers in the set are
    // therefore valid only if they are 0 or 1.
    file.u32(1).append(tileSet).u32(2);
    file.u8(4).u32(0).str("plain.tga").str("").str("");
    return file.u8(4).u32(3).str("d.tga").str("glow.tga").str("fade.tga");
}

/// Opaque and black, but for one pixel.
CTileBorder borderOf(sint32 side, sint32 x = 1, sint32 y = 1, CTileBorder::TPixel odd = {})
{
    std::vector<CTileBorder::TPixel> pixels(side * side, {0, 0, 0, 255});
    // By default the odd pixel is at (1, 1). For sides above 2 that lies off all four edges, and
    // as only the edges count, such a border joins with itself.
    pixels[y * side + x] = odd;
    CTileBorder border;
    border.set(side, side, pixels);
    return border;
}

TEST(TileBank, ReadsAndWritesItsFile)
{
    const Bytes file = storedBank(4, storedSet(5, 0, 1));
    const auto bank = readStored<CTileBank>(file);
    const CTileSet &grass = bank.getTileSet(0);
    EXPECT_EQ(bank.getAbsolutePath(), "c:\\tiles\\");
    EXPECT_EQ(grass.getSurfaceTag(), 77u);
    EXPECT_TRUE(grass.getKeepOrientation());
    EXPECT_EQ(bank.getDisplacementMapFile(grass.getDisplacement(0)), "noise\\a.tga");
    EXPECT_EQ(bank.getTile(1).getRotAlpha(), 3);
    EXPECT_EQ(bank.getTile(1).getBitmapFile(CTile::alpha), "fade.tga");

    sint32 tileSet = -1;
    sint32 number = -1;
    CTileBank::TTileKind kind{};
    // Looks up the way back from a tile to its place: tile 1 is transition 0 of set 0. The
    // starting values of -1 show that both numbers were really set.
    bank.getTileXRef(1, tileSet, number, kind);
    EXPECT_EQ(std::tuple(tileSet, number, kind), std::tuple(0, 0, CTileBank::Transition));

    EXPECT_EQ(storedBytes(bank), file);
    expectEveryCutThrows<CTileBank>(file, 97);
}

TEST(TileBank, ConvertsOldRecords)
{
    for (const uint8 setVersion : {0, 1})
    {
        const auto bank = readStored<CTileBank>(storedBank(2, storedSet(setVersion, 0, 1)));
        EXPECT_EQ(bank.getTile(0).getBitmapFile(CTile::diffuse), "plain.tga");
        // For these old sets the transition tile keeps its flags and its additive name, while its
        // diffuse and alpha names are emptied.
        EXPECT_EQ(storedBytes(bank.getTile(1)), CBytes().u8(4).u32(3).str("").str("glow.tga").str("").bytes());
        EXPECT_EQ(bank.getDisplacementMapCount(), 1u);
    }

    // Each case gives the start of an old tile record, the flags expected after conversion and the
    // alpha name. Version 2 keeps the low 8 bits and version 3 the low 12, so 0x3FF becomes
    // 0x800000FF; versions 0 and 1 drop the third name.
    const struct
    {
        CBytes Start;
        uint32 Flags;
        const char *Alpha;
    } tiles[] = {{CBytes().u8(0, 1), 0x80000000, ""},
                 {CBytes().u8(1, 1, 0), 0, ""},
                 {CBytes().u8(2).u32(0x3FF), 0x800000FF, "c"},
                 {CBytes().u8(3).u32(0x3FFF), 0x80000FFF, "c"}};
    // The bindings are copies because str() appends to the record.
    for (auto [start, flags, alpha] : tiles)
    {
        const auto tile = readStored<CTile>(start.str("a").str("b").str("c"));
        EXPECT_EQ(tile.getFlags(), flags);
        EXPECT_EQ(tile.getBitmapFile(CTile::alpha), alpha);
    }
}

TEST(TileBank, RefusesWhatItCannotUse)
{
    EXPECT_THROW(readStored<CTileBank>(storedBank(1, {})), EOlderStream);
    EXPECT_THROW(readStored<CTileBank>(storedBank(5, {})), ENewerStream);
    // Only tiles 0 and 1 exist, so 2 is out of range in either place. A plain tile may not be -1,
    // whereas a transition may, since that means no tile; -2 is invalid there too.
    for (const auto &[plain, transition] : {std::pair(2, 1), {-1, 1}, {0, 2}, {0, -2}})
        EXPECT_THROW(readStored<CTileBank>(storedBank(4, storedSet(5, plain, transition))), EInvalidDataStream);
    EXPECT_THROW(readStored<CFarTileBank>(storedBytes(CTileBank())), EInvalidDataStream);

    // The 20 zero bytes are five empty counts and strings: maps, path, lands, sets and tiles. The
    // bank still ends up with the empty displacement map as number 0.
    EXPECT_EQ(readStored<CTileBank>(CBytes().str("BANK").u8(4).fill(5 * 4)).getDisplacementMapCount(), 1u);
}

TEST(TileBank, ReusesNumbersAndRenamesWithoutRevivingFreeTiles)
{
    CTileBank bank;
    for (const char *name : {"x.tga", "a/b\\Up.TGA", "dir/grass.tga.png", "bare"})
        bank.getTile(bank.allocTile()).setBitmapFile(CTile::diffuse, name);
    bank.freeTile(0);
    bank.normalizeAllPaths();
    bank.convertBitmapsToDds();
    bank.appendSuffixToTileFiles("_sp");

    // The conversion replaces a lower-case ".tga" even inside a name, so "grass.tga.png" becomes
    // "grass.dds.png", while "Up.TGA" stays. The suffix goes before the last dot, and a name
    // without one gets a dot added.
    const char *expected[] = {"x_sp.dds", "Up_sp.TGA", "grass.dds_sp.png", "bare_sp."};
    for (sint32 tile = 0; tile < 4; ++tile)
        EXPECT_EQ(bank.getTile(tile).getBitmapFile(CTile::diffuse), expected[tile]);
    // Tile 0 was renamed along with the others, but it is still free: it does not count, and its
    // number is the next one given out.
    EXPECT_EQ(bank.countBitmaps(CTile::diffuse), 3);
    EXPECT_EQ(bank.allocTile(), 0);

    // Freeing a tile in the middle leaves the count alone, so that later numbers stay valid. Once
    // the last tile is freed too, both go at once and the count drops from 4 to 2.
    bank.freeTile(2);
    EXPECT_EQ(bank.getTileCount(), 4);
    bank.freeTile(3);
    EXPECT_EQ(bank.getTileCount(), 2);
}

TEST(TileBank, SharesDisplacementMapsAndKeepsTheirNumbers)
{
    CTileBank bank = smallTileBank();
    CTileSet &grass = bank.getTileSet(0);
    CTileSet &rock = bank.getTileSet(1);
    // File names are compared without regard to case, so both sets share map 1. Number 0 is taken
    // by the empty map.
    EXPECT_EQ(grass.setDisplacement(0, "Noise/A.TGA", bank), 1u);
    EXPECT_EQ(rock.setDisplacement(5, "noise/a.tga", bank), 1u);
    EXPECT_EQ(rock.setDisplacement(6, "b.tga", bank), 2u);

    grass.clearDisplacement(0, bank);
    EXPECT_EQ(bank.getDisplacementMapFile(1), "noise/a.tga");
    // Map 1 now has no user, but it cannot be removed while map 2 is in use, because that would
    // shift its number. Clearing the last slot then trims both.
    rock.clearDisplacement(5, bank);
    EXPECT_EQ(bank.getDisplacementMapFile(2), "b.tga");
    rock.clearDisplacement(6, bank);
    EXPECT_EQ(bank.getDisplacementMapCount(), 1u);
}

TEST(TileBank, LoadsDisplacementOrAWarningPattern)
{
    const CTempDir dir;
    const auto ramp = [](uint32 x, uint32 y) { return CRGBA(uint8(x + 32 * y), 0, 0); };
    dir.write("Maps/Ramp.tga", tgaFileOf(paintPicture(32, 32, ramp), 8));
    dir.write("Maps/odd.tga", tgaFileOf(noisePicture(30, 30), 8));
    CTileBank bank = smallTileBank();
    // The folder was written as "Maps" and is given here in lower case with backslashes, so the
    // files must be found regardless of case and kind of separator.
    bank.setAbsolutePath(dir.path() + "\\maps\\");
    for (sint32 slot = 0; const char *name : {"Ramp.tga", "odd.tga", "none.tga"})
        bank.getTileSet(0).setDisplacement(slot++, name, bank);

    const sint8 *values = bank.getTileNoiseMap(GrassTile, 0);
    // A value is its byte minus 128, so 2 gives -126 and 255 gives 127. Byte 0 gives -127 instead
    // of -128, which keeps the range symmetric.
    EXPECT_EQ((std::vector<int>{values[0], values[2], values[128], values[255]}), (std::vector{-127, -126, 0, 127}));

    const CLogCapture log;
    // Slot 1 has the wrong size, 30 x 30, and slot 2 has no file. Slot 2 is asked for twice to
    // show that the failure is remembered and logged once.
    for (const uint32 slot : {1, 2, 2})
    {
        values = bank.getTileNoiseMap(GrassTile, slot);
        EXPECT_EQ(std::count(values, values + 1024, 99), 52);
        EXPECT_EQ(values[3 * 32 + 8] + values[28 * 32 + 23] + values[29 * 32 + 30], 3 * 99);
    }
    EXPECT_EQ(log.count("Bad TileNoiseMap size: "), 1);
    EXPECT_EQ(log.count("TileNoiseMap not found: "), 1);

    // An unknown tile gives a flat map of 1024 zeros, not null. Null comes back only after
    // clearAll() has removed the empty map as well.
    values = bank.getTileNoiseMap(65535, 0);
    EXPECT_EQ(std::count(values, values + 1024, 0), 1024);
    bank.clearAll();
    EXPECT_EQ(bank.getTileNoiseMap(65535, 0), nullptr);
}

TEST(TileSet, TransitionsTurnAndComplementIntoOneAnother)
{
    const auto turn = CTileSet::getRotatedTransition;
    const auto complement = CTileSet::getComplementaryTransition;
    std::set<sint32> turned;
    // Four quarter turns lead back to the start, two complements cancel out, and the two
    // operations can be swapped. The set collects the results, so a size of 48 proves that no two
    // transitions turn into the same one.
    for (sint32 transition = 0; transition < CTileSet::count; ++transition)
    {
        turned.insert(turn(transition));
        EXPECT_EQ(turn(turn(turn(turn(transition)))), transition);
        EXPECT_EQ(complement(complement(transition)), transition);
        EXPECT_EQ(complement(turn(transition)), turn(complement(transition)));
    }
    EXPECT_EQ(turned.size(), 48u);
    // The laws above would also hold if nothing turned at all, so a few results are fixed by
    // value.
    EXPECT_EQ(std::tuple(turn(0), complement(0), turn(47), complement(47)), std::tuple(27, 30, 44, 46));
    EXPECT_EQ(CTileSet::findTransition(0, 0, 0, 0), CTileSet::notfound);
    EXPECT_EQ(CTileSet::getOrientedBorder(CTileBorder::top, 1), 2);
}

TEST(TileSet, ChecksThatPicturesJoin)
{
    CTileBank bank;
    CTileSet &grass = bank.getTileSet(bank.appendTileSet("grass"));
    sint32 pixel = -1;
    sint32 component = -1;
    const auto validate = [&](const CTileBorder &border)
    { return grass.validateTile128(CTile::diffuse, border, pixel, component); };

    EXPECT_EQ(validate(borderOf(64)), CTileSet::checkBadSize);
    // The odd pixel lies on the left edge in row 9, and nothing on the right edge matches it. It
    // differs only in its first component, which is reported as number 2.
    EXPECT_EQ(validate(borderOf(128, 0, 9, {1, 0, 0, 255})), CTileSet::checkLeftRight);
    EXPECT_EQ(std::pair(pixel, component), std::pair(9, 2));
    EXPECT_EQ(validate(borderOf(128)), CTileSet::checkNeedFirst128);

    sint32 index = 0;
    grass.newTile128(index, bank);
    grass.setTile128File(index, "a.tga", CTile::diffuse, bank);
    grass.setBaseBorder(CTile::diffuse, borderOf(128));
    // Larger tiles are checked against the base border of the set's 128 tiles. That border counts
    // only while such a tile exists, so removing the last one brings back the demand for a first
    // 128 tile.
    EXPECT_EQ(grass.validateTile256(CTile::diffuse, borderOf(256), pixel, component), CTileSet::checkOk);
    grass.removeTile128(index, bank);
    EXPECT_EQ(validate(borderOf(128)), CTileSet::checkNeedFirst128);

    // The top of transition 8 is opaque, and its right edge must match the left of transition 10.
    sint32 other = 0;
    const auto check = [&](const CTileBorder &border)
    { return grass.checkTileTransition(8, CTile::alpha, border, other, pixel, component); };
    // The odd pixel at column 5 of the top edge has alpha 0 where opaque is required. No neighbour
    // is involved, so other is -1, and component 3 is alpha.
    EXPECT_EQ(check(borderOf(8, 5, 0)), CTileSet::checkTop);
    EXPECT_EQ(std::tuple(other, pixel, component), std::tuple(-1, 5, 3));
    // The left edge of transition 10 now has its odd pixel in row 2. An all-opaque right edge on
    // transition 8 therefore fails, while one with the same odd pixel at (7, 2) fits.
    grass.setTileTransitionAlpha(10, "fade.tga", bank, borderOf(8, 0, 2), 0);
    EXPECT_EQ(check(borderOf(8)), CTileSet::checkRight);
    EXPECT_EQ(other, 10);
    EXPECT_EQ(check(borderOf(8, 7, 2)), CTileSet::checkOk);
}

TEST(TileBorder, TurnsCounterClockwise)
{
    CTileBorder border = borderOf(4, 1, 0);
    border.rotateQuarter();
    // A counter-clockwise quarter turn moves (x, y) to (y, side - 1 - x), so (1, 0) goes to (0,
    // 2).
    EXPECT_EQ(storedBytes(border), storedBytes(borderOf(4, 0, 2)));

    sint32 width = 0;
    sint32 height = 0;
    std::vector<CTileBorder::TPixel> pixels;
    border.get(width, height, pixels);
    EXPECT_EQ(pixels.at(2 * width), CTileBorder::TPixel{});
}

TEST(TileBorder, StoresItsWidthBeforeItsHeight)
{
    CTileBorder border;
    border.set(2, 1, std::vector<CTileBorder::TPixel>{{1, 2, 3, 4}, {5, 6, 7, 8}});
    CBytes expected;
    expected.u8(0, 1).u32(2, 1);
    // The edges follow as counted lists: top, bottom, left, right. With a height of 1 the top and
    // bottom are the same two pixels, and left and right have one each.
    expected.u32(2).u8(1, 2, 3, 4, 5, 6, 7, 8).u32(2).u8(1, 2, 3, 4, 5, 6, 7, 8);
    expected.u32(1).u8(1, 2, 3, 4).u32(1).u8(5, 6, 7, 8);
    EXPECT_EQ(storedBytes(border), expected.bytes());
}

TEST(FarTileBank, StoresAlphaInBothPictures)
{
    CFarTileBank bank;
    bank.resize(1);
    bank.getTile(0).setPixels(CTile::diffuse, 2, Colors{{1, 2, 3, 4}});
    bank.getTile(0).setPixels(CTile::alpha, 2, Colors{{9, 9, 9, 7}});
    // The alpha picture's alpha, 7, replaces the 4 of the diffuse pixel, and its own colours are
    // written as 0. The zero counts before each single pixel are the two sizes that were not set.
    const Bytes file = CBytes().text("FAR_BANK").u8(0).u32(1).u8(0).u32(0, 0, 1).u8(1, 2, 3, 7).u32(0, 0, 1, 7 << 24);
    EXPECT_EQ(storedBytes(bank), file);
    expectEveryCutThrows<CFarTileBank>(file);
}

TEST(VegetableDesc, HasItsOwnFileSortedByDistance)
{
    const auto storedPlant = [](uint8 version, uint32 distanceType)
    {
        CBytes record;
        record.u8(version).str("fern.veget").u8(0).f32(0, 1, 1).f32(-1).f32(-0.5, 0.5, 0, 2).u32(2);
        for (const int base : {1, 1, 0, 0, 0, 1})
            record.u8(0).f32(base, 0, 1);
        record.u8(0).f32(0, 1, 1).u8(0, 0).f32(0, 1, 1).u32(0).u32(distanceType);
        // Version 1 ends with one more float. A version 0 record gets 1 for it when read, so it is
        // written back as version 1 with that value.
        return version == 0 ? record.bytes() : record.f32(1).bytes();
    };
    std::vector<CVegetable> plants(2, readStored<CVegetable>(storedPlant(0, 9)));
    // A default plant with the name and wall angles filled in must match the record for distance
    // type 0. It is second in the list, so only sorting can bring it to the front of the file.
    plants[1] = CVegetable();
    plants[1].ShapeFile = "fern.veget";
    plants[1].setWallAngle(-0.5f, 0.5f);
    CTileVegetableDesc desc;
    desc.build(plants);
    const Bytes file =
        CBytes().u8(0).u32(1).append(storedPlant(1, 0)).u32(0, 0, 1, 0, 1, 0, 1, 1).append(storedPlant(1, 9)).u32(1);
    EXPECT_EQ(storedBytes(desc), file);

    const CTempDir dir;
    CTileBank bank = smallTileBank();
    bank.getTileSet(0).setVegetableDescFile(dir.write("grass.vegetset", file));
    bank.getTileSet(1).setVegetableDescFile("none.vegetset");
    const CLogCapture log;
    // A plant file that cannot be loaded is logged and leaves its set without plants, and the
    // other sets still load. An unknown tile gives an empty description as well.
    bank.loadVegetableDescs();
    EXPECT_EQ(log.count("Error loading TileVegetableDesc: "), 1);
    EXPECT_FALSE(bank.vegetableDescOfTile(GrassTile).isEmpty());
    EXPECT_TRUE(bank.vegetableDescOfTile(RockTile).isEmpty());
    EXPECT_TRUE(bank.vegetableDescOfTile(65535).isEmpty());
}

} // namespace
