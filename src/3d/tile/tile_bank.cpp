/*
 * Owns lands, tile sets, tiles and displacement maps, which refer to one another by index. Tiles
 * and maps must therefore keep their positions: a freed one is marked and reused later, and only
 * free entries at the end are cut off. _TileXRef leads from a tile back to its set; it is a
 * snapshot, so rebuildXRef has to run after sets or tiles change and before lookups by tile
 * number.
 */
#include "wyx/3d/tile/tile_bank.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <utility>

namespace KV3D
{

CTileBank::CTileBank()
{
    // Map 0 is the flat map that a cleared displacement slot refers to, so it has to come before
    // all others.
    _DisplacementMap.emplace_back().makeEmpty();
}

void CTileBank::clearAll()
{
    *this = CTileBank();
    _DisplacementMap.clear();
}

sint32 CTileBank::appendLand(const std::string &name)
{
    CTileLandDef land;
    land.setName(name);
    _LandVector.push_back(std::move(land));
    return getLandCount() - 1;
}

void CTileBank::removeLand(sint32 landIndex)
{
    kvassertAs(landIndex >= 0, "landIndex>=0");
    kvassertAs(landIndex < getLandCount(), "landIndex<(sint)_LandVector.size()");
    if (landIndex >= 0 && landIndex < getLandCount())
        _LandVector.erase(_LandVector.begin() + landIndex);
}

sint32 CTileBank::appendTileSet(const std::string &name)
{
    CTileSet tileSet;
    tileSet.setName(name);
    for (CTransitionSlot &slot : tileSet._TileTransition)
        slot._Tile = allocTile();
    _TileSetVector.push_back(std::move(tileSet));
    return getTileSetCount() - 1;
}

void CTileBank::removeTileSet(sint32 setIndex)
{
    kvassertAs(setIndex >= 0, "setIndex>=0");
    kvassertAs(setIndex < getTileSetCount(), "setIndex<(sint)_TileSetVector.size()");
    if (setIndex < 0 || setIndex >= getTileSetCount())
        return;

    for (const CTransitionSlot &slot : _TileSetVector[setIndex]._TileTransition)
    {
        if (slot.getTile() != -1)
            freeTile(slot.getTile());
    }
    // Later sets move down by one, so set indexes held elsewhere, _TileXRef included, are out of
    // date after this.
    _TileSetVector.erase(_TileSetVector.begin() + setIndex);
}

void CTileBank::xchgTileset(sint32 firstTileSet, sint32 secondTileSet)
{
    const auto exists = [this](sint32 index) { return index >= 0 && index < getTileSetCount(); };
    kvassertAs(exists(firstTileSet), "(firstTileSet>=0)&&(firstTileSet<(sint)_TileSetVector.size())");
    kvassertAs(exists(secondTileSet), "(secondTileSet>=0)&&(secondTileSet<(sint)_TileSetVector.size())");
    if (exists(firstTileSet) && exists(secondTileSet) && firstTileSet != secondTileSet)
        std::swap(_TileSetVector[firstTileSet], _TileSetVector[secondTileSet]);
}

sint32 CTileBank::allocTile()
{
    // The first free tile is reused before the vector grows. Growing may move the tiles, so a
    // reference from getTile must not be kept across this call.
    auto tile = std::ranges::find_if(_TileVector, &CTile::isFree);
    if (tile == _TileVector.end())
        tile = _TileVector.emplace(tile);
    // Setting a name, even an empty one, also clears the free flag. Without this loop the next
    // call would hand out the same tile again.
    for (const CTile::TBitmap kind : CTile::BitmapKinds)
        tile->setBitmapFile(kind, {});
    return static_cast<sint32>(tile - _TileVector.begin());
}

void CTileBank::freeTile(sint32 tileIndex)
{
    kvassertAs(tileIndex >= 0, "tileIndex>=0");
    kvassertAs(tileIndex < getTileCount(), "tileIndex<(sint)_TileVector.size()");
    if (tileIndex < 0 || tileIndex >= getTileCount())
        return;

    _TileVector[tileIndex].free();
    // Cutting only at the end leaves all other indexes valid. With tiles 0 to 4, freeing 3 leaves
    // a hole, and freeing 4 after that removes both.
    while (!_TileVector.empty() && _TileVector.back().isFree())
        _TileVector.pop_back();
}

sint32 CTileBank::countBitmaps(CTile::TBitmap kind) const
{
    std::set<std::string> names;
    for (const CTile &tile : _TileVector)
    {
        // Names are compared in lower case, so Grass.tga and grass.TGA on two tiles count as one
        // picture.
        if (!tile.isFree() && !tile.getBitmapFile(kind).empty())
            names.insert(KVMISC::toLower(tile.getBitmapFile(kind)));
    }
    return static_cast<sint32>(names.size());
}

void CTileBank::rebuildXRef()
{
    _TileXRef.resize(_TileVector.size());
    // The resize keeps old entries, so each is reset first; a tile that no set names stays at -1.
    for (CTileXRefEntry &entry : _TileXRef)
        entry.TileSet = -1;

    for (sint32 setIndex = 0; setIndex < getTileSetCount(); ++setIndex)
    {
        const CTileSet &tileSet = _TileSetVector[setIndex];
        const auto place = [&](sint32 tile, size_t number, TTileKind kind)
        {
            // Numbers without a tile, such as the -1 of an empty transition slot, are passed over.
            // If a tile is named more than once, the last place visited wins.
            if (tile >= 0 && tile < getTileCount())
                _TileXRef[tile] = {setIndex, static_cast<sint32>(number), kind};
        };
        for (size_t number = 0; number < tileSet._Tile128.size(); ++number)
            place(tileSet._Tile128[number], number, Tile128);
        for (size_t number = 0; number < tileSet._Tile256.size(); ++number)
            place(tileSet._Tile256[number], number, Tile256);
        for (size_t number = 0; number < tileSet._TileTransition.size(); ++number)
            place(tileSet._TileTransition[number].getTile(), number, Transition);
    }
}

void CTileBank::getTileXRef(sint32 tile, sint32 &tileSet, sint32 &number, TTileKind &kind) const
{
    const auto known = static_cast<sint32>(_TileXRef.size());
    kvassertAs(tile >= 0, "tile>=0");
    kvassertAs(tile < known, "tile<(sint)_TileXRef.size()");
    // An unknown tile gets the values of a default entry, so the three outputs are written in
    // either case.
    const CTileXRefEntry entry = tile >= 0 && tile < known ? _TileXRef[tile] : CTileXRefEntry();
    tileSet = entry.TileSet;
    number = entry.Number;
    kind = entry.Kind;
}

const CTileSet *CTileBank::findTileSetOfTile(uint32 tile) const
{
    // A negative number passed in turns into a huge unsigned one and ends here as well.
    if (tile >= _TileXRef.size())
        return nullptr;
    // The set index is tested again because sets may have been removed since the table was built.
    const sint32 setIndex = _TileXRef[tile].TileSet;
    return setIndex >= 0 && setIndex < getTileSetCount() ? &_TileSetVector[setIndex] : nullptr;
}

const sint8 *CTileBank::getTileNoiseMap(uint32 tileNumber, uint32 subNoise) const
{
    // Null is returned for a bank without maps and for a bad sub noise or slot, so callers have to
    // test for it. A tile that belongs to no set gets the flat map 0.
    if (_DisplacementMap.empty())
        return nullptr;
    const CTileSet *tileSet = findTileSetOfTile(tileNumber);
    if (!tileSet)
        return _DisplacementMap[0].getValues();

    kvassertAs(subNoise < CTileSet::CountDisplace, "tileSubNoise<CTileSet::CountDisplace");
    if (subNoise >= CTileSet::CountDisplace || tileSet->_DisplacementSlot[subNoise] >= _DisplacementMap.size())
        return nullptr;
    CDisplacementMapEntry &map = _DisplacementMap[tileSet->_DisplacementSlot[subNoise]];
    // Maps are loaded on first use, which changes the entry although this method is const. load
    // joins directory and name as they are, so a path that is not empty has to end with a
    // separator.
    if (!map.getValues())
        map.load(_AbsolutePath);
    return map.getValues();
}

uint32 CTileBank::findOrAddDisplacementMap(const std::string &fileName)
{
    const std::string name = KVMISC::toLower(fileName);
    auto map = std::ranges::find(_DisplacementMap, name, &CDisplacementMapEntry::getFileName);
    if (map == _DisplacementMap.end())
    {
        // An entry with an empty name was released; taking it over gives the new map an index
        // without moving any other.
        map = std::ranges::find(_DisplacementMap, std::string(), &CDisplacementMapEntry::getFileName);
        if (map == _DisplacementMap.end())
            map = _DisplacementMap.emplace(map);
        map->release();
        map->setFileName(name);
    }
    return static_cast<uint32>(map - _DisplacementMap.begin());
}

void CTileBank::removeDisplacementMap(uint32 mapId)
{
    kvassertAs(mapId < _DisplacementMap.size(), "mapId<_DisplacementMap.size()");
    const auto usesMap = [mapId](const CTileSet &tileSet)
    { return std::ranges::count(tileSet._DisplacementSlot, mapId) > 0; };
    // Map 0 stays for good, and so does a map that a slot of some set still names. A caller giving
    // up a map must reset its own slot first.
    if (mapId == 0 || mapId >= _DisplacementMap.size() || std::ranges::any_of(_TileSetVector, usesMap))
        return;

    _DisplacementMap[mapId].release();
    // A map released in the middle leaves a hole for findOrAddDisplacementMap. Only when the last
    // one goes are it and the holes before it cut off, down to map 0 at most.
    if (mapId + 1 < _DisplacementMap.size())
        return;
    while (_DisplacementMap.size() > 1 && _DisplacementMap.back().getFileName().empty())
        _DisplacementMap.pop_back();
}

const CTileVegetableDesc &CTileBank::vegetableDescOfTile(uint32 tile) const
{
    // Tiles without a set share this one default description, so a reference can be returned in
    // both cases.
    static const CTileVegetableDesc bareGround;
    const CTileSet *tileSet = findTileSetOfTile(tile);
    return tileSet ? tileSet->getVegetableDesc() : bareGround;
}

void CTileBank::loadVegetableDescs()
{
    std::ranges::for_each(_TileSetVector, &CTileSet::loadTileVegetableDesc);
}

sint32 CTileBank::registerVegetables(CVegetableManager *manager)
{
    for (CTileSet &tileSet : _TileSetVector)
        tileSet.getVegetableDesc().registerToManager(manager);
    return getTileSetCount();
}

void CTileBank::stripEditorData()
{
    std::ranges::for_each(_TileSetVector, &CTileSet::stripEditorData);
    _LandVector.clear();
}

} // namespace KV3D
