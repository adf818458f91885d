#pragma once

#include <string>

namespace KVMISC
{

class IStream;

/// An object that CClassRegistry can create from the name of its class.
class IClassable
{
public:
    /// The name the class is registered under, without a namespace.
    virtual std::string getClassName() const = 0;

    virtual ~IClassable() = default;
};

/// An object that can be stored through a polymorphic pointer.
class IStreamable : public IClassable
{
public:
    virtual void serial(IStream &stream) = 0;
};

} // namespace KVMISC

/// Defines getClassName() in the public part of a registered class.
#define KVMISC_CLASS_NAME(Class)                                                                                       \
    std::string getClassName() const override                                                                          \
    {                                                                                                                  \
        return #Class;                                                                                                 \
    }
