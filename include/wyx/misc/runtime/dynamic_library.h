#pragma once

#include "wyx/misc/types.h"
#include "wyx/platform/library.h"

#include <memory>
#include <string>
#include <vector>

/// Makes an object of the class, which derives from IWyxLibrary, the entry of the library being built.
#define KV_LIBRARY_ENTRY(libraryClass)                                                                                 \
    static libraryClass LibraryEntryObject;                                                                            \
    extern "C"                                                                                                         \
    {                                                                                                                  \
        __attribute__((visibility("default"))) ::KVMISC::IWyxLibrary *WyxLibraryEntry = &LibraryEntryObject;           \
    }

namespace KVMISC
{

class CLibraryContext;
class IWyxContext;

using KVPLATFORM::TLibraryHandle;

/// These two log a warning and return null on failure.
TLibraryHandle kvLoadLibrary(const std::string &fileName);
void *kvGetSymbolAddress(TLibraryHandle library, const std::string &name);

bool kvFreeLibrary(TLibraryHandle library);

/// What a library exports, with KV_LIBRARY_ENTRY, to be told when a CLibrary loads and frees it.
class IWyxLibrary
{
public:
    IWyxLibrary();
    virtual ~IWyxLibrary();

    virtual void _onLibraryLoaded(IWyxContext &programContext);
    virtual void _onLibraryUnloaded();

    virtual void onLoaded(bool firstTime) = 0;
    virtual void onUnloaded(bool lastTime) = 0;

    uint32 getLoadingCounter() const { return _LoadingCounter; }

private:
    uint32 _LoadingCounter = 0;
    std::unique_ptr<CLibraryContext> _LibraryContext;
};

/// One library loaded at run time.
class CLibrary
{
public:
    /// "tool" gives "libtool.so".
    static std::string decorateLibraryName(const std::string &baseName);
    static std::string undecorateLibraryName(const std::string &decoratedName);

    /// Directories that loadLibrary tries, in order. Add them before other threads load libraries.
    static void addLibraryPath(const std::string &directory);
    static void addLibraryPaths(const std::vector<std::string> &directories);

    CLibrary() = default;

    /// Adopts a library without looking for its entry.
    CLibrary(TLibraryHandle handle, bool ownership);

    /// Loads, and asserts that it worked.
    CLibrary(const std::string &name, bool decorate, bool tryDirectories, bool ownership = true);

    CLibrary(const CLibrary &) = delete;
    CLibrary &operator=(const CLibrary &) = delete;

    /// Releases an owned library without telling its entry.
    virtual ~CLibrary();

    /// Without `ownership` the library stays loaded after this object is gone. A library that the object held
    /// before is freed first when the object owned it.
    bool loadLibrary(const std::string &name, bool decorate, bool tryDirectories, bool ownership = true);

    /// Tells the entry and releases the library. One that is not owned fails an assertion and stays loaded.
    void freeLibrary();

    /// Null, with a warning, when the library does not export the name.
    void *getSymbolAddress(const std::string &name) const;

    bool isLibraryLoaded() const { return _LibHandle != nullptr; }
    bool hasLibraryEntry() const { return _Entry != nullptr; }
    IWyxLibrary *getLibraryEntry() const { return _Entry; }

    /// The name given to the system's loader, after decoration and search.
    const std::string &getLibFileName() const { return _LibFileName; }

private:
    TLibraryHandle _LibHandle = nullptr;
    std::string _LibFileName;
    bool _Ownership = true;
    IWyxLibrary *_Entry = nullptr;
};

} // namespace KVMISC
