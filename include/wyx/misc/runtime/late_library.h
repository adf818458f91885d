#pragma once

#include <string>

namespace KVMISC
{

/// A library of the system that is loaded the first time that a program needs it rather than when it starts, so that
/// the many programs that never call it do not pay for loading it. It stays loaded for the life of the process,
/// since what it made may outlive any owner.
class CLateLibrary
{
public:
    /// `fileName` is the name that the library's package gives the loader. Throws Exception, naming it, when the
    /// library cannot be loaded.
    explicit CLateLibrary(const char *fileName);

    /// Sets `function` to the library's function or variable `name`. Throws Exception when the library lacks it.
    template <class TFunction>
    void find(TFunction &function, const char *name) const
    {
        function = reinterpret_cast<TFunction>(findAddress(name));
    }

private:
    void *findAddress(const char *name) const;

    std::string _FileName;
    void *_Handle;
};

} // namespace KVMISC
