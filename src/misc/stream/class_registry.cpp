/*
 * Keeps a process-wide table from class names to creator functions, so that objects can be made
 * from a name. Each entry remembers the module it came from, and the first registration from a
 * module asks the platform to report its unloading, which removes its entries. The table has no
 * lock of its own.
 */
#include "wyx/misc/stream/class_registry.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <set>
#include <unordered_map>

namespace KVMISC
{
namespace
{

struct CRegisteredClass
{
    // Compared with `typeid` names in `checkObject`, so it must be registered in that form.
    std::string TypeName;
    CClassRegistry::TCreator Creator;
    KVPLATFORM::TModule Module;
};

struct CClassTable
{
    std::unordered_map<std::string, CRegisteredClass> Classes;
    /// The modules whose unloading takes their classes out.
    std::set<KVPLATFORM::TModule> Watched;
};

CClassTable &registry()
{
    // Built on first use, which lets static initialisers in other source files register classes
    // whatever their order.
    static CClassTable table;
    return table;
}

std::unordered_map<std::string, CRegisteredClass> &classTable()
{
    return registry().Classes;
}

/// A creator in a library that is gone would run code that is no longer there.
void forgetClassesOf(void *module)
{
    std::erase_if(classTable(), [module](const auto &entry) { return entry.second.Module == module; });
    // Forgotten as well, so that a module loaded again under the same handle gets a new callback.
    registry().Watched.erase(module);
}

const CRegisteredClass *findClass(const std::string &className)
{
    const auto entry = classTable().find(className);
    return entry == classTable().end() ? nullptr : &entry->second;
}

std::string notRegistered(const std::string &streamName)
{
    return (streamName.empty() ? "" : "In Stream: " + streamName + ": ") + "Class not registered";
}

} // namespace

ERegisteredClass::ERegisteredClass() : ERegistry("Class already registered") {}

EUnregisteredClass::EUnregisteredClass() : ERegistry(notRegistered({})) {}

EUnregisteredClass::EUnregisteredClass(const IStream &stream) : ERegistry(notRegistered(stream.getName())) {}

void CClassRegistry::init()
{
    classTable();
}

void CClassRegistry::release()
{
    // `Watched` is kept: the callbacks are still in place and must not be requested twice.
    classTable().clear();
}

void CClassRegistry::registerClass(const std::string &className, TCreator creator, const std::string &typeName,
                                   KVPLATFORM::TModule module)
{
    // `try_emplace` leaves an existing entry alone, so a duplicate name throws and the first
    // creator stays.
    if (!classTable().try_emplace(className, CRegisteredClass{typeName, creator, module}).second)
    {
        kvstop();
        throw ERegisteredClass();
    }
    if (registry().Watched.insert(module).second)
        KVPLATFORM::callWhenUnloaded(module, &forgetClassesOf, const_cast<void *>(module));
}

IClassable *CClassRegistry::create(const std::string &className)
{
    const CRegisteredClass *entry = findClass(className);
    return entry ? entry->Creator() : nullptr;
}

// Catches a class that inherits `getClassName` from a registered base: the name is found, but the
// dynamic type differs. `object` must not be null.
bool CClassRegistry::checkObject(const IClassable *object)
{
    const CRegisteredClass *entry = findClass(object->getClassName());
    return entry && entry->TypeName == typeid(*object).name();
}

} // namespace KVMISC
