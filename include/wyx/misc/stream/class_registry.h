#pragma once

#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/stream/streamable.h"
#include "wyx/platform/module.h"

#include <string>
#include <typeinfo>

namespace KVMISC
{

class ERegistry : public Exception
{
public:
    explicit ERegistry(const std::string &text) : Exception(text) {}
};

class ERegisteredClass : public ERegistry
{
public:
    ERegisteredClass();
};

class EUnregisteredClass : public ERegistry
{
public:
    EUnregisteredClass();

    /// Names the stream in the message, when it has a name.
    explicit EUnregisteredClass(const IStream &stream);
};

/// Creates objects from the name of their class. Names are case-sensitive.
/// There is no lock: register before other threads start reading streams.
class CClassRegistry
{
public:
    using TCreator = IClassable *(*)();

    /// Creates the table. The other operations do so themselves.
    static void init();

    /// Forgets every class.
    static void release();

    /// `typeName` is `typeid(Class).name()`. Throws ERegisteredClass when the name is taken; the first entry stays.
    /// The class is forgotten when `module`, the library that holds the creator, is unloaded.
    static void registerClass(const std::string &className, TCreator creator, const std::string &typeName,
                              KVPLATFORM::TModule module = KVPLATFORM_THIS_MODULE);

    template <class T>
    static void registerClass(const std::string &className)
    {
        const TCreator creator = []() -> IClassable * { return new T; };
        registerClass(className, creator, typeid(T).name());
    }

    /// A new object that the caller owns, or null for an unknown name.
    static IClassable *create(const std::string &className);

    /// Whether the name the object answers is registered for its own dynamic type.
    static bool checkObject(const IClassable *object);
};

} // namespace KVMISC
