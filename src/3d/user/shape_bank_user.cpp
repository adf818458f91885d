/*
 * Manages shape caches and hands out shapes by forwarding to one _ShapeBank. The two preloading
 * methods differ just in where the file list comes from, a directory or an archive, and both end
 * in preload, which adds the driver of _Owner and passes the list and wildcard to the bank.
 */
#include "wyx/3d/user/shape_bank_user.h"

#include "wyx/3d/user/driver_user.h"
#include "wyx/misc/file/big_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

namespace KV3D
{

void CShapeBankUser::addShapeCache(const std::string &cacheName)
{
    _ShapeBank.addShapeCache(cacheName);
}

void CShapeBankUser::removeShapeCache(const std::string &cacheName)
{
    _ShapeBank.removeShapeCache(cacheName);
}

void CShapeBankUser::reset()
{
    _ShapeBank.reset();
}

void CShapeBankUser::setShapeCacheSize(const std::string &cacheName, uint32 maxSize)
{
    _ShapeBank.setShapeCacheSize(cacheName, maxSize);
}

void CShapeBankUser::linkShapeToShapeCache(const std::string &shapeName, const std::string &cacheName)
{
    _ShapeBank.linkShapeToShapeCache(shapeName, cacheName);
}

void CShapeBankUser::preloadShapesFromDirectory(const std::string &cacheName, const std::string &directory,
                                                const std::string &wildcard, bool recursive,
                                                KVMISC::IProgressCallback *progress, bool flushTextures)
{
    std::vector<std::string> files;
    // A folder mistyped would leave the cache cold with no word of why.
    if (!KVMISC::CPath::getPathContent(directory, recursive, false, true, files))
        kvwarning("Can't list every file below the directory %s to preload", directory.c_str());
    // Reached after a failed listing too: the failure is logged, and whatever files holds is still
    // preloaded.
    preload(cacheName, files, wildcard, progress, flushTextures);
}

void CShapeBankUser::preloadShapesFromArchive(const std::string &cacheName, const std::string &archiveName,
                                              const std::string &wildcard, KVMISC::IProgressCallback *progress,
                                              bool flushTextures)
{
    std::vector<std::string> files;
    KVMISC::CBigFile::getInstance().listMembers(KVMISC::toLower(archiveName), files);
    preload(cacheName, files, wildcard, progress, flushTextures);
}

void CShapeBankUser::preload(const std::string &cacheName, const std::vector<std::string> &files,
                             const std::string &wildcard, KVMISC::IProgressCallback *progress, bool flushTextures)
{
    // With nothing listed, neither the bank nor the progress callback hears of the call.
    if (files.empty())
        return;
    _ShapeBank.preLoadShapeCache(cacheName, files, wildcard, progress, flushTextures, _Owner.getDriver());
}

UShapeRef CShapeBankUser::getShape(const std::string &shapeName)
{
    // Lower-casing makes Tree.shape and tree.shape one key in the bank.
    return UShapeRef(_ShapeBank.getShape(KVMISC::toLower(shapeName)));
}

void CShapeBankUser::keepSystemGeometry(const std::string &shapeName)
{
    // The name is lower-cased as in getShape, so that the request for a geometry copy meets the
    // shape under the key it's later fetched by.
    _ShapeBank.setShapeNeedingGeometryCopy(KVMISC::toLower(shapeName));
}

} // namespace KV3D
