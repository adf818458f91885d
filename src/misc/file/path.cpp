/*
 * Passes the search path, remapping, look-up and listing calls of CPath on to one process-wide
 * CFileContainer, which holds the state and does the work. The arguments go through unchanged and
 * nothing is checked here, so what happens on an empty, missing or duplicate name is decided by
 * the container. getInstance() is the way to it for the forwarding methods, and what one call
 * adds, another finds. releaseInstance() ends its use.
 */
#include "wyx/misc/file/path.h"

#include "wyx/misc/file/file_container.h"
#include "wyx/misc/runtime/app_context.h"

namespace KVMISC
{

namespace
{

// Constant initialisation puts this object in place before the constructors of other static
// objects run, so they can already call CPath.
constinit CSafeSingleton<CFileContainer> Instance("CPath");

} // namespace

EPathNotFound::EPathNotFound(const std::string &fileName) : Exception("Path not found for " + fileName) {}

// The pointer leads to the singleton's own object, which the caller does not own and must not
// delete.
CFileContainer *CPath::getInstance()
{
    return &Instance.get();
}

void CPath::releaseInstance()
{
    // The archives and bundles are dropped only when there is an instance, and before the release,
    // so that this step still runs with the container in place.
    if (Instance.find())
        CFileContainer::forgetArchivesAndBundles();
    Instance.release();
}

void CPath::addSearchPath(const std::string &path, bool recurse, bool alternative, IProgressCallback *progress)
{
    getInstance()->addSearchPath(path, recurse, alternative, progress);
}

void CPath::addSearchFile(const std::string &file, bool remap, const std::string &virtualExt,
                          IProgressCallback *progress)
{
    getInstance()->addSearchFile(file, remap, virtualExt, progress);
}

void CPath::addSearchListFile(const std::string &listFile, bool recurse, bool alternative)
{
    getInstance()->addSearchListFile(listFile, recurse, alternative);
}

void CPath::addSearchBigFile(const std::string &archiveName, bool recurse, bool alternative,
                             IProgressCallback *progress)
{
    getInstance()->addSearchBigFile(archiveName, recurse, alternative, progress);
}

void CPath::addSearchXmlpackFile(const std::string &bundleName, bool recurse, bool alternative,
                                 IProgressCallback *progress)
{
    getInstance()->addSearchXmlpackFile(bundleName, recurse, alternative, progress);
}

void CPath::removeBigFiles(const std::vector<std::string> &archiveNames)
{
    getInstance()->removeBigFiles(archiveNames);
}

void CPath::addIgnoredDuplicateName(const std::string &name)
{
    getInstance()->addIgnoredDuplicateName(name);
}

void CPath::clearAlternativeDirectories()
{
    getInstance()->clearAlternativeDirectories();
}

void CPath::clearMap()
{
    getInstance()->clearMap();
}

void CPath::remapExtension(const std::string &ext1, const std::string &ext2, bool substitute)
{
    getInstance()->remapExtension(ext1, ext2, substitute);
}

void CPath::remapFileName(const std::string &name, const std::string &newName)
{
    getInstance()->remapFileName(name, newName);
}

void CPath::loadFileNameRemappings(const std::string &listFileName)
{
    getInstance()->loadFileNameRemappings(listFileName);
}

// The two flags set how a failed look-up is reported. CSheetId::loadSheetId passes false for both
// and notices a missing table by its file not being open.
std::string CPath::lookup(const std::string &filename, bool throwException, bool displayWarning,
                          bool lookupInLocalDirectory)
{
    return getInstance()->lookup(filename, throwException, displayWarning, lookupInLocalDirectory);
}

std::optional<std::string> CPath::findUnreadable(const std::string &filename, bool lookupInLocalDirectory)
{
    return getInstance()->findUnreadable(filename, lookupInLocalDirectory);
}

// CSheetId asks this once for each table entry when it removes unknown sheets, so a slower answer
// here lengthens that start-up step by the size of the table.
bool CPath::exists(const std::string &filename)
{
    return getInstance()->exists(filename);
}

void CPath::listFilesByExtension(const std::string &extension, std::vector<std::string> &result)
{
    getInstance()->listFilesByExtension(extension, result);
}

void CPath::listFilesByNamePart(const std::string &extension, const std::string &namePart,
                                std::vector<std::string> &result)
{
    getInstance()->listFilesByNamePart(extension, namePart, result);
}

void CPath::listFilesByPathPart(const std::string &extension, const std::string &pathPart,
                                std::vector<std::string> &result)
{
    getInstance()->listFilesByPathPart(extension, pathPart, result);
}

void CPath::display()
{
    getInstance()->display();
}

void CPath::memoryCompress()
{
    getInstance()->memoryCompress();
}

void CPath::memoryUncompress()
{
    getInstance()->memoryUncompress();
}

} // namespace KVMISC
