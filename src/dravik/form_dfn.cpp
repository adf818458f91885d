#include "wyx/dravik/form_dfn.h"

#include "report.h"
#include "wyx/dravik/form_loader.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <set>
#include <vector>

namespace KVDRAVIK
{
namespace
{

constexpr const char *TreeTooLarge = "The inheritance tree unfolds to more than %u %s, the rest is left out.";

} // namespace
void CDfnEntry::setType(CFormLoader &loader, const std::string &fileName)
{
    Kind = TEntryKind::Type;
    Filename = fileName;
    _Dfn = {};
    _Type = static_cast<CType *>(loader.loadType(fileName).get());
}

void CDfnEntry::setDfn(CFormLoader &loader, const std::string &fileName, bool forceLoad)
{
    Kind = TEntryKind::Dfn;
    Filename = fileName;
    _Type.release();
    _Dfn = loader.loadFormDfn(fileName, forceLoad);
}

void CDfnEntry::setDfnPointer()
{
    Kind = TEntryKind::DfnPointer;
    Filename.clear();
    _Type.release();
    _Dfn = {};
}

bool CDfnEntry::sameAs(const CDfnEntry &other) const
{
    return Name == other.Name && Kind == other.Kind && Array == other.Array && Filename == other.Filename &&
           Default == other.Default && FilenameExt == other.FilenameExt && _Type.get() == other._Type.get() &&
           _Dfn.get() == other._Dfn.get();
}

bool CFormDfn::getEntryType(uint32 entry, UType **type) const
{
    const CDfnEntry *found = entryAt(entry, "getEntryType");
    if (!found)
        return false;
    if (found->Kind != TEntryKind::Type)
        return reporter("getEntryType").warning("This entry is not a type.");
    *type = found->getTypePtr();
    return true;
}

bool CFormDfn::getEntryType(uint32 entry, TEntryKind &kind, bool &array) const
{
    const CDfnEntry *found = entryAt(entry, "getEntryType");
    if (!found)
        return false;
    kind = found->Kind;
    array = found->Array;
    return true;
}

bool CFormDfn::getEntryName(uint32 entry, std::string &name) const
{
    const CDfnEntry *found = entryAt(entry, "getEntryName");
    if (found)
        name = found->Name;
    return found != nullptr;
}

bool CFormDfn::getEntryFilename(uint32 entry, std::string &fileName) const
{
    const CDfnEntry *found = entryAt(entry, "getEntryFilename");
    if (!found)
        return false;
    if (found->Kind == TEntryKind::DfnPointer)
        return reporter("getEntryFilename").warning("The entry is a virtual DFN.");
    fileName = found->Filename;
    return true;
}

bool CFormDfn::getEntryFilenameExt(uint32 entry, std::string &filter) const
{
    const CDfnEntry *found = entryAt(entry, "getEntryFilenameExt");
    if (found)
        filter = found->FilenameExt;
    return found != nullptr;
}

bool CFormDfn::getEntryDfn(uint32 entry, UFormDfn **dfn) const
{
    const CDfnEntry *found = entryAt(entry, "getEntryDfn");
    if (!found)
        return false;
    if (found->Kind != TEntryKind::Dfn)
        return reporter("getEntryDfn").warning("This entry is not a DFN.");
    *dfn = found->getDfnPtr();
    return true;
}

bool CFormDfn::getEntryIndexByName(uint32 &entry, const std::string &name) const
{
    const auto found = std::ranges::find(Entries, name, &CDfnEntry::Name);
    entry = found == Entries.end() ? ~0u : static_cast<uint32>(found - Entries.begin());
    return found != Entries.end();
}

bool CFormDfn::getEntryDfnByName(const std::string &name, UFormDfn **dfn) const
{
    const CDfnEntry *found = findEntry(name);
    *dfn = found ? found->getDfnPtr() : nullptr;
    return found != nullptr;
}

bool CFormDfn::isArrayEntry(const std::string &name) const
{
    const CDfnEntry *found = findEntry(name);
    return found && found->Array;
}

bool CFormDfn::getParent(uint32 parent, UFormDfn **dfn) const
{
    const CDfnParent *found = parentAt(parent, "getParent");
    if (found)
        *dfn = found->Dfn.get();
    return found != nullptr;
}

bool CFormDfn::getParentFilename(uint32 parent, std::string &fileName) const
{
    const CDfnParent *found = parentAt(parent, "getParentFilename");
    if (found)
        fileName = found->Filename;
    return found != nullptr;
}

void CFormDfn::getDependencies(std::set<std::string> &dependencies) const
{
    if (!dependencies.insert(getFileKey(_Filename)).second)
        return;
    for (const CDfnParent &parent : Parents)
        if (const CFormDfn *dfn = parent.Dfn.get())
            dfn->getDependencies(dependencies);
    for (const CDfnEntry &entry : Entries)
    {
        if (const CFormDfn *dfn = entry.getDfnPtr())
            dfn->getDependencies(dependencies);
        if (entry.getTypePtr())
            dependencies.insert(getFileKey(entry.Filename));
    }
}

void CFormDfn::getLinkedFiles(std::vector<const CLinkedFile *> &files) const
{
    for (const CDfnParent &parent : Parents)
        files.push_back(parent.Dfn.get());
    for (const CDfnEntry &entry : Entries)
        files.push_back(entry.getDfnPtr());
}

const CDfnEntry *CFormDfn::findEntry(const std::string &name) const
{
    const auto found = std::ranges::find(Entries.rbegin(), Entries.rend(), name, &CDfnEntry::Name);
    return found == Entries.rend() ? nullptr : &*found;
}

CDfnEntry &CFormDfn::addEntry(const std::string &name)
{
    Entries.emplace_back().Name = name;
    return Entries.back();
}

void CFormDfn::removeEntry(uint32 entry)
{
    if (entryAt(entry, "removeEntry"))
        Entries.erase(Entries.begin() + entry);
}

void CFormDfn::setParent(uint32 parent, CFormLoader &loader, const std::string &fileName)
{
    if (!parentAt(parent, "setParent"))
        return;
    CDfnParent previous = std::move(Parents[parent]);
    Parents[parent] = {fileName, fileName.empty() ? nullptr : loader.loadFormDfn(fileName, false)};
    if (unfoldsWithinBounds())
        return;
    Parents[parent] = std::move(previous);
    reporter("setParent")
        .warning("Can't set the parent DFN (%s): the inheritance tree would unfold to more than %u DFN "
                 "or %u entries.",
                 fileName.c_str(), MaxTreeDfns, MaxTreeEntries);
}

void CFormDfn::getParentDfn(std::vector<const CFormDfn *> &chain) const
{
    std::vector<const CFormDfn *> heirs;
    if (!collectChain(chain, heirs, "getParentDfn"))
        reporter("getParentDfn").warning(TreeTooLarge, MaxTreeDfns, "DFN");
}

uint32 CFormDfn::countParentDfn() const
{
    std::vector<const CFormDfn *> chain;
    std::vector<const CFormDfn *> heirs;
    if (!collectChain(chain, heirs, "countParentDfn"))
        reporter("countParentDfn").warning(TreeTooLarge, MaxTreeDfns, "DFN");
    return static_cast<uint32>(chain.size());
}

std::vector<CEntryRef> CFormDfn::getAllEntries(bool take) const
{
    std::vector<const CFormDfn *> chain;
    getParentDfn(chain);

    std::vector<CEntryRef> entries;
    size_t count = 0;
    for (const CFormDfn *dfn : chain)
        count += dfn->getNumEntry();
    entries.reserve(std::min<size_t>(count, MaxTreeEntries));
    for (const CFormDfn *dfn : chain)
    {
        const std::shared_ptr<const CTakenEntries> taken = take ? dfn->takeEntries() : nullptr;
        for (uint32 index = 0; index < dfn->getNumEntry(); ++index)
        {
            if (entries.size() == MaxTreeEntries)
            {
                reporter("getAllEntries").warning(TreeTooLarge, MaxTreeEntries, "entries");
                return entries;
            }
            entries.push_back({dfn, index, taken});
        }
    }
    return entries;
}

std::shared_ptr<const CTakenEntries> CFormDfn::takeEntries() const
{
    const auto unchanged = [&](const CTakenEntries &taken) {
        return std::ranges::equal(taken.Entries, Entries,
                                  [](const auto &was, const auto &is) { return was.sameAs(is); });
    };
    std::shared_ptr<const CTakenEntries> taken = _Taken.lock();
    if (!taken || !unchanged(*taken))
    {
        taken = std::make_shared<const CTakenEntries>(CTakenEntries{this, Entries});
        _Taken = taken;
    }
    return taken;
}

bool CFormDfn::unfoldsWithinBounds() const
{
    std::vector<const CFormDfn *> chain;
    std::vector<const CFormDfn *> heirs;
    if (!collectChain(chain, heirs, nullptr))
        return false;
    size_t entries = 0;
    for (const CFormDfn *dfn : chain)
        entries += dfn->getNumEntry();
    return entries <= MaxTreeEntries;
}

CEntryRef CFormDfn::getSubDfn(uint32 index) const
{
    const std::vector<CEntryRef> entries = getAllEntries();
    kvassert(index < entries.size());
    return index < entries.size() ? entries[index] : CEntryRef();
}

bool CFormDfn::collectChain(std::vector<const CFormDfn *> &chain, std::vector<const CFormDfn *> &heirs,
                            const char *operation) const
{
    if (heirs.size() > MaxDepth || std::ranges::find(heirs, this) != heirs.end())
    {
        if (operation)
            reporter(operation).warning("Recursive call on the same DFN, look for loop inheritances.");
        return true;
    }
    // A definition that names one parent twice, at each of many levels, doubles its tree with each level.
    if (chain.size() == MaxTreeDfns)
        return false;

    heirs.push_back(this);
    const bool whole =
        std::ranges::all_of(Parents, [&](const CDfnParent &parent)
                            { return !parent.Dfn || parent.Dfn.get()->collectChain(chain, heirs, operation); });
    heirs.pop_back();
    if (whole)
        chain.push_back(this);
    return whole;
}

void CFormDfn::releaseLinks()
{
    for (CDfnParent &parent : Parents)
        parent.Dfn.release();
    for (CDfnEntry &entry : Entries)
        entry._Dfn.release();
}

CReporter CFormDfn::reporter(const char *operation) const
{
    return {"CFormDfn", operation, "in form DFN (" + _Filename + ')'};
}

const CDfnEntry *CFormDfn::entryAt(uint32 entry, const char *operation) const
{
    if (entry < Entries.size())
        return &Entries[entry];
    reporter(operation).warning("Wrong entry ID.");
    return nullptr;
}

const CDfnParent *CFormDfn::parentAt(uint32 parent, const char *operation) const
{
    if (parent < Parents.size())
        return &Parents[parent];
    reporter(operation).warning("Wrong parent ID.");
    return nullptr;
}

} // namespace KVDRAVIK
