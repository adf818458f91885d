/*
 * Registers the property and primitive classes, each under the name that a default-constructed
 * object of it returns, so each needs a default constructor. Repeated or concurrent calls register
 * them once.
 */
#include "wyx/misc/stream/class_registry.h"
#include "wyx/plor/prim_alias.h"
#include "wyx/plor/prim_kinds.h"

#include <mutex>

namespace KVPLOR
{
namespace
{

template <class... Class>
void registerUnderOwnNames()
{
    (KVMISC::CClassRegistry::registerClass<Class>(Class().getClassName()), ...);
}

} // namespace

void registerPrimitiveClasses()
{
    static std::once_flag once;
    std::call_once(once, registerUnderOwnNames<CPropertyString, CPropertyStringArray, CPropertyColor, CPrimNode,
                                               CPrimPoint, CPrimPath, CPrimZone, CPrimAlias>);
}

} // namespace KVPLOR
