/*
 * Loads a library on construction and looks up symbols in it, turning both failures into an
 * Exception.
 */
#include "wyx/misc/runtime/late_library.h"

#include "wyx/misc/runtime/exception.h"
#include "wyx/platform/library.h"

namespace KVMISC
{

CLateLibrary::CLateLibrary(const char *fileName) : _FileName(fileName), _Handle(KVPLATFORM::openLibrary(fileName))
{
    // Throwing here means no object exists without a handle, which findAddress relies on.
    if (!_Handle)
        throw Exception(_FileName + " could not be loaded: " + KVPLATFORM::takeLibraryError());
}

void *CLateLibrary::findAddress(const char *name) const
{
    void *address = KVPLATFORM::findSymbol(_Handle, name);
    if (!address)
        throw Exception(_FileName + " has no " + name);
    return address;
}

} // namespace KVMISC
