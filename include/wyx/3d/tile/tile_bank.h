#pragma once

#include "wyx/3d/tile/displacement_map.h"
#include "wyx/3d/tile/tile.h"
#include "wyx/3d/tile/tile_set.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace KV3D
{

class CVegetableManager;

/// A named group of tile sets, for the editor. Nothing checks that the sets exist.
class CTileLandDef
{
public:
    const std::string &getName() const { return _Name; }
    void setName(const std::string &name) { _Name = name; }

    const std::set<std::string> &getTileSetNames() const { return _TileSetNames; }
    void addTileSetName(const std::string &name) { _TileSetNames.insert(name); }
    void removeTileSetName(const std::string &name) { _TileSetNames.erase(name); }

    void serial(IStream &stream);

private:
    std::string _Name;
    std::set<std::string> _TileSetNames;
};

/// The catalogue of the ground textures (".bank"). Zones name a tile by its number here, which never changes.
///
/// The plain accessors throw std::out_of_range for a bad index; the other operations report an assertion and do
/// nothing.
class CTileBank
{
public:
    enum TTileKind : sint32
    {
        Tile128,
        Tile256,
        Transition,
        NotPlaced
    };

    /// The place of a tile in its set. Number and kind mean nothing when the set is -1.
    struct CTileXRefEntry
    {
        sint32 TileSet = -1;
        sint32 Number = 0;
        TTileKind Kind = NotPlaced;
    };

    /// Empty but for displacement map 0.
    CTileBank();

    /// Removes even displacement map 0.
    void clearAll();

    // Lands

    sint32 getLandCount() const { return static_cast<sint32>(_LandVector.size()); }
    const CTileLandDef &getLand(sint32 index) const { return _LandVector.at(index); }
    CTileLandDef &getLand(sint32 index) { return _LandVector.at(index); }
    sint32 appendLand(const std::string &name);
    void removeLand(sint32 landIndex);

    // Tile sets

    sint32 getTileSetCount() const { return static_cast<sint32>(_TileSetVector.size()); }
    const CTileSet &getTileSet(sint32 index) const { return _TileSetVector.at(index); }
    CTileSet &getTileSet(sint32 index) { return _TileSetVector.at(index); }
    /// The new set has a tile, without pictures, for each transition.
    sint32 appendTileSet(const std::string &name);
    /// Frees its transitions only: remove its plain tiles first.
    void removeTileSet(sint32 setIndex);
    void xchgTileset(sint32 firstTileSet, sint32 secondTileSet);

    // Tiles

    sint32 getTileCount() const { return static_cast<sint32>(_TileVector.size()); }
    const CTile &getTile(sint32 index) const { return _TileVector.at(index); }
    CTile &getTile(sint32 index) { return _TileVector.at(index); }
    /// The lowest free number, or a new one.
    sint32 allocTile();
    /// Free tiles at the end of the bank are dropped.
    void freeTile(sint32 tileIndex);
    /// How many different pictures of that kind the tiles in use name, ignoring case.
    sint32 countBitmaps(CTile::TBitmap kind) const;

    /// Must follow any edit of the sets, before the queries by tile number. Reading calls it.
    void rebuildXRef();
    void getTileXRef(sint32 tile, sint32 &tileSet, sint32 &number, TTileKind &kind) const;
    /// Null for a tile that no set holds, and for any number outside the bank.
    const CTileSet *findTileSetOfTile(uint32 tile) const;

    // File names

    /// What stands in front of the names of the pictures.
    const std::string &getAbsolutePath() const { return _AbsolutePath; }
    void setAbsolutePath(const std::string &path) { _AbsolutePath = path; }
    /// Drops the directories from the names of tiles and displacement maps.
    void normalizeAllPaths();
    /// Turns ".tga", else ".png", into ".dds" in the tiles' names. Letter case counts.
    void convertBitmapsToDds();
    /// Clears the free flag of every tile, as a bank that is only drawn from wants it.
    void markAllTilesInUse();
    /// The suffix goes in front of the extension.
    void appendSuffixToTileFiles(const std::string &suffix);
    void appendSuffixToVegetableDescFiles(const std::string &suffix);

    // Displacement maps

    /// The 32 x 32 values that roughen a tile: all 0 for a tile outside every set, null when the map does not exist.
    /// The first call for a map loads it, and must not overlap a call on another thread.
    const sint8 *getTileNoiseMap(uint32 tileNumber, uint32 subNoise) const;
    /// Names are kept in lower case.
    uint32 findOrAddDisplacementMap(const std::string &fileName);
    /// Does nothing for map 0 or while a set uses the map. The other maps keep their numbers.
    void removeDisplacementMap(uint32 mapId);
    uint32 getDisplacementMapCount() const { return static_cast<uint32>(_DisplacementMap.size()); }
    const std::string &getDisplacementMapFile(uint32 mapId) const { return _DisplacementMap.at(mapId).getFileName(); }
    void setDisplacementMapFile(uint32 mapId, const std::string &name) { _DisplacementMap.at(mapId).setFileName(name); }

    // Vegetation

    /// An empty description for a tile outside every set.
    const CTileVegetableDesc &vegetableDescOfTile(uint32 tile) const;
    void loadVegetableDescs();
    /// Returns the number of tile sets.
    sint32 registerVegetables(CVegetableManager *manager);

    /// Drops what the game does not need: the lands, and the names and borders of the sets.
    void stripEditorData();

    /// Throws EInvalidDataStream when a set names a tile that the file lacks. Discard a bank that failed to load.
    void serial(IStream &stream);

private:
    void renameTileFiles(const std::function<std::string(const std::string &)> &rename);
    void checkTileNumbers(const IStream &stream) const;
    void upgradeFromVersion2();

    std::vector<CTileLandDef> _LandVector;
    std::vector<CTileSet> _TileSetVector;
    std::vector<CTile> _TileVector;
    std::vector<CTileXRefEntry> _TileXRef;
    mutable std::vector<CDisplacementMapEntry> _DisplacementMap;
    std::string _AbsolutePath;
};

} // namespace KV3D
