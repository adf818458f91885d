/*
 * Fills tile banks with predictable sets and makes the pictures and far tiles that go with them.
 * Colours are computed from file names alone, so a test can ask tileColorOf what to expect without
 * opening a picture. The bank comes first: the picture and far bank writers walk its tiles and
 * read their names and sizes.
 */
#include "support/3d/tile_banks.h"

#include "support/pictures.h"

#include <vector>

using namespace KV3D;
using KVMISC::CBitmap;

namespace KVTEST
{

namespace
{

// Relies on the bank's cross reference being up to date. A transition counts as 128, like any kind
// other than Tile256.
uint32 sideOfTile(const CTileBank &bank, sint32 tile)
{
    sint32 tileSet = 0;
    sint32 number = 0;
    CTileBank::TTileKind kind{};
    bank.getTileXRef(tile, tileSet, number, kind);
    return kind == CTileBank::Tile256 ? 256 : 128;
}

CBitmap tilePicture(const std::string &name, CTile::TBitmap kind, uint32 side)
{
    if (kind != CTile::alpha)
        return plainPicture(side, side, tileColorOf(name));
    return paintPicture(side, side,
                        [side](uint32 x, uint32 y) { return CRGBA(0, 0, 0, x < side / 2 && y < side / 2 ? 255 : 0); });
}

} // namespace

sint32 addTileSet(CTileBank &bank, const std::string &name)
{
    const sint32 setIndex = bank.appendTileSet(name);
    CTileSet &tileSet = bank.getTileSet(setIndex);
    for (CTileSet::TTransition transition = 0; transition < CTileSet::count; ++transition)
    {
        tileSet.setTileTransition(transition, name + "_a.tga", CTile::diffuse, bank, {});
        tileSet.setTileTransitionAlpha(transition, "fade.tga", bank, {}, uint8(transition % 4));
    }

    // newTile128 and newTile256 put the number of the new tile into `index`.
    sint32 index = 0;
    for (const char *suffix : {"_a.tga", "_b.tga"})
    {
        tileSet.newTile128(index, bank);
        tileSet.setTile128File(index, name + suffix, CTile::diffuse, bank);
    }
    // `index` still means the "_b" tile here, so this must stay ahead of newTile256, which
    // overwrites it.
    tileSet.setTile128File(index, name + "_glow.tga", CTile::additive, bank);
    tileSet.newTile256(index, bank);
    tileSet.setTile256File(index, name + "_large.tga", CTile::diffuse, bank);

    // Without this, sideOfTile could not look up the tiles just added.
    bank.rebuildXRef();
    return setIndex;
}

CTileBank smallTileBank()
{
    CTileBank bank;
    const sint32 land = bank.appendLand("valley");
    for (const char *name : {"grass", "rock"})
    {
        addTileSet(bank, name);
        bank.getLand(land).addTileSetName(name);
    }
    // Set 1 is "rock", the second one appended.
    bank.getTileSet(1).setKeepOrientation(true);
    return bank;
}

CRGBA tileColorOf(const std::string &fileName)
{
    // The hash wraps at 32 bits and its low three bytes become the colour. "a" gives (97, 0, 0),
    // and "ab" gives 97 * 16777619 + 98 = 0x61009915, hence (0x15, 0x99, 0).
    uint32 hash = 0;
    for (const char letter : fileName)
        hash = hash * 16777619 + uint8(letter);
    return {uint8(hash), uint8(hash >> 8), uint8(hash >> 16)};
}

void writeTilePictures(const CTileBank &bank, const CTempDir &dir, const std::string &folder)
{
    for (sint32 tile = 0; tile < bank.getTileCount(); ++tile)
    {
        for (const CTile::TBitmap kind : CTile::BitmapKinds)
        {
            const std::string &name = bank.getTile(tile).getBitmapFile(kind);
            // Many tiles share a name, such as "fade.tga", so the first one to use it sets the
            // size. A picture that a test put there beforehand is kept.
            if (!name.empty() && !dir.has(folder + '/' + name))
                dir.write(folder + '/' + name, tgaFileOf(tilePicture(name, kind, sideOfTile(bank, tile))));
        }
    }
}

CFarTileBank plainFarBank(const CTileBank &bank)
{
    CFarTileBank farBank;
    farBank.resize(bank.getTileCount());
    for (sint32 tile = 0; tile < bank.getTileCount(); ++tile)
    {
        for (const CTile::TBitmap kind : {CTile::diffuse, CTile::additive})
        {
            const std::string &name = bank.getTile(tile).getBitmapFile(kind);
            // A tile without a picture of this kind gets no pixels for it.
            for (uint32 order = 0; order < CFarTile::OrderCount && !name.empty(); ++order)
            {
                const uint32 side = CFarTile::sideOf(sideOfTile(bank, tile), order);
                farBank.getTile(tile).setPixels(kind, order, std::vector(side * side, tileColorOf(name)));
            }
        }
    }
    return farBank;
}

void roughenTileSet(CTileBank &bank, sint32 tileSet, const CTempDir &dir, uint32 seed)
{
    // The seed in the name lets maps of different seeds share a directory.
    const std::string name = "rough_" + std::to_string(seed) + ".tga";
    dir.write(name, tgaFileOf(noisePicture(CDisplacementMapEntry::Side, CDisplacementMapEntry::Side, seed), 8));
    // This moves the path of the whole bank, not just of this set.
    bank.setAbsolutePath(dir.path() + '/');
    for (sint32 slot = 0; slot < CTileSet::CountDisplace; ++slot)
        bank.getTileSet(tileSet).setDisplacement(slot, name, bank);
}

} // namespace KVTEST
