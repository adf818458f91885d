#include "wyx/misc/stream/class_registry.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <unordered_map>

namespace KVMISC
{
namespace
{

struct CRegisteredClass
{
    std::string TypeName;
    CClassRegistry::TCreator Creator;
};

std::unordered_map<std::string, CRegisteredClass> &classTable()
{
    static std::unordered_map<std::string, CRegisteredClass> table;
    return table;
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
    classTable().clear();
}

void CClassRegistry::registerClass(const std::string &className, TCreator creator, const std::string &typeName)
{
    if (!classTable().try_emplace(className, CRegisteredClass{typeName, creator}).second)
    {
        kvstop();
        throw ERegisteredClass();
    }
}

IClassable *CClassRegistry::create(const std::string &className)
{
    const CRegisteredClass *entry = findClass(className);
    return entry ? entry->Creator() : nullptr;
}

bool CClassRegistry::checkObject(const IClassable *object)
{
    const CRegisteredClass *entry = findClass(object->getClassName());
    return entry && entry->TypeName == typeid(*object).name();
}

} // namespace KVMISC
