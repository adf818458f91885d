#include "wyx/misc/runtime/tds.h"

#include "wyx/misc/log/debug.h"

namespace KVMISC
{

void CTDS::setPointer(void *pointer)
{
    // Stored outside the assertion, so it happens whether or not assertions are compiled in.
    const bool stored = _Handle.set(pointer);
    kvassert(stored);
}

} // namespace KVMISC
