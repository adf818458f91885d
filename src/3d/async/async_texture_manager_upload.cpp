// The work of a frame: uploading within a budget, and choosing which textures get their fine versions.

#include "wyx/3d/async/async_file_manager_3d.h"
#include "wyx/3d/async/async_texture_manager.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/mesh/mesh_base_instance.h"

#include <algorithm>
#include <cmath>
#include <limits>

using KVMISC::CBitmap;

namespace KV3D
{

namespace
{

/// Only such a picture can be uploaded in parts, and loaded without its largest levels.
bool hasCompressedLevels(const CBitmap &bitmap)
{
    return CBitmap::isCompressed(bitmap.getPixelFormat()) && bitmap.getMipMapCount() >= 2;
}

uint64 countBytes(const CBitmap &bitmap, uint64 pixels)
{
    return pixels * CBitmap::bitsPerPixel(bitmap.getPixelFormat()) / 8;
}

uint64 withMipMaps(uint64 topLevel)
{
    return std::llround(static_cast<double>(topLevel) * 1.33);
}

/// True when the driver has the pixels already.
bool makeStorage(ITexture &texture, IDriver &driver)
{
    const bool releasable = texture.getReleasable();
    // Switched off for the call, because uploadPart still needs the pixels afterwards; the earlier
    // setting is then put back.
    texture.setReleasable(false);
    bool allUploaded = false;
    driver.prepareTexture(texture, false, allUploaded, true);
    texture.setReleasable(releasable);
    return allUploaded;
}

} // namespace

void CAsyncTextureManager::uploadStep(IDriver &driver)
{
    uint64 coloredPixels = 0;
    uint64 uploadedBytes = 0;
    // Kept for finishSharedUpload, which dropEntry calls without having a driver to pass.
    _UploadDriver = &driver;
    if (!_CurrentUploadTexture)
        getNextTextureToUpLoad(coloredPixels, driver);

    while (CTextureEntry *entry = _CurrentUploadTexture)
    {
        const bool fine = entry->Coarse.UpLoaded;
        // A counted reference of its own, since finishFineVersion may let go of the entry's while
        // the texture is still needed below.
        const CCountedPtr<CTextureFile> texture = (fine ? entry->Fine : entry->Coarse).Texture;
        // The budget is spent. The current texture and its level and line are kept, and the next
        // step goes on from there.
        if (!uploadPart(*texture, driver, _UploadBudget, uploadedBytes))
            return;
        fine ? finishFineVersion(*entry, driver) : finishCoarseVersion(*entry);
        texture->release();
        getNextTextureToUpLoad(coloredPixels, driver);
    }
}

void CAsyncTextureManager::getNextTextureToUpLoad(uint64 &coloredPixels, IDriver &driver)
{
    _CurrentUploadTexture = nullptr;
    _UploadMipMap = 0;
    _UploadLine = 0;

    // Fine versions get a turn only when no coarse one is waiting, and only one of them is under
    // way at a time.
    if (_WaitingTextures.empty())
    {
        if (!_CurrentTextureLodLoaded)
            updateTextureLodSystem(driver);
        else if (_CurrentTextureLodLoaded->Fine.Loaded)
            _CurrentUploadTexture = _CurrentTextureLodLoaded;
        return;
    }

    const auto ready =
        std::ranges::find_if(_WaitingTextures, [this](uint32 id) { return _TextureEntries[id]->Coarse.Loaded.load(); });
    if (ready == _WaitingTextures.end())
        return;
    CTextureEntry &entry = *_TextureEntries[*ready];
    if (entry.BuildFromHLS)
    {
        // Tested before the work, so the last texture may overshoot the budget. An entry turned
        // away here stays in the waiting list for a later step.
        if (coloredPixels >= _ColoringBudget)
            return;
        entry.Coarse.Texture->generate();
        coloredPixels += withMipMaps(entry.Coarse.Texture->getSize());
    }
    _CurrentUploadTexture = &entry;
    _WaitingTextures.erase(ready);
}

/// False when the budget ran out first.
bool CAsyncTextureManager::uploadPart(CTextureFile &texture, IDriver &driver, uint64 budget, uint64 &uploadedBytes)
{
    constexpr uint32 BlockSide = 4;
    // Holds only on the first call for a texture, since each call sends at least one row. A
    // picture without compressed levels, or one whose pixels the driver has, counts as done with
    // nothing sent.
    if (_UploadMipMap == 0 && _UploadLine == 0 && (!hasCompressedLevels(texture) || makeStorage(texture, driver)))
        return true;

    while (_UploadMipMap < texture.getMipMapCount())
    {
        const uint32 width = texture.getWidth(_UploadMipMap);
        const uint32 rowsLeft = texture.getHeight(_UploadMipMap) - _UploadLine;
        const uint64 bytesLeft = countBytes(texture, uint64{width} * rowsLeft);
        // Cannot wrap below zero, because uploadedBytes grows only by amounts that fitted.
        const uint64 allowed = budget - uploadedBytes;
        const bool fits = bytesLeft <= allowed;

        // At least one row of blocks, so that any budget makes progress.
        const uint64 blockRows =
            std::max<uint64>(allowed / countBytes(texture, std::max(width, BlockSide)) / BlockSide, 1);
        // At 4 bits per pixel and a width of 256, a pixel row takes 128 bytes: 1300 bytes allowed
        // make 10 rows, so 2 rows of blocks, or 8 lines, are sent. Widths under 4 count as 4, or a
        // single pixel would round to 0 bytes and be divided by.
        const auto rows = fits ? rowsLeft : static_cast<uint32>(std::min<uint64>(blockRows * BlockSide, rowsLeft));
        driver.uploadTextureRect(texture, {0, static_cast<sint32>(_UploadLine), width, rows}, _UploadMipMap);

        _UploadLine = rows < rowsLeft ? _UploadLine + rows : 0;
        if (_UploadLine == 0)
            ++_UploadMipMap;
        // The forced row may have ended the last level. The next call then finds no level left and
        // returns true.
        if (!fits)
            return false;
        uploadedBytes += bytesLeft;
    }
    return true;
}

void CAsyncTextureManager::finishSharedUpload(const CTextureEntry &entry)
{
    const bool underWay = _UploadMipMap != 0 || _UploadLine != 0;
    CTextureFile &texture = *(entry.Coarse.UpLoaded ? entry.Fine : entry.Coarse).Texture;
    // The driver gives every texture of that name the one being filled: left in part, it would stay so for them all.
    if (underWay && _UploadDriver && texture.supportSharing())
    {
        // With no limit to the budget, a single call sends all that remains.
        uint64 uploadedBytes = 0;
        uploadPart(texture, *_UploadDriver, std::numeric_limits<uint64>::max(), uploadedBytes);
    }
}

void CAsyncTextureManager::finishCoarseVersion(CTextureEntry &entry)
{
    const CBitmap &bitmap = *entry.Coarse.Texture;
    entry.Coarse.UpLoaded = true;
    entry.CoarseBitmap = bitmap;
    entry.CoarseBitmap.releaseMipMaps();
    for (CMeshBaseInstance *instance : entry.Instances)
        --instance->_AsyncTextureToLoadRefCount;

    // A tinted texture is at its full size already, and has no file.
    entry.CanHaveHD = !entry.BuildFromHLS && hasCompressedLevels(bitmap) && _BaseLevel > _MaxLevel;
    entry.BaseSize = withMipMaps(countBytes(bitmap, bitmap.getSize()));
    if (entry.CanHaveHD)
    {
        entry.FineLevel = static_cast<uint8>(_MaxLevel);
        // Each level less to skip doubles both sides, hence four times the bytes. From level 3 to
        // level 1, a base of 1000 becomes 16000, so the extra is 15000.
        entry.ExtraSize = (entry.BaseSize << 2 * (_BaseLevel - _MaxLevel)) - entry.BaseSize;
    }
    _RequestedSize += entry.BaseSize + entry.ExtraSize;
}

void CAsyncTextureManager::finishFineVersion(CTextureEntry &entry, IDriver &driver)
{
    _CurrentTextureLodLoaded = nullptr;
    if (hasCompressedLevels(*entry.Fine.Texture))
    {
        // The coarse texture object now draws with the fine pixels, while the fine one holds the
        // coarse handle until dropFineVersion swaps them back.
        driver.swapTextureHandle(*entry.Fine.Texture, *entry.Coarse.Texture);
        entry.Fine.UpLoaded = true;
    }
    else
    {
        // The file could not be read a second time; the coarse version is better than none.
        entry.CanHaveHD = false;
        entry.Fine.Texture.release();
    }
}

void CAsyncTextureManager::sortLods()
{
    _SortedLods.clear();
    for (const std::unique_ptr<CTextureEntry> &entry : _TextureEntries)
    {
        if (!entry || !entry->CanHaveHD)
            continue;
        // An entry goes with its last instance, so it has one.
        const CMeshBaseInstance *nearest =
            std::ranges::min(entry->Instances, {}, &CMeshBaseInstance::getAsyncTexturesDistance);
        // Nearer textures weigh more, and so do those whose fine version skips more levels: level
        // 1 at distance 20 gives 0.1, level 0 at distance 5 gives 0.2. Distances under 1 count as
        // 1. The sort puts the heaviest last.
        const float weight = std::ldexp(1.f, entry->FineLevel) / std::max(1.f, nearest->getAsyncTexturesDistance());
        _SortedLods.push_back({entry.get(), weight, nearest->getWorldPos()});
    }
    std::ranges::stable_sort(_SortedLods, {}, &CLodToSort::Weight);
}

/// Starts to load one fine version, or drops one.
void CAsyncTextureManager::updateTextureLodSystem(IDriver &driver)
{
    sortLods();
    uint64 wantedSize = 0;
    _CurrentSize = 0;
    for (const CLodToSort &lod : _SortedLods)
    {
        wantedSize += lod.Entry->BaseSize;
        _CurrentSize += lod.Entry->BaseSize + (lod.Entry->Fine.UpLoaded ? lod.Entry->ExtraSize : 0);
    }

    // Walks from the heaviest down and stops at the first extra that breaks the budget; the base
    // sizes count in any case. Three entries of base 1 and extra 15 under a budget of 40 go 3, 18,
    // 33, and the third extra is refused.
    auto firstTooMany = _SortedLods.rbegin();
    while (firstTooMany != _SortedLods.rend() && wantedSize + firstTooMany->Entry->ExtraSize <= _TotalTextureBudget)
        wantedSize += (firstTooMany++)->Entry->ExtraSize;

    const auto isFine = [](const CLodToSort &lod) { return lod.Entry->Fine.UpLoaded; };
    if (_CurrentSize < wantedSize)
    {
        // The search always finds one: if all entries up to firstTooMany were fine, the current
        // size would be at least the wanted size.
        loadFineVersion(*std::find_if_not(_SortedLods.rbegin(), firstTooMany, isFine));
    }
    else if (firstTooMany != _SortedLods.rend())
    {
        // The first that does not fit keeps what it has, so that two at the limit do not take turns.
        const auto cut = firstTooMany.base() - 1;
        // The cut is the entry that firstTooMany points to; only lighter ones are searched, and
        // one is dropped per call.
        if (const auto lightest = std::find_if(_SortedLods.begin(), cut, isFine); lightest != cut)
            dropFineVersion(*lightest->Entry, driver);
    }
}

void CAsyncTextureManager::loadFineVersion(const CLodToSort &lod)
{
    CVersion &fine = lod.Entry->Fine;
    fine.Texture = new CTextureFile;
    prepareFile(*fine.Texture, lod.Entry->Name);
    // The file name is the coarse version's, so with sharing on the driver would give this texture
    // the coarse one's storage.
    fine.Texture->setSupportSharing(false);
    fine.Texture->setLoadMipMapSkip(lod.Entry->FineLevel);
    _CurrentTextureLodLoaded = lod.Entry;
    CAsyncFileManager3D::getInstance().loadTexture(*fine.Texture, fine.Loaded, lod.Position);
}

void CAsyncTextureManager::dropFineVersion(CTextureEntry &entry, IDriver &driver)
{
    driver.swapTextureHandle(*entry.Fine.Texture, *entry.Coarse.Texture);
    entry.Fine.UpLoaded = false;
    // Reset for the next loadFineVersion, or getNextTextureToUpLoad would take the new texture for
    // loaded before its task has run.
    entry.Fine.Loaded = false;
    entry.Fine.Texture.release();
}

} // namespace KV3D
