/*
 * Passes the program's context to a loaded library through its "libraryEntry" symbol.
 */
#include "wyx/misc/runtime/library_context.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/dynamic_library.h"

namespace KVMISC
{

void initWyxLibrary(CLibrary &lib)
{
    kvassert(lib.isLibraryLoaded());
    if (!lib.isLibraryLoaded())
        return;

    using TEntry = void (*)(IWyxContext *);
    // The symbol is a variable holding a function pointer, hence the double indirection and two
    // null tests.
    const auto *entry = static_cast<const TEntry *>(lib.getSymbolAddress("libraryEntry"));
    kvassertAs(entry && *entry, "funptrptr != NULL");
    if (entry && *entry)
        (*entry)(&IWyxContext::getInstance());
}

} // namespace KVMISC
