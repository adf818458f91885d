// The textures of the tiles in use, and those who want to hear of tiles.

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/texture_cross.h"
#include "wyx/3d/landscape/tile_callback.h"
#include "wyx/3d/texture/texture_file.h"

#include <algorithm>
#include <atomic>

namespace KV3D
{
namespace
{

// One for each value of the 16-bit tile number.
constexpr uint32 NumTileIds = 1 << 16;

// Shared by every landscape, so that a callback told by several can tell their tiles apart.
std::atomic<uint64> LastTileID = 0;

/// Returns the end of the range.
uint32 checkTileRange(uint32 tileStart, uint32 nbTiles)
{
    // Summed in 64 bits so that a large start cannot wrap round to a small end. A start of 65000
    // with 1000 tiles gives 66000, which is cut to 65536 even where the assertions are compiled
    // out.
    const uint64 end = uint64(tileStart) + nbTiles;
    kvassertAs(nbTiles <= NumTileIds, "nbTiles<=65536");
    kvassertAs(end <= NumTileIds, "tileStart+nbTiles<=65536");
    return static_cast<uint32>(std::min<uint64>(end, NumTileIds));
}

// The pass may be null, as it is for a tile with no additive picture. Textures that the driver
// already has are skipped.
void uploadTextures(IDriver &driver, const CPatchRdrPass *pass)
{
    if (!pass)
        return;
    for (ITexture *texture : {pass->TextureDiffuse.get(), pass->TextureAlpha.get()})
        if (texture && !texture->getDriverTexture())
            driver.prepareTexture(*texture);
}

/// False when something had to go.
bool eraseMisfitPixels(CFarTile &tile, uint32 tileSide)
{
    // Each kind of picture is checked by itself. One order of the wrong size costs that kind its
    // pixels, while the other kind is kept.
    bool valid = true;
    for (const CTile::TBitmap kind : {CTile::diffuse, CTile::additive})
        for (uint32 order = 0; order < CFarTile::OrderCount && tile.hasPixels(kind); ++order)
        {
            const uint32 side = CFarTile::sideOf(tileSide, order);
            // One entry for each pixel of a square picture. Erasing also ends the loop, whose
            // condition asks again whether the kind has pixels.
            if (tile.getPixels(kind, order).size() == side * side)
                continue;
            tile.erasePixels(kind);
            valid = false;
        }
    return valid;
}

bool eraseMisfitPixels(CFarTileBank &farBank, const CTileSet &tileSet)
{
    bool valid = true;
    const auto check = [&](sint32 tile, uint32 tileSide)
    {
        // Numbers outside the bank are passed over and do not count as misfits.
        if (tile >= 0 && tile < farBank.getTileCount())
            valid &= eraseMisfitPixels(farBank.getTile(tile), tileSide);
    };
    for (const sint32 tile : tileSet.getTiles128())
        check(tile, 128);
    for (const sint32 tile : tileSet.getTiles256())
        check(tile, 256);
    for (CTileSet::TTransition transition = 0; transition < CTileSet::count; ++transition)
        check(tileSet.getTransitionTile(transition), 128);
    return valid;
}

/// On a copy, because a callback may add or remove callbacks: those that it adds wait for the next tile, and those that
/// it removes, which it may have freed, are passed over.
template <class TCall>
void forEachTileCallback(const std::vector<ITileCallback *> &callbacks, const TCall &call)
{
    const std::vector<ITileCallback *> listed = callbacks;
    for (ITileCallback *callback : listed)
        if (std::ranges::find(callbacks, callback) != callbacks.end())
            call(*callback);
}

} // namespace

// Returns null when there is no tile or no file is named for this kind. Textures are kept by full
// path, so tiles that name the same file share one, and the map's reference keeps the returned
// pointer alive.
ITexture *CLandscape::findTileTexture(const CTile *tile, CTile::TBitmap kind)
{
    if (!tile || tile->getBitmapFile(kind).empty())
        return nullptr;

    const std::string path = TileBank.getAbsolutePath() + tile->getBitmapFile(kind);
    CCountedPtr<ITexture> &texture = _TileTextures[path];
    if (!texture)
    {
        // The settings are applied on creation alone, so a file used for two kinds keeps the
        // wrapping of the kind that asked first.
        const ITexture::WrapMode wrap = kind == CTile::alpha ? ITexture::Clamp : ITexture::Repeat;
        texture = new CTextureFile(path);
        texture->setWrapS(wrap);
        texture->setWrapT(wrap);
        texture->setUploadFormat(ITexture::DXTC5);
        texture->setUsageCategory(_TileMemoryCategory);
    }
    return texture;
}

// Tiles with the same pair of textures share a pass and are drawn together. Each call counts one
// user, which releaseTile has to take back. The returned pointer stays in the tile's info, so the
// container must not move its passes when it grows.
CPatchRdrPass *CLandscape::acquireTileRdrPass(ITexture *diffuse, ITexture *alpha)
{
    const auto matches = [=](const CPatchRdrPass &pass)
    { return pass.TextureDiffuse == diffuse && pass.TextureAlpha == alpha; };

    const auto found = std::ranges::find_if(_TileRenderPasses, matches);
    CPatchRdrPass &pass = found != _TileRenderPasses.end() ? *found : _TileRenderPasses.emplace_back();
    pass.TextureDiffuse = diffuse;
    pass.TextureAlpha = alpha;
    ++pass.RefCount;
    return &pass;
}

// Loads a tile at its first use and afterwards returns the stored entry, so its passes are counted
// once however many patches ask.
const CLandscape::CTileInfo &CLandscape::loadTile(uint16 tileId)
{
    const auto [entry, isNew] = _TileInfos.try_emplace(tileId);
    CTileInfo &info = entry->second;
    if (!isNew)
        return info;

    // A number beyond the bank is not an error here. It has no textures, and so ends up with the
    // cross, without the warning that a known tile gets.
    const CTile *tile = tileId < TileBank.getTileCount() ? &TileBank.getTile(tileId) : nullptr;
    ITexture *const diffuse = findTileTexture(tile, CTile::diffuse);
    ITexture *const additive = findTileTexture(tile, CTile::additive);
    ITexture *const alpha = findTileTexture(tile, CTile::alpha);
    if (tile && !diffuse)
        kvwarning("Missing Tile diffuse texname: %d", tileId);

    // The diffuse pass always exists, while the additive one may be null. A new cross is made for
    // each tile that lacks a picture, so such tiles do not share a pass, and the pass holds the
    // reference that keeps the cross alive.
    info.DiffuseRdrPass = acquireTileRdrPass(diffuse ? diffuse : new CTextureCross, alpha);
    info.AdditiveRdrPass = additive ? acquireTileRdrPass(additive, alpha) : nullptr;
    info.RotAlpha = tile ? tile->getRotAlpha() : 0;
    return info;
}

// Forgets the tile and gives up its share of the passes. A pass that falls to zero stays in the
// list until releaseTiles removes it.
void CLandscape::releaseTile(uint16 tileId)
{
    const auto entry = _TileInfos.extract(tileId);
    kvassertAs(!entry.empty(), "tileInfo!=NULL");
    if (entry.empty())
        return;
    for (CPatchRdrPass *pass : {entry.mapped().AdditiveRdrPass, entry.mapped().DiffuseRdrPass})
        if (pass)
            --pass->RefCount;
}

CPatchRdrPass *CLandscape::getTileRenderPass(uint16 tileId, bool additive)
{
    const CTileInfo &info = loadTile(tileId);
    return additive ? info.AdditiveRdrPass : info.DiffuseRdrPass;
}

void CLandscape::getTileUvScaleBiasRot(uint16 tileId, CTile::TBitmap kind, CVector &uvScaleBias, uint8 &rotAlpha)
{
    // Each picture is a texture of its own.
    uvScaleBias = {0, 0, 1};
    // Only the mask has a rotation; the other kinds report 0.
    rotAlpha = kind == CTile::alpha ? loadTile(tileId).RotAlpha : 0;
}

// Null when the tile has no such picture. In the case of a missing additive picture, uvScaleBias
// is left untouched. The mask is read from the diffuse pass, which is there for each loaded tile.
CCountedPtr<ITexture> CLandscape::getTileTexture(uint16 tileId, CTile::TBitmap kind, CVector &uvScaleBias)
{
    const CPatchRdrPass *pass = getTileRenderPass(tileId, kind == CTile::additive);
    if (!pass)
        return nullptr;
    uint8 rotAlpha = 0;
    getTileUvScaleBiasRot(tileId, kind, uvScaleBias, rotAlpha);
    return kind == CTile::alpha ? pass->TextureAlpha : pass->TextureDiffuse;
}

// Loads the tiles of the range ahead of their use and uploads their textures. Tiles already loaded
// are skipped. The counter has 32 bits because the end can be 65536, which a 16-bit one would
// never reach.
void CLandscape::flushTiles(IDriver *driver, uint32 tileStart, uint32 nbTiles)
{
    for (uint32 tileId = tileStart, end = checkTileRange(tileStart, nbTiles); tileId < end; ++tileId)
    {
        if (_TileInfos.contains(static_cast<uint16>(tileId)))
            continue;
        const CTileInfo &info = loadTile(static_cast<uint16>(tileId));
        uploadTextures(*driver, info.DiffuseRdrPass);
        uploadTextures(*driver, info.AdditiveRdrPass);
    }
}

// Every patch first lets go of its tile coordinates, then the tiles are released and the unused
// passes removed, and last the patches build their coordinates again. In another order, tile
// materials would be left pointing at passes that are gone.
void CLandscape::releaseTiles(uint32 tileStart, uint32 nbTiles)
{
    const uint32 end = checkTileRange(tileStart, nbTiles);
    if (_TileInfos.empty() && _TileRenderPasses.empty())
        return;

    // The tile materials point at the passes, and so load again what they still need.
    const CUpdateScope update(*this, _LastRefineCenter);
    forEachPatch(&CPatch::deleteTileUvs);
    for (uint32 tileId = tileStart; tileId < end; ++tileId)
        if (_TileInfos.contains(static_cast<uint16>(tileId)))
            releaseTile(static_cast<uint16>(tileId));
    // Waits until the whole range is released, since tiles share passes. A pass used by three
    // tiles, two of them in the range, ends at a count of 1 and stays.
    _TileRenderPasses.remove_if([](const CPatchRdrPass &pass) { return pass.RefCount == 0; });
    forEachPatch(&CPatch::recreateTileUvs);
}

void CLandscape::releaseAllTiles()
{
    // With zones left, their patches would load their tiles again at the end of releaseTiles.
    kvassertAs(_Zones.empty(), "Zones.empty()");
    releaseTiles(0, NumTileIds);
}

// Rebuilds the coordinates without releasing tiles, so the loaded infos and passes remain in use.
// The far images are marked too, as they are made from the same tiles.
void CLandscape::refreshAllTileUvs()
{
    const CUpdateScope update(*this, _LastRefineCenter);
    forEachPatch(&CPatch::deleteTileUvs);
    forEachPatch(&CPatch::recreateTileUvs);
    forEachPatch(&CPatch::touchFarImages);
}

bool CLandscape::validateTileBanks()
{
    // With different counts the numbers of the two banks do not correspond, so no pixels are
    // compared or erased and the result is false. The vegetables are registered either way.
    const bool sameTiles = FarTileBank.getTileCount() == TileBank.getTileCount();
    bool valid = sameTiles;
    for (sint32 tileSet = 0; sameTiles && tileSet < TileBank.getTileSetCount(); ++tileSet)
        valid &= eraseMisfitPixels(FarTileBank, TileBank.getTileSet(tileSet));
    TileBank.registerVegetables(_VegetableManager.get());
    return valid;
}

void CLandscape::addTileCallback(ITileCallback *cb)
{
    kvassert(cb);
    kvassert(!isTileCallback(cb));
    if (!cb || isTileCallback(cb))
        return;
    // Comes before the callback is listed, so tiles announced during this call do not reach it.
    requireRenderData();
    _TileCallbacks.push_back(cb);
}

void CLandscape::removeTileCallback(ITileCallback *cb)
{
    kvassert(cb);
    kvassertAs(isTileCallback(cb), "it != _TileCallbacks.end()");
    std::erase(_TileCallbacks, cb);
}

bool CLandscape::isTileCallback(const ITileCallback *cb) const
{
    return std::ranges::find(_TileCallbacks, cb) != _TileCallbacks.end();
}

// The number is given even when nobody listens, because withdrawTile may later pass it to a
// callback added in the meantime. A callback must therefore accept the removal of a tile it was
// never told about.
void CLandscape::announceTile(const CPatch &patch, CTileMaterial &material)
{
    material.TileID = ++LastTileID;
    // Spares the evaluation of five points and a normal on the patch.
    if (_TileCallbacks.empty())
        return;

    const auto pointAt = [&](float s, float t)
    { return patch.evalAtTilePoint(material.TileS + s, material.TileT + t); };
    // The middle in tile units, turned into patch coordinates for the normal. A tile at S 3 and T
    // 5 has its middle at 3.5 and 5.5. The corners below run round the tile in order.
    const CUV center = patch.fromTileSpace({material.TileS + 0.5f, material.TileT + 0.5f});
    const CTileCallbackInfo info{material.TileID,
                                 {pointAt(0, 0), pointAt(1, 0), pointAt(1, 1), pointAt(0, 1)},
                                 pointAt(0.5f, 0.5f),
                                 patch.getCachedBezier()->evalNormal(center.u, center.v)};
    forEachTileCallback(_TileCallbacks, [&](ITileCallback &callback) { callback.tileAdded(info); });
}

void CLandscape::withdrawTile(const CTileMaterial &material) const
{
    forEachTileCallback(_TileCallbacks, [&](ITileCallback &callback) { callback.tileRemoved(material.TileID); });
}

} // namespace KV3D
