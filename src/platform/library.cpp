#include "wyx/platform/library.h"

#include <dlfcn.h>
#include <unistd.h>

namespace KVPLATFORM
{

namespace
{

/// The loader honours the caller's run path only while nothing, such as a sanitizer, stands between them.
std::string locateBesideEngine(const std::string &fileName)
{
    Dl_info self{};
    if (fileName.find('/') != std::string::npos || !dladdr(reinterpret_cast<void *>(&openLibrary), &self))
        return fileName;

    const std::string ownPath = self.dli_fname;
    const std::string candidate = ownPath.substr(0, ownPath.rfind('/') + 1) + fileName;
    return access(candidate.c_str(), F_OK) == 0 ? candidate : fileName;
}

} // namespace

TLibraryHandle openLibrary(const std::string &fileName)
{
    // The loader would take an empty name for the program itself.
    if (fileName.empty())
        return nullptr;
    // Every function is bound now, so that a library built against another version of what it calls is refused
    // here with the name it misses, rather than ending the program at its first call of that function.
    return dlopen(locateBesideEngine(fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *findSymbol(TLibraryHandle library, const std::string &name)
{
    return library ? dlsym(library, name.c_str()) : nullptr;
}

bool closeLibrary(TLibraryHandle library)
{
    return library && dlclose(library) == 0;
}

std::string takeLibraryError()
{
    const char *text = dlerror();
    return text ? text : "";
}

} // namespace KVPLATFORM
