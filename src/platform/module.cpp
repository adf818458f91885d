#include "wyx/platform/module.h"

#include <cxxabi.h>

namespace KVPLATFORM
{

void callWhenUnloaded(TModule module, void (*callback)(void *), void *argument)
{
    // The same list as the destructors of the module's static objects, which unloading runs.
    __cxxabiv1::__cxa_atexit(callback, argument, const_cast<void *>(module));
}

} // namespace KVPLATFORM
