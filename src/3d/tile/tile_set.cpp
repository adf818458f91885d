/*
 * Manages one tile set: lists of plain 128 and 256 tiles, a slot for each transition and slots for
 * displacement maps. These hold indexes into a CTileBank, which owns the tiles and maps, so the
 * editing methods take the bank and must be given the one the numbers belong to. Borders are kept
 * beside the tiles, by bitmap kind; those of the plain tiles are shared by the whole set and go
 * once no tile in it has a picture of that kind.
 */
#include "wyx/3d/tile/tile_set.h"

#include "wyx/3d/tile/tile_bank.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <iterator>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

void setPlainTileFile(CTile &tile, const std::string &name, CTile::TBitmap kind)
{
    tile.setBitmapFile(kind, name);
    // Plain tiles lie unrotated, so setting any of their pictures resets the rotation;
    // setTileTransitionAlpha is where a rotation comes in.
    tile.setRotAlpha(0);
}

sint32 appendNewTile(std::vector<sint32> &tiles, CTileBank &bank)
{
    tiles.push_back(bank.allocTile());
    // This is the position in the list, not the bank's number: when {7, 9} gains tile 4, the
    // result is 2.
    return static_cast<sint32>(tiles.size() - 1);
}

} // namespace

void CTransitionSlot::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    if (version <= 1)
        stream.serial(_Tile);
    // Version 0 has a bool after the tile number, which is read to keep the stream in step.
    if (version == 0)
        stream.read<bool>();
}

bool CTileSet::checkColorKind(CTile::TBitmap kind)
{
    // The asserted condition is returned as well, so that the caller can leave early if execution
    // goes on past the assert. The other check methods work the same way.
    kvassertAs(kind != CTile::alpha, "type!=CTile::alpha");
    return kind != CTile::alpha;
}

bool CTileSet::checkTransitionIndex(TTransition transition)
{
    kvassertAs(transition >= 0, "transition>=0");
    kvassertAs(transition < count, "transition<count");
    return transition >= 0 && transition < count;
}

bool CTileSet::checkDisplacementSlot(sint32 slot)
{
    kvassertAs(slot >= FirstDisplace, "displacement>=FirstDisplace");
    kvassertAs(slot <= LastDisplace, "displacement<=LastDisplace");
    return slot >= FirstDisplace && slot <= LastDisplace;
}

bool CTileSet::checkIndex128(sint32 indexInSet) const
{
    kvassertAs(indexInSet >= 0, "indexInTileSet>=0");
    kvassertAs(indexInSet < std::ssize(_Tile128), "indexInTileSet<(sint)_Tile128.size()");
    return indexInSet >= 0 && indexInSet < std::ssize(_Tile128);
}

bool CTileSet::checkIndex256(sint32 indexInSet) const
{
    kvassertAs(indexInSet >= 0, "indexInTileSet>=0");
    kvassertAs(indexInSet < std::ssize(_Tile256), "indexInTileSet<(sint)_Tile256.size()");
    return indexInSet >= 0 && indexInSet < std::ssize(_Tile256);
}

void CTileSet::newTile128(sint32 &indexInSet, CTileBank &bank)
{
    indexInSet = appendNewTile(_Tile128, bank);
}

void CTileSet::newTile256(sint32 &indexInSet, CTileBank &bank)
{
    indexInSet = appendNewTile(_Tile256, bank);
}

void CTileSet::removeTile128(sint32 indexInSet, CTileBank &bank)
{
    if (checkIndex128(indexInSet))
        removeTile(_Tile128, indexInSet, bank);
}

void CTileSet::removeTile256(sint32 indexInSet, CTileBank &bank)
{
    if (checkIndex256(indexInSet))
        removeTile(_Tile256, indexInSet, bank);
}

void CTileSet::removeTile(std::vector<sint32> &tiles, sint32 indexInSet, CTileBank &bank)
{
    // The order matters. The number is fetched before the erase, and the tile leaves the list
    // before the borders are looked at, because freeTile may cut it off the end of the bank and
    // getTile must not be asked for it again.
    const sint32 tile = tiles[indexInSet];
    tiles.erase(tiles.begin() + indexInSet);
    bank.freeTile(tile);
    for (const CTile::TBitmap kind : CTile::BitmapKinds)
        dropBordersWithoutTiles(bank, kind);
}

void CTileSet::setTile128File(sint32 indexInSet, const std::string &name, CTile::TBitmap kind, CTileBank &bank)
{
    if (checkIndex128(indexInSet))
        setPlainTileFile(bank.getTile(_Tile128[indexInSet]), name, kind);
}

void CTileSet::setTile256File(sint32 indexInSet, const std::string &name, CTile::TBitmap kind, CTileBank &bank)
{
    if (checkIndex256(indexInSet))
        setPlainTileFile(bank.getTile(_Tile256[indexInSet]), name, kind);
}

void CTileSet::clearTile128File(sint32 indexInSet, CTile::TBitmap kind, CTileBank &bank)
{
    if (checkIndex128(indexInSet))
        clearTileFile(_Tile128[indexInSet], kind, bank);
}

void CTileSet::clearTile256File(sint32 indexInSet, CTile::TBitmap kind, CTileBank &bank)
{
    if (checkIndex256(indexInSet))
        clearTileFile(_Tile256[indexInSet], kind, bank);
}

void CTileSet::clearTileFile(sint32 tile, CTile::TBitmap kind, CTileBank &bank)
{
    // A transition slot without a tile holds -1, for which there is no name to clear.
    if (tile != -1)
        bank.getTile(tile).clearBitmapFile(kind);
    dropBordersWithoutTiles(bank, kind);
}

void CTileSet::setTileTransition(TTransition transition, const std::string &name, CTile::TBitmap kind, CTileBank &bank,
                                 const CTileBorder &border)
{
    // Alpha is turned away here because it needs a rotation as well, which setTileTransitionAlpha
    // takes.
    if (!checkColorKind(kind) || !checkTransitionIndex(transition))
        return;
    bank.getTile(getTransitionTile(transition)).setBitmapFile(kind, name);
    _BorderTransition[transition][kind] = border;
}

void CTileSet::setTileTransitionAlpha(TTransition transition, const std::string &name, CTileBank &bank,
                                      const CTileBorder &border, uint8 rot)
{
    if (!checkTransitionIndex(transition))
        return;
    CTile &tile = bank.getTile(getTransitionTile(transition));
    tile.setBitmapFile(CTile::alpha, name);
    // The rotation is stored in the tile, not in the set, and has to be in the range 0 to 3.
    tile.setRotAlpha(rot);
    _BorderTransition[transition][CTile::alpha] = border;
}

void CTileSet::clearTransitionFile(TTransition transition, CTile::TBitmap kind, CTileBank &bank)
{
    if (!checkTransitionIndex(transition))
        return;
    // A transition's border belongs to this one picture and goes with it, while the borders of the
    // plain tiles may still be needed by others.
    _BorderTransition[transition][kind].clear();
    clearTileFile(getTransitionTile(transition), kind, bank);
}

void CTileSet::dropBordersWithoutTiles(const CTileBank &bank, CTile::TBitmap kind)
{
    // Plain tiles have no reference edges for alpha.
    if (kind == CTile::alpha)
        return;

    // One picture of this kind left anywhere in the set, in a plain tile or a transition, keeps
    // both borders. The test for -1 must come first, as getTile needs a real index.
    const auto hasPicture = [&](sint32 tile) { return tile != -1 && !bank.getTile(tile).getBitmapFile(kind).empty(); };
    if (std::ranges::any_of(_Tile128, hasPicture) || std::ranges::any_of(_Tile256, hasPicture) ||
        std::ranges::any_of(_TileTransition, hasPicture, &CTransitionSlot::getTile))
        return;
    _Border128[kind].clear();
    _Border256[kind].clear();
}

uint32 CTileSet::setDisplacement(sint32 slot, const std::string &fileName, CTileBank &bank)
{
    // A bad slot yields 0, which is also the number of the flat map, so the result alone does not
    // show the failure.
    if (!checkDisplacementSlot(slot))
        return 0;
    // The name may be that of the entry about to be released.
    const std::string name = fileName;
    // Clearing first lets the new name take over the old map's index if no other slot uses that
    // map.
    clearDisplacement(slot, bank);
    _DisplacementSlot[slot] = bank.findOrAddDisplacementMap(name);
    return _DisplacementSlot[slot];
}

void CTileSet::clearDisplacement(sint32 slot, CTileBank &bank)
{
    // The slot is set to 0 before the bank is called, since a map still named by a set is not
    // removed. A slot holding 5 becomes 0, and 5 is passed on; the map stays if another slot holds
    // 5 too.
    if (checkDisplacementSlot(slot))
        bank.removeDisplacementMap(std::exchange(_DisplacementSlot[slot], 0));
}

void CTileSet::loadTileVegetableDesc()
{
    if (_VegetableDescFile.empty())
        return;
    // A failed load is only logged, so one bad file does not keep CTileBank::loadVegetableDescs
    // from going on to the next set.
    try
    {
        readRecord(CPath::lookup(_VegetableDescFile), _VegetableDesc);
    }
    catch (const Exception &error)
    {
        kvinfo("Error loading TileVegetableDesc: %s", error.what());
    }
}

void CTileSet::stripEditorData()
{
    // Names and borders go, but tile numbers, displacement slots and the vegetable description
    // stay, so the bank's lookups by tile still work.
    _Name.clear();
    _ChildNames.clear();
    std::ranges::for_each(_Border128, &CTileBorder::clear);
    std::ranges::for_each(_Border256, &CTileBorder::clear);
    for (auto &borders : _BorderTransition)
        std::ranges::for_each(borders, &CTileBorder::clear);
}

void CTileSet::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(5);
    // Later additions stand first in the stream, and reading and writing share these calls, so
    // their order is the format. A new field needs a higher version and a test of its own.
    if (version >= 5)
        stream.serial(_SurfaceTag);
    if (version >= 4)
        stream.serial(_KeepOrientation);
    if (version >= 3)
        stream.serial(_VegetableDescFile);
    if (version >= 2)
        stream.serial(_DisplacementSlot);
    // Version 1 named its displacement maps itself.
    if (version == 1)
        stream.read<std::array<std::string, CountDisplace>>();

    stream.serial(_Name, _Tile128, _Tile256, _TileTransition, _ChildNames);
    serialBorders(stream, version);
}

void CTileSet::serialBorders(IStream &stream, uint32 version)
{
    for (TBaseBorders *borders : {&_Border128, &_Border256})
    {
        stream.serial(*borders);
        // Version 0 has one more border after each of the two groups; it is read and dropped, or
        // all that follows would be misread.
        if (version == 0)
            stream.read<CTileBorder>();
    }
    for (auto &borders : _BorderTransition)
    {
        stream.serial(borders);
        if (version == 0)
        {
            // From version 0 only the additive transition borders are kept. The other two have to
            // be read all the same before they are cleared.
            borders[CTile::diffuse].clear();
            borders[CTile::alpha].clear();
        }
    }
}

} // namespace KV3D
