#pragma once

#include "wyx/dravik/form.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace KVDRAVIK
{

/// Loads forms (data sheets), their definitions and their types through the search paths.
///
/// A file is known by its name without folder, in any letter case, and is read once for as long as its object lives.
/// A load that fails logs why and gives null. A loader and all that it returns belong to one thread.
class UFormLoader
{
public:
    static std::unique_ptr<UFormLoader> makeLoader();

    virtual ~UFormLoader() = default;

    /// The extension names the definition: "sword.item" is laid out by "item.dfn".
    virtual KVMISC::CCountedPtr<UForm> loadForm(const std::string &fileName) = 0;
    virtual KVMISC::CCountedPtr<UFormDfn> loadFormDfn(const std::string &fileName) = 0;
    virtual KVMISC::CCountedPtr<UType> loadType(const std::string &fileName) = 0;
};

class CFormLoader final : public UFormLoader
{
public:
    KVMISC::CCountedPtr<UForm> loadForm(const std::string &fileName) override;
    KVMISC::CCountedPtr<UFormDfn> loadFormDfn(const std::string &fileName) override;
    KVMISC::CCountedPtr<UType> loadType(const std::string &fileName) override;

    /// With `forceLoad`, a file that the definition names and that cannot be loaded is left empty.
    KVMISC::CCountedPtr<CFormDfn> loadFormDfn(const std::string &fileName, bool forceLoad);

    /// How many files, each named by the one before, may be read at once: a file further down such a chain is not
    /// loaded, since reading each one waits for all that it names and the reads would exhaust the stack.
    static constexpr uint32 MaxNesting = 1000;

private:
    template <class T>
    using TCache = std::map<std::string, KVMISC::CWeakRefPtr<T>>;

    template <class T>
    KVMISC::CCountedPtr<T> loadCached(TCache<T> &cache, const std::string &fileName, const char *operation,
                                      const std::function<bool(T &)> &read);
    bool readForm(CForm &form, const std::string &fileName);

    TCache<CType> _Types;
    TCache<CFormDfn> _Definitions;
    TCache<CForm> _Forms;
    /// The files being read, each inside the reading of the one before.
    uint32 _Nesting = 0;
};

/// The name by which a file is cached and listed as a dependency.
std::string getFileKey(const std::string &fileName);

} // namespace KVDRAVIK
