#pragma once

#include "wyx/3d/scene/shape.h"
#include "wyx/3d/scene/texture_uploader.h"

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace KVMISC
{
class IProgressCallback;
}

namespace KV3D
{

class CAnimationSet;
template <class T>
class CLoadSlot;

/// The loaded shapes, by file name in any letter case. A shape that nothing uses any more is parked in its cache,
/// and freed when it is the oldest of a cache that overflows. The cache "default" always exists.
class CShapeBank
{
public:
    enum TShapeState
    {
        NotPresent,
        Present,
        // The others are the states of a load in the background.
        LoadFailed,
        LoadingShape,
        UploadingTextures,
        ReadyToAdd,
        Added
    };

    CShapeBank();
    CShapeBank(const CShapeBank &) = delete;
    CShapeBank &operator=(const CShapeBank &) = delete;
    ~CShapeBank();

    /// Finds the file on the search paths. A missing one is a warning; a damaged one throws.
    void load(const std::string &shapeName);
    /// Shares ownership of the shape. A name that is taken keeps its shape.
    void add(const std::string &shapeName, const CCountedPtr<IShape> &pShp);
    /// Takes a present shape out of its cache, for the caller to hold through a counted pointer.
    IShape *addRef(const std::string &shapeName);
    /// Call it after letting go of the shape: if that leaves only the bank, the shape is parked.
    void release(IShape *shape);

    TShapeState getPresentState(const std::string &shapeName) const;
    /// Null unless present.
    IShape *getShape(const std::string &shapeName) const;
    /// A shape added under this name will be told to `buildGeometryCopy`.
    void setShapeNeedingGeometryCopy(const std::string &shapeName);

    // Loading in the background

    /// `signal` may be null. It is set once all the loads that were given it have ended, well or not.
    void loadAsync(const std::string &shapeName, IDriver *driver, const CVector &position, std::atomic<bool> *signal,
                   uint32 selectedTexture);
    /// Withdraws one request, and the signal that came with it.
    void cancelLoadAsync(const std::string &shapeName, std::atomic<bool> *signal = nullptr);
    bool isShapeWaiting() const { return !_WaitingShapes.empty(); }
    /// Ends every load, unfinished, and sets their signals: their shapes are then not present. Once it returns, no load
    /// uses the drivers that they were given, which may then go; the destructor calls it too.
    void cancelAllLoads();
    /// Takes every load one step further. Due each frame.
    void processWaitingShapes();
    /// The bytes of texture that one such call uploads.
    void setUploadBudget(uint32 bytes) { _UploadBudget = bytes; }

    // Caches, whose names are case-sensitive. Sizes count shapes, and start at 0.

    void addShapeCache(const std::string &cacheName);
    /// Frees its parked shapes and moves the others to "default".
    void removeShapeCache(const std::string &cacheName);
    bool isShapeCache(const std::string &cacheName) const { return _CacheNameToCache.contains(cacheName); }
    void setShapeCacheSize(const std::string &cacheName, uint32 maxSize);
    uint32 getShapeCacheFreeSpace(const std::string &cacheName) const;
    /// The shape need not be present yet. One that is parked stays where it is.
    void linkShapeToShapeCache(const std::string &shapeName, const std::string &cacheName);
    /// Links the files whose names match to the cache, and loads as many as fit.
    void preLoadShapeCache(const std::string &cacheName, const std::vector<std::string> &paths,
                           const std::string &wildcard, KVMISC::IProgressCallback *progress = nullptr,
                           bool flushTextures = false, IDriver *driver = nullptr);
    /// Frees all parked shapes, and leaves only an empty "default".
    void reset();

private:
    struct CShapeCache
    {
        /// The one parked last comes first.
        std::list<IShape *> Elements;
        uint32 MaxSize = 0;
    };

    struct CShapeInfo
    {
        CShapeCache *Cache = nullptr;
        std::string Name;
        bool InCache = false;
        std::list<IShape *>::iterator PlaceInCache;
    };

    struct CWaitingShape
    {
        std::shared_ptr<CLoadSlot<IShape>> Slot;
        CCountedPtr<IShape> ShapePtr;
        TShapeState State = LoadingShape;
        /// The requests that are still to be answered.
        uint32 RefCount = 0;
        std::vector<std::atomic<bool> *> Signals;
        /// How many of the shape's textures are done.
        uint32 TextureProgress = 0;
        CTextureUploader Uploader;
    };

    using TWaitingShapes = std::map<std::string, CWaitingShape>;

    CShapeCache *findCache(const std::string &cacheName);
    CShapeCache &getCacheOfName(const std::string &lowerName);
    void trim(CShapeCache &cache);

    void advanceLoad(const std::string &lowerName, CWaitingShape &waiting, CUploadBudget &budget);
    bool uploadTextures(CWaitingShape &waiting, CUploadBudget &budget);
    void finishSharedUpload(CWaitingShape &waiting);
    /// Erases the entry, and sets those of its signals that wait for nothing else.
    TWaitingShapes::iterator endWaiting(TWaitingShapes::iterator entry);

    std::map<std::string, CCountedPtr<IShape>> _ShapeMap;
    std::unordered_map<const IShape *, CShapeInfo> _ShapePtrToShapeInfo;
    std::map<std::string, CShapeCache> _CacheNameToCache;
    std::map<std::string, std::string> _ShapeNameToCacheName;
    std::set<std::string> _NamesNeedingGeometryCopy;

    TWaitingShapes _WaitingShapes;
    uint32 _UploadBudget = 16384;
    IDriver *_AsyncDriver = nullptr;
};

/// Loads the shapes that the set's animations spawn into the cache "SSS_PreLoad", and uploads their textures.
void preloadSssShapes(const CAnimationSet &animationSet, IDriver &driver, CShapeBank &shapeBank);

} // namespace KV3D
