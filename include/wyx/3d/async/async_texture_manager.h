#pragma once

#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/tint/hls_texture_manager.h"
#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

class CMeshBaseInstance;
class IDriver;

/// Brings the textures of mesh instances into the driver without stalling a frame. Each is loaded in the background
/// without its largest levels, or tinted from a bank, and uploaded a little at a time. When nothing else waits, those
/// nearest to the camera are replaced by finer versions, as far as a memory budget allows.
///
/// For the driver's thread only.
class CAsyncTextureManager
{
public:
    /// A name that it knows is tinted, not loaded.
    CHLSTextureManager HLSManager;

    CAsyncTextureManager();
    CAsyncTextureManager(const CAsyncTextureManager &) = delete;
    CAsyncTextureManager &operator=(const CAsyncTextureManager &) = delete;
    ~CAsyncTextureManager();

    /// How many of the largest levels the coarse and the fine versions leave out.
    void setupLod(uint32 baseLevel, uint32 maxLevel);
    /// In bytes for each step. Ignores 0.
    void setUploadBudget(uint32 budget) { _UploadBudget = budget != 0 ? budget : _UploadBudget; }
    /// In pixels for each step. Ignores 0.
    void setColoringBudget(uint32 budget) { _ColoringBudget = budget != 0 ? budget : _ColoringBudget; }
    /// In bytes.
    void setTotalTextureBudget(uint32 budget) { _TotalTextureBudget = budget; }

    /// The identifier is the same for all who ask for a name, in any case, and lasts until all have released it.
    /// The instance must do so before it is destroyed.
    uint32 requestTexture(const std::string &textureName, CMeshBaseInstance *instance, const CVector &position);
    void releaseTexture(uint32 id, CMeshBaseInstance *instance);
    bool isTextureUpLoaded(uint32 id) const;
    /// The largest level of the coarse version; null until it is uploaded.
    const KVMISC::CBitmap *getCoarseVersion(uint32 id) const;

    /// Once for each frame.
    void uploadStep(IDriver &driver);

    /// The bytes that the uploaded textures would take with all their fine versions.
    uint64 getRequestedSize() const { return _RequestedSize; }
    /// The bytes taken by those that have a fine version, when versions were last chosen.
    uint64 getCurrentSize() const { return _CurrentSize; }

private:
    struct CVersion
    {
        CCountedPtr<CTextureFile> Texture;
        /// Set by the loading thread, which has the texture until then.
        std::atomic<bool> Loaded = false;
        bool UpLoaded = false;

        void cancelLoad() const;
    };

    struct CTextureEntry
    {
        std::string Name;
        CVersion Coarse;
        /// Without a texture unless it is being loaded or is shown.
        CVersion Fine;
        bool BuildFromHLS = false;
        bool CanHaveHD = false;
        uint8 FineLevel = 0;
        uint64 BaseSize = 0;
        /// What the fine version adds.
        uint64 ExtraSize = 0;
        std::vector<CMeshBaseInstance *> Instances;
        KVMISC::CBitmap CoarseBitmap;
    };

    struct CLodToSort
    {
        CTextureEntry *Entry;
        float Weight;
        CVector Position;
    };

    CTextureEntry *findEntry(uint32 id) const;
    uint32 addEntry(const std::string &name, const CVector &position);
    void dropEntry(uint32 id);
    void prepareFile(CTextureFile &texture, const std::string &name) const;

    void getNextTextureToUpLoad(uint64 &coloredPixels, IDriver &driver);
    bool uploadPart(CTextureFile &texture, IDriver &driver, uint64 budget, uint64 &uploadedBytes);
    void finishSharedUpload(const CTextureEntry &entry);
    void finishCoarseVersion(CTextureEntry &entry);
    void finishFineVersion(CTextureEntry &entry, IDriver &driver);

    void updateTextureLodSystem(IDriver &driver);
    void sortLods();
    void loadFineVersion(const CLodToSort &lod);
    static void dropFineVersion(CTextureEntry &entry, IDriver &driver);

    uint32 _BaseLevel = 3;
    uint32 _MaxLevel = 1;
    uint32 _UploadBudget = 65536;
    uint32 _ColoringBudget = 20480;
    uint32 _TotalTextureBudget = 10 * 1024 * 1024;
    uint64 _RequestedSize = 0;
    uint64 _CurrentSize = 0;

    /// By identifier; null for those of _FreeIds.
    std::vector<std::unique_ptr<CTextureEntry>> _TextureEntries;
    std::vector<uint32> _FreeIds;
    std::map<std::string, uint32> _TextureEntryMap;
    /// In order of request.
    std::vector<uint32> _WaitingTextures;

    /// Its coarse version is being uploaded or, if that is done, its fine one.
    CTextureEntry *_CurrentUploadTexture = nullptr;
    uint32 _UploadMipMap = 0;
    uint32 _UploadLine = 0;
    /// The driver of the last step, which holds the current texture's storage.
    IDriver *_UploadDriver = nullptr;
    /// The one entry whose fine version is being loaded or uploaded.
    CTextureEntry *_CurrentTextureLodLoaded = nullptr;

    CCountedPtr<CTextureUsageCategory> _Category;
    /// The lightest first.
    std::vector<CLodToSort> _SortedLods;
};

} // namespace KV3D
