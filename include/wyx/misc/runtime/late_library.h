#pragma once

#include <string>

namespace KVMISC
{

/// A library of the system that is loaded the first time that a program needs it rather than when it starts, so that
/// the many programs that never call it do not pay for loading it. It stays loaded for the life of the process,
/// since what it made may outlive any owner.
///
/// A table of the library's functions derives from it and declares each function with KV_LATE_FUNCTION, so that the
/// table is complete once it is made.
class CLateLibrary
{
public:
    /// `fileName` is the name that the library's package gives the loader. Throws Exception, naming it, when the
    /// library cannot be loaded.
    explicit CLateLibrary(const char *fileName);

    /// The library's function or variable `name`, as a `TFunction`. Throws Exception when the library lacks it.
    template <class TFunction>
    TFunction find(const char *name) const
    {
        return reinterpret_cast<TFunction>(findAddress(name));
    }

private:
    void *findAddress(const char *name) const;

    std::string _FileName;
    void *_Handle;
};

} // namespace KVMISC

/// Declares, in a class derived from CLateLibrary, the member `member`: a pointer to the library's function `name`,
/// typed from the library's header, which is found when the class is made. A function the library lacks makes the
/// constructor throw the Exception that names it; the members are found in the order they are declared.
#define KV_LATE_FUNCTION(member, name) decltype(&::name) member = find<decltype(&::name)>(#name)
