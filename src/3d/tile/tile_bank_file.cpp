/*
 * Streams the tile bank and rewrites the file names it stores. After a read, tile numbers are
 * checked first, then the cross-reference is built, and the upgrade from version 2 comes last
 * because it walks that table. The changes to tile file names differ only in the function they
 * pass to renameTileFiles.
 */
#include "wyx/3d/tile/tile_bank.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr uint32 OldestVersion = 2;
constexpr uint32 CurrentVersion = 4;

std::string withoutDirectory(const std::string &name)
{
    // Either separator may occur: tiles\grass.tga and tiles/grass.tga both become grass.tga.
    size_t separator = name.rfind('\\');
    if (separator == std::string::npos)
        separator = name.rfind('/');
    return separator == std::string::npos ? name : name.substr(separator + 1);
}

std::string asDds(const std::string &name)
{
    // The search is case sensitive: grass.tga becomes grass.dds, while GRASS.TGA is returned
    // unchanged.
    size_t extension = name.rfind(".tga");
    if (extension == std::string::npos)
        extension = name.rfind(".png");
    return extension == std::string::npos ? name : std::string(name).replace(extension, 4, ".dds");
}

std::string withSuffix(const std::string &name, const std::string &suffix)
{
    // An empty name means no picture and must stay empty; a suffix and a dot alone would pass for
    // a file name.
    if (name.empty())
        return name;
    return CFile::getPath(name) + CFile::getBaseName(name) + suffix + "." + CFile::getExtension(name);
}

} // namespace

void CTileLandDef::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(_Name, _TileSetNames);
}

void CTileBank::serial(IStream &stream)
{
    stream.serialMagicCheck("BANK");
    const uint32 version = stream.serialClassVersion(CurrentVersion);
    if (version < OldestVersion)
        throw EOlderStream();
    if (version > CurrentVersion)
        throw ENewerStream(stream);

    // The order of these calls is the stream layout. A member that the version lacks keeps the
    // value it had before the read.
    if (version >= 4)
        stream.serial(_DisplacementMap);
    if (version >= 3)
        stream.serial(_AbsolutePath);
    stream.serial(_LandVector, _TileSetVector, _TileVector);
    if (!stream.isReading())
        return;

    if (version >= 4)
    {
        // Cleared displacement slots refer to map 0, so it is made the flat map whatever the
        // stream held, and an empty list grows to hold it.
        _DisplacementMap.resize(std::max<size_t>(_DisplacementMap.size(), 1));
        _DisplacementMap[0].makeEmpty();
    }
    checkTileNumbers(stream);
    rebuildXRef();
    if (version == 2)
        upgradeFromVersion2();
}

void CTileBank::checkTileNumbers(const IStream &stream) const
{
    const auto exists = [this](sint32 tile) { return tile >= 0 && tile < getTileCount(); };
    // A transition slot may hold -1 for no tile, but the plain lists may name only tiles that
    // exist.
    const auto isUsable = [&](const CTransitionSlot &slot) { return slot.getTile() == -1 || exists(slot.getTile()); };
    for (const CTileSet &tileSet : _TileSetVector)
    {
        stream.checkData(std::ranges::all_of(tileSet._Tile128, exists) &&
                             std::ranges::all_of(tileSet._Tile256, exists) &&
                             std::ranges::all_of(tileSet._TileTransition, isUsable),
                         "a tile set names a tile that the bank lacks");
    }
}

void CTileBank::upgradeFromVersion2()
{
    // The transition pictures of that version cannot be used any more.
    _AbsolutePath.clear();
    for (const CTileXRefEntry &entry : _TileXRef)
    {
        // TileSet has to be tested as well, because rebuildXRef resets nothing else and a tile
        // outside all sets may carry an old Kind.
        if (entry.TileSet == -1 || entry.Kind != Transition)
            continue;
        _TileSetVector[entry.TileSet].clearTransitionFile(entry.Number, CTile::diffuse, *this);
        _TileSetVector[entry.TileSet].clearTransitionFile(entry.Number, CTile::alpha, *this);
    }
}

void CTileBank::renameTileFiles(const std::function<std::string(const std::string &)> &rename)
{
    // The function is given empty names too and has to return them empty, or a tile without a
    // picture would seem to have one.
    for (CTile &tile : _TileVector)
        std::ranges::transform(tile._BitmapFile, tile._BitmapFile.begin(), rename);
}

void CTileBank::normalizeAllPaths()
{
    renameTileFiles(withoutDirectory);
    for (CDisplacementMapEntry &map : _DisplacementMap)
        map.setFileName(withoutDirectory(map.getFileName()));
}

void CTileBank::convertBitmapsToDds()
{
    renameTileFiles(asDds);
}

void CTileBank::markAllTilesInUse()
{
    // Only the free bit is cleared, so holes left by freeTile become used tiles that keep their
    // names, and allocTile no longer hands them out.
    for (CTile &tile : _TileVector)
        tile._Flags &= ~KV3D_CTILE_FREE_FLAG;
}

void CTileBank::appendSuffixToTileFiles(const std::string &suffix)
{
    renameTileFiles([&](const std::string &name) { return withSuffix(name, suffix); });
}

void CTileBank::appendSuffixToVegetableDescFiles(const std::string &suffix)
{
    for (CTileSet &tileSet : _TileSetVector)
        tileSet.setVegetableDescFile(withSuffix(tileSet.getVegetableDescFile(), suffix));
}

} // namespace KV3D
