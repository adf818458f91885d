/*
 * Keeps loaded shapes by lower-case name and parks those no longer in use in named caches, so they
 * can be used again without loading. `add` enters a shape, `addRef` takes it out of its cache, and
 * `release` parks it once the bank holds the last reference. Each cache lists the most recently
 * parked shape first and drops shapes from the other end when it exceeds its size. Names still
 * loading asynchronously have their state in `_WaitingShapes`.
 */
#include "wyx/3d/scene/shape_bank.h"

#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/progress_callback.h"
#include "wyx/misc/text/string_utils.h"

#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

// This cache must exist at all times: shapes whose own cache is missing or removed fall back to
// it, and the lookup's result is used unchecked.
constexpr const char *DefaultCache = "default";

} // namespace

CShapeBank::CShapeBank()
{
    addShapeCache(DefaultCache);
}

CShapeBank::~CShapeBank()
{
    cancelAllLoads();
}

void CShapeBank::load(const std::string &shapeName)
{
    const std::string name = toLower(shapeName);
    // A name that is waiting on an asynchronous load is left to it. Failure shows only in
    // `getPresentState` afterwards.
    if (getPresentState(name) != NotPresent)
        return;

    CIFile file;
    const std::string path = CPath::lookup(name, false);
    if (path.empty() || !file.open(path))
    {
        kvwarning("CShapeBank::load() : Can't open file %s", name.c_str());
        return;
    }
    CShapeStream shapeStream;
    shapeStream.serial(file);
    if (shapeStream.getShapePointer())
        add(name, shapeStream.getShapePointer());
}

void CShapeBank::add(const std::string &shapeName, const CCountedPtr<IShape> &pShp)
{
    kvassert(pShp);
    const std::string name = toLower(shapeName);
    // The first shape under a name wins, and a later one is ignored.
    if (!pShp || !_ShapeMap.emplace(name, pShp).second)
        return;

    if (_NamesNeedingGeometryCopy.contains(name))
        pShp->buildGeometryCopy();
    // A new shape is in no cache yet, so trimming can't reach it until someone releases it.
    _ShapePtrToShapeInfo.try_emplace(pShp.get(), CShapeInfo{&getCacheOfName(name), name, false, {}});
}

IShape *CShapeBank::addRef(const std::string &shapeName)
{
    IShape *shape = getShape(shapeName);
    const auto found = _ShapePtrToShapeInfo.find(shape);
    kvassertAs(found != _ShapePtrToShapeInfo.end(), "scfpmIt != ShapePtrToShapeInfo.end()");
    // Only the cache entry changes here. The count rises when the caller stores the shape in a
    // counted pointer.
    if (found != _ShapePtrToShapeInfo.end() && std::exchange(found->second.InCache, false))
        found->second.Cache->Elements.erase(found->second.PlaceInCache);
    return shape;
}

void CShapeBank::release(IShape *shape)
{
    const auto found = _ShapePtrToShapeInfo.find(shape);
    if (found == _ShapePtrToShapeInfo.end())
    {
        kvwarning("Trying to release a mesh that have not be added to the shape bank");
        return;
    }

    CShapeInfo &info = found->second;
    // One reference is the bank's own, so a count of 2 means that someone still uses the shape.
    // One already parked must not be listed twice.
    if (shape->StrongCount > 1 || info.InCache)
        return;
    info.InCache = true;
    info.PlaceInCache = info.Cache->Elements.insert(info.Cache->Elements.begin(), shape);
    // With a maximum size of 0 the shape is dropped right here, so callers must not touch it after
    // releasing it.
    trim(*info.Cache);
}

CShapeBank::TShapeState CShapeBank::getPresentState(const std::string &shapeName) const
{
    if (getShape(shapeName))
        return Present;
    const auto waiting = _WaitingShapes.find(toLower(shapeName));
    return waiting != _WaitingShapes.end() ? waiting->second.State : NotPresent;
}

IShape *CShapeBank::getShape(const std::string &shapeName) const
{
    const auto found = _ShapeMap.find(toLower(shapeName));
    return found != _ShapeMap.end() ? found->second.get() : nullptr;
}

void CShapeBank::setShapeNeedingGeometryCopy(const std::string &shapeName)
{
    // Read only by `add`, so the name has to be given before its shape is loaded.
    _NamesNeedingGeometryCopy.insert(toLower(shapeName));
}

CShapeBank::CShapeCache *CShapeBank::findCache(const std::string &cacheName)
{
    const auto found = _CacheNameToCache.find(cacheName);
    return found != _CacheNameToCache.end() ? &found->second : nullptr;
}

CShapeBank::CShapeCache &CShapeBank::getCacheOfName(const std::string &lowerName)
{
    std::string &cacheName = _ShapeNameToCacheName.try_emplace(lowerName, DefaultCache).first->second;
    // A name may have been linked to a cache that doesn't exist; the link is then changed to the
    // default for good.
    if (!isShapeCache(cacheName))
        cacheName = DefaultCache;
    return *findCache(cacheName);
}

void CShapeBank::trim(CShapeCache &cache)
{
    while (cache.Elements.size() > cache.MaxSize)
    {
        // With room for 2, releasing A, B and C lists C, B, A, and A goes. Its record is taken out
        // first because it holds the name under which `_ShapeMap` keeps the bank's reference.
        const auto oldest = _ShapePtrToShapeInfo.extract(cache.Elements.back());
        cache.Elements.pop_back();
        _ShapeMap.erase(oldest.mapped().Name);
    }
}

void CShapeBank::addShapeCache(const std::string &cacheName)
{
    _CacheNameToCache.try_emplace(cacheName);
}

void CShapeBank::removeShapeCache(const std::string &cacheName)
{
    const CShapeCache *cache = findCache(cacheName);
    if (!cache || cacheName == DefaultCache)
        return;

    // Emptying the cache first leaves only shapes in use, which hold no place in its list and can
    // simply be moved to the default cache.
    setShapeCacheSize(cacheName, 0);
    for (auto &[shape, info] : _ShapePtrToShapeInfo)
        if (info.Cache == cache)
            info.Cache = findCache(DefaultCache);
    for (auto &[shapeName, assigned] : _ShapeNameToCacheName)
        if (assigned == cacheName)
            assigned = DefaultCache;
    _CacheNameToCache.erase(cacheName);
}

void CShapeBank::reset()
{
    // This takes the default cache down to 0 as well, so shapes still in use are dropped on
    // release until a size is set again.
    for (const auto &[cacheName, cache] : _CacheNameToCache)
        setShapeCacheSize(cacheName, 0);
    for (auto &[shape, info] : _ShapePtrToShapeInfo)
        info.Cache = findCache(DefaultCache);
    _ShapeNameToCacheName.clear();
    std::erase_if(_CacheNameToCache, [](const auto &entry) { return entry.first != DefaultCache; });
}

void CShapeBank::setShapeCacheSize(const std::string &cacheName, uint32 maxSize)
{
    if (CShapeCache *cache = findCache(cacheName))
    {
        cache->MaxSize = maxSize;
        trim(*cache);
    }
}

uint32 CShapeBank::getShapeCacheFreeSpace(const std::string &cacheName) const
{
    const auto found = _CacheNameToCache.find(cacheName);
    if (found == _CacheNameToCache.end())
        return 0;
    // Can't wrap below zero, because each insertion and each change of size is followed by a trim.
    return found->second.MaxSize - static_cast<uint32>(found->second.Elements.size());
}

void CShapeBank::linkShapeToShapeCache(const std::string &shapeName, const std::string &cacheName)
{
    const auto present = _ShapePtrToShapeInfo.find(getShape(shapeName));
    // A loaded shape can change cache only while it is in use and the cache exists. For one not
    // loaded yet the link is just noted, whatever the cache.
    if (present != _ShapePtrToShapeInfo.end())
    {
        if (!isShapeCache(cacheName) || present->second.InCache)
            return;
        present->second.Cache = findCache(cacheName);
    }
    _ShapeNameToCacheName[toLower(shapeName)] = cacheName;
}

void CShapeBank::preLoadShapeCache(const std::string &cacheName, const std::vector<std::string> &paths,
                                   const std::string &wildcard, IProgressCallback *progress, bool flushTextures,
                                   IDriver *driver)
{
    if (!isShapeCache(cacheName))
        return;

    const std::string pattern = toLower(wildcard);
    for (size_t index = 0; index < paths.size(); ++index)
    {
        if (progress)
            progress->progress(static_cast<float>(index) / static_cast<float>(paths.size()));
        const std::string name = toLower(CFile::getFilename(paths[index]));
        if (!matchWildcard(name, pattern))
            continue;

        // Linked before loading, as `add` picks the cache from this link.
        linkShapeToShapeCache(name, cacheName);
        if (getShapeCacheFreeSpace(cacheName) > 0)
            load(name);
        if (getPresentState(name) != Present)
            continue;
        // Taking and releasing the shape parks a newly loaded one, which would otherwise sit in no
        // cache. The textures are flushed in between, while it can't be trimmed.
        IShape *shape = addRef(name);
        if (flushTextures && driver)
            shape->flushTextures(*driver, 0);
        release(shape);
    }
}

void preloadSssShapes(const CAnimationSet &animationSet, IDriver &driver, CShapeBank &shapeBank)
{
    const std::string cacheName = "SSS_PreLoad";
    // The size is set only when the cache is created, so later calls add to what it holds and keep
    // a size changed since.
    if (!shapeBank.isShapeCache(cacheName))
    {
        shapeBank.addShapeCache(cacheName);
        shapeBank.setShapeCacheSize(cacheName, 1000000);
    }
    const std::set<std::string> &names = animationSet.getSssShapeNames();
    shapeBank.preLoadShapeCache(cacheName, {names.begin(), names.end()}, "*", nullptr, true, &driver);
}

} // namespace KV3D
