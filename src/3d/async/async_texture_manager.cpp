// Who wants which texture.

#include "wyx/3d/async/async_texture_manager.h"

#include "wyx/3d/async/async_file_manager_3d.h"
#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

namespace KV3D
{

namespace
{

/// Shares its upload with the file textures of its name, but takes its pixels from a bank.
class CTintedTexture final : public CTextureFile
{
public:
    explicit CTintedTexture(const CHLSTextureManager &banks) : _Banks(banks) {}

    // Builds at once, whatever the flag says. The file name serves only as the key to the texture
    // in the banks.
    void doGenerate(bool /*async*/) override
    {
        // Looked up only now, because adding a bank renumbers the textures.
        const bool built = _Banks.buildTexture(_Banks.findTexture(getFileName()), *this);
        kvassertAs(built, "HLSManager.buildTexture(text->HLSManagerTextId, *text->Texture)");
    }

private:
    const CHLSTextureManager &_Banks;
};

} // namespace

void CAsyncTextureManager::CVersion::cancelLoad() const
{
    // The load task sets Loaded when it ends, and a tinted texture has it set from the start, so
    // neither has anything left to cancel.
    if (Texture && !Loaded)
        CAsyncFileManager3D::getInstance().cancelTextureLoad(*Texture);
}

CAsyncTextureManager::CAsyncTextureManager() : _Category(new CTextureUsageCategory("ASYNC ENTITY MANAGER")) {}

CAsyncTextureManager::~CAsyncTextureManager()
{
    // Its driver may be gone already.
    _CurrentUploadTexture = nullptr;
    while (!_TextureEntryMap.empty())
        dropEntry(_TextureEntryMap.begin()->second);
}

void CAsyncTextureManager::setupLod(uint32 baseLevel, uint32 maxLevel)
{
    kvassertAs(baseLevel >= maxLevel, "baseLevel>=maxLevel");
    // Both levels count the largest mipmaps to skip, which is why the coarse version has the
    // higher number.
    _BaseLevel = std::min(baseLevel, KVMISC::MAX_MIPMAP);
    _MaxLevel = std::min(maxLevel, KVMISC::MAX_MIPMAP);
}

uint32 CAsyncTextureManager::requestTexture(const std::string &textureName, CMeshBaseInstance *instance,
                                            const CVector &position)
{
    // Names that differ only in case share one entry.
    const std::string name = KVMISC::toLower(textureName);
    const auto known = _TextureEntryMap.find(name);
    const uint32 id = known != _TextureEntryMap.end() ? known->second : addEntry(name, position);

    CTextureEntry &entry = *_TextureEntries[id];
    // Each request adds one list element, even for an instance already in the list, and one count
    // while the coarse version is not uploaded. finishCoarseVersion, releaseTexture and dropEntry
    // take the counts back by this list, so list and count must change together.
    entry.Instances.push_back(instance);
    if (!entry.Coarse.UpLoaded)
        ++instance->_AsyncTextureToLoadRefCount;
    return id;
}

void CAsyncTextureManager::prepareFile(CTextureFile &texture, const std::string &name) const
{
    texture.setAllowDegradation(false);
    texture.setUsageCategory(_Category);
    texture.setFileName(name);
}

uint32 CAsyncTextureManager::addEntry(const std::string &name, const CVector &position)
{
    if (_FreeIds.empty())
    {
        // The size before the vector grows is the index of the new slot: with slots 0 to 2 in use,
        // the new identifier is 3.
        _FreeIds.push_back(static_cast<uint32>(_TextureEntries.size()));
        _TextureEntries.emplace_back();
    }
    const uint32 id = _FreeIds.back();
    _FreeIds.pop_back();
    // Held by pointer, so that the entry stays in place when the vector grows: the load task keeps
    // a reference to its Loaded flag.
    _TextureEntries[id] = std::make_unique<CTextureEntry>();
    _TextureEntryMap[name] = id;
    _WaitingTextures.push_back(id);

    CTextureEntry &entry = *_TextureEntries[id];
    entry.Name = name;
    entry.BuildFromHLS = HLSManager.findTexture(name) >= 0;
    entry.Coarse.Loaded = entry.BuildFromHLS;
    entry.Coarse.Texture = entry.BuildFromHLS ? new CTintedTexture(HLSManager) : new CTextureFile;
    prepareFile(*entry.Coarse.Texture, name);
    if (!entry.BuildFromHLS)
    {
        // Must be set before the load is queued, since the task may start reading right away.
        entry.Coarse.Texture->setLoadMipMapSkip(static_cast<uint8>(_BaseLevel));
        CAsyncFileManager3D::getInstance().loadTexture(*entry.Coarse.Texture, entry.Coarse.Loaded, position);
    }
    return id;
}

/// Null, after a failed assertion, for an identifier that is not in use.
CAsyncTextureManager::CTextureEntry *CAsyncTextureManager::findEntry(uint32 id) const
{
    kvassertAs(id < _TextureEntries.size(), "id<_TextureEntries.size()");
    if (id >= _TextureEntries.size())
        return nullptr;
    kvassert(_TextureEntries[id]);
    return _TextureEntries[id].get();
}

void CAsyncTextureManager::releaseTexture(uint32 id, CMeshBaseInstance *instance)
{
    CTextureEntry *entry = findEntry(id);
    if (!entry)
        return;
    if (const auto user = std::ranges::find(entry->Instances, instance); user != entry->Instances.end())
    {
        if (!entry->Coarse.UpLoaded)
            --instance->_AsyncTextureToLoadRefCount;
        *user = entry->Instances.back();
        // The last element fills the gap, so the order is not kept: releasing A from A, B, C
        // leaves C, B.
        entry->Instances.pop_back();
    }
    if (entry->Instances.empty())
        dropEntry(id);
}

void CAsyncTextureManager::dropEntry(uint32 id)
{
    // The slot is empty from here on, but the entry itself lives to the end of the function,
    // because the steps below still read it.
    const std::unique_ptr<CTextureEntry> entry = std::move(_TextureEntries[id]);
    entry->Coarse.cancelLoad();
    entry->Fine.cancelLoad();

    _FreeIds.push_back(id);
    _TextureEntryMap.erase(entry->Name);
    std::erase(_WaitingTextures, id);
    if (_CurrentUploadTexture == entry.get())
    {
        // Called while the stored upload position still belongs to this entry; the next texture
        // chosen resets it.
        finishSharedUpload(*entry);
        _CurrentUploadTexture = nullptr;
    }
    if (_CurrentTextureLodLoaded == entry.get())
        _CurrentTextureLodLoaded = nullptr;
    // Takes back the sum that finishCoarseVersion added.
    _RequestedSize -= entry->BaseSize + entry->ExtraSize;

    if (!entry->Coarse.UpLoaded)
        for (CMeshBaseInstance *instance : entry->Instances)
            --instance->_AsyncTextureToLoadRefCount;
}

bool CAsyncTextureManager::isTextureUpLoaded(uint32 id) const
{
    const CTextureEntry *entry = findEntry(id);
    return entry && entry->Coarse.UpLoaded;
}

const KVMISC::CBitmap *CAsyncTextureManager::getCoarseVersion(uint32 id) const
{
    const CTextureEntry *entry = id < _TextureEntries.size() ? _TextureEntries[id].get() : nullptr;
    // Points into the entry, so it is valid only until the entry is dropped. Unlike findEntry, an
    // unknown identifier gives null without an assertion.
    return entry && entry->Coarse.UpLoaded ? &entry->CoarseBitmap : nullptr;
}

} // namespace KV3D
