#pragma once

#include "wyx/3d/user/u_transformable.h"

#include <string>

namespace KVMISC
{
class IProgressCallback;
}

namespace KV3D
{

/// The shapes that every scene of a user driver shares, in named caches; the cache "default" always exists.
class UShapeBank
{
public:
    virtual ~UShapeBank() = default;

    virtual void addShapeCache(const std::string &cacheName) = 0;
    /// Nothing for "default"; otherwise the cache is emptied and its shapes go to "default".
    virtual void removeShapeCache(const std::string &cacheName) = 0;
    virtual void reset() = 0;
    /// Trims the cache to the size; nothing for a cache that does not exist.
    virtual void setShapeCacheSize(const std::string &cacheName, uint32 maxSize) = 0;
    virtual void linkShapeToShapeCache(const std::string &shapeName, const std::string &cacheName) = 0;
    /// Loads into the cache, while it has room, the files of the directory whose names match `wildcard` ('*', '?').
    /// Warns of a directory that is not there or cannot be fully listed, and loads what was listed.
    virtual void preloadShapesFromDirectory(const std::string &cacheName, const std::string &directory,
                                            const std::string &wildcard, bool recursive = false,
                                            KVMISC::IProgressCallback *progress = nullptr,
                                            bool flushTextures = false) = 0;
    /// The same for the members of a packed archive that the archive reader holds; nothing for another.
    virtual void preloadShapesFromArchive(const std::string &cacheName, const std::string &archiveName,
                                          const std::string &wildcard, KVMISC::IProgressCallback *progress = nullptr,
                                          bool flushTextures = false) = 0;
    /// Empty when the bank does not hold it.
    virtual UShapeRef getShape(const std::string &shapeName) = 0;
    /// The shape of that name keeps a copy of its geometry in memory when it is added.
    virtual void keepSystemGeometry(const std::string &shapeName) = 0;
};

} // namespace KV3D
