#include "wyx/misc/runtime/dynamic_library.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/library_context.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace KVMISC
{

using KVPLATFORM::LibraryExtension;
using KVPLATFORM::LibraryPrefix;

namespace
{

std::vector<std::string> &getLibraryDirectories()
{
    static std::vector<std::string> directories;
    return directories;
}

/// The name is left as it is, for the system's own search, when no directory has the file.
std::string findInLibraryDirectories(const std::string &name)
{
    const std::string fileName = CFile::getFilename(name);
    for (const std::string &directory : getLibraryDirectories())
    {
        // The loader needs the exact spelling, so the file layer's tolerance of letter case would mislead.
        if (std::error_code error; std::filesystem::exists(directory + fileName, error))
            return directory + fileName;
    }
    return name;
}

} // namespace

TLibraryHandle kvLoadLibrary(const std::string &fileName)
{
    const TLibraryHandle library = KVPLATFORM::openLibrary(fileName);
    if (!library)
        kvwarning("Load library '%s' failed: %s", fileName.c_str(), KVPLATFORM::takeLibraryError().c_str());
    return library;
}

void *kvGetSymbolAddress(TLibraryHandle library, const std::string &name)
{
    void *address = KVPLATFORM::findSymbol(library, name);
    if (!address)
        kvwarning("Getting symbol address of '%s' failed: %s", name.c_str(), KVPLATFORM::takeLibraryError().c_str());
    return address;
}

bool kvFreeLibrary(TLibraryHandle library)
{
    return KVPLATFORM::closeLibrary(library);
}

IWyxLibrary::IWyxLibrary() = default;
IWyxLibrary::~IWyxLibrary() = default;

void IWyxLibrary::_onLibraryLoaded(IWyxContext &programContext)
{
    kvassert(KVMISC::IWyxContext::isContextInitialised());
    const bool firstTime = ++_LoadingCounter == 1;
    if (firstTime)
        _LibraryContext = std::make_unique<CLibraryContext>(programContext);
    onLoaded(firstTime);
}

void IWyxLibrary::_onLibraryUnloaded()
{
    kvassert(_LoadingCounter > 0);
    if (_LoadingCounter == 0)
        return;
    onUnloaded(_LoadingCounter == 1);
    --_LoadingCounter;
}

std::string CLibrary::decorateLibraryName(const std::string &baseName)
{
    return std::string(LibraryPrefix).append(baseName).append(LibraryExtension);
}

std::string CLibrary::undecorateLibraryName(const std::string &decoratedName)
{
    const std::string name = CFile::getBaseName(decoratedName);
    return name.starts_with(LibraryPrefix) ? name.substr(LibraryPrefix.size()) : name;
}

void CLibrary::addLibraryPath(const std::string &directory)
{
    std::vector<std::string> &directories = getLibraryDirectories();
    const std::string normalised = CPath::normalizeDirectoryName(directory);
    if (std::find(directories.begin(), directories.end(), normalised) == directories.end())
        directories.push_back(normalised);
}

void CLibrary::addLibraryPaths(const std::vector<std::string> &directories)
{
    for (const std::string &directory : directories)
        addLibraryPath(directory);
}

CLibrary::CLibrary(TLibraryHandle handle, bool ownership)
    : _LibHandle(handle), _LibFileName("unknown"), _Ownership(ownership)
{
}

CLibrary::CLibrary(const std::string &name, bool decorate, bool tryDirectories, bool ownership)
{
    loadLibrary(name, decorate, tryDirectories, ownership);
    kvassertAs(_LibHandle, "_LibHandle != NULL");
}

CLibrary::~CLibrary()
{
    if (_LibHandle && _Ownership)
        kvFreeLibrary(_LibHandle);
}

bool CLibrary::loadLibrary(const std::string &name, bool decorate, bool tryDirectories, bool ownership)
{
    // One object holds one library: the one it held goes first, told and released when it is this object's, and
    // left to its owner otherwise.
    if (_Ownership)
        freeLibrary();
    _LibHandle = nullptr;
    _Ownership = ownership;
    _Entry = nullptr;
    _LibFileName = decorate ? decorateLibraryName(name) : name;
    if (tryDirectories)
        _LibFileName = findInLibraryDirectories(_LibFileName);

    kvdebug("Loading dynamic library '%s'", _LibFileName.c_str());
    _LibHandle = kvLoadLibrary(_LibFileName);
    if (!_LibHandle)
    {
        kvwarning("Loading library %s failed: %s", _LibFileName.c_str(), "Verify DLL existence");
        return false;
    }

    if (void *exported = getSymbolAddress("WyxLibraryEntry"))
        _Entry = *static_cast<IWyxLibrary **>(exported);
    if (_Entry)
        _Entry->_onLibraryLoaded(IWyxContext::getInstance());
    return true;
}

void CLibrary::freeLibrary()
{
    if (!_LibHandle)
        return;
    kvassert(_Ownership);
    if (!_Ownership)
        return;

    if (_Entry)
        _Entry->_onLibraryUnloaded();
    kvdebug("Freeing dynamic library '%s'", _LibFileName.c_str());
    kvFreeLibrary(_LibHandle);

    _Entry = nullptr;
    _LibHandle = nullptr;
    _Ownership = false;
    _LibFileName.clear();
}

void *CLibrary::getSymbolAddress(const std::string &name) const
{
    kvassertAs(_LibHandle, "_LibHandle != NULL");
    return kvGetSymbolAddress(_LibHandle, name);
}

} // namespace KVMISC
