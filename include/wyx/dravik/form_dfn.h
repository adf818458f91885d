#pragma once

#include "wyx/dravik/file_link.h"
#include "wyx/dravik/type.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace KVDRAVIK
{

class CFormDfn;
class CFormLoader;
class CReporter;

enum class TEntryKind
{
    /// An atom.
    Type,
    /// A structure.
    Dfn,
    /// A structure whose definition each form chooses.
    DfnPointer
};

/// The structure of a kind of form: the content of a ".dfn" file.
/// Indices count the definition's own entries. A query that is refused logs why and answers false.
class UFormDfn : public CLinkedFile
{
public:
    UFormDfn() : CLinkedFile(_Links) {}

    virtual uint32 getNumEntry() const = 0;
    virtual bool getEntryType(uint32 entry, UType **type) const = 0;
    virtual bool getEntryType(uint32 entry, TEntryKind &kind, bool &array) const = 0;
    virtual bool getEntryName(uint32 entry, std::string &name) const = 0;
    virtual bool getEntryFilename(uint32 entry, std::string &fileName) const = 0;
    virtual bool getEntryFilenameExt(uint32 entry, std::string &filter) const = 0;
    virtual bool getEntryDfn(uint32 entry, UFormDfn **dfn) const = 0;

    /// Finds the first entry of that name; the two below take the last.
    virtual bool getEntryIndexByName(uint32 &entry, const std::string &name) const = 0;
    virtual bool getEntryDfnByName(const std::string &name, UFormDfn **dfn) const = 0;
    virtual bool isArrayEntry(const std::string &name) const = 0;

    virtual uint32 getNumParent() const = 0;
    virtual bool getParent(uint32 parent, UFormDfn **dfn) const = 0;
    virtual bool getParentFilename(uint32 parent, std::string &fileName) const = 0;

    virtual const std::string &getComment() const = 0;

    /// Adds the lower-case names of this file and of all that it uses.
    virtual void getDependencies(std::set<std::string> &dependencies) const = 0;

private:
    static inline CLinkEdition _Links = 1;
};

struct CDfnParent
{
    std::string Filename;
    /// Empty when it could not be loaded.
    CFileLink<CFormDfn> Dfn;
};

class CDfnEntry
{
public:
    std::string Name;
    TEntryKind Kind = TEntryKind::Type;
    bool Array = false;
    /// Of the type or the definition.
    std::string Filename;
    std::string Default;
    /// The filter of an editor's file browser.
    std::string FilenameExt = "*.*";

    /// Null for an entry of another kind, and when the file could not be loaded.
    CType *getTypePtr() const { return _Type; }
    CFormDfn *getDfnPtr() const { return _Dfn.get(); }

    void setType(CFormLoader &loader, const std::string &fileName);
    void setDfn(CFormLoader &loader, const std::string &fileName, bool forceLoad = false);
    void setDfnPointer();

    /// Whether the two say the same and name the same loaded files.
    bool sameAs(const CDfnEntry &other) const;

private:
    friend class CFormDfn;

    KVMISC::CCountedPtr<CType> _Type;
    CFileLink<CFormDfn> _Dfn;
};

/// The entries of one definition as they stood when taken. The elements of forms hold them, so that an element reads
/// its entry as it was when its structure was laid out, whatever is edited in the definition later.
struct CTakenEntries
{
    KVMISC::CCountedPtr<const CFormDfn> Dfn;
    std::vector<CDfnEntry> Entries;
};

/// One entry of one definition; neither for the root of a form. Unless taken, it is read where it stands, so that it
/// serves only until the definition is next edited.
struct CEntryRef
{
    const CFormDfn *Dfn = nullptr;
    uint32 Index = ~0u;
    /// Keeps the entry as it stood when taken, and `Dfn`.
    std::shared_ptr<const CTakenEntries> Taken;

    explicit operator bool() const { return Dfn != nullptr; }
    const CDfnEntry *operator->() const;
    /// The same entry of the same definition.
    bool operator==(const CEntryRef &other) const { return Dfn == other.Dfn && Index == other.Index; }
};

class CFormDfn final : public UFormDfn
{
public:
    CFileHeader Header;
    std::vector<CDfnParent> Parents;
    std::vector<CDfnEntry> Entries;

    uint32 getNumEntry() const override { return static_cast<uint32>(Entries.size()); }
    bool getEntryType(uint32 entry, UType **type) const override;
    bool getEntryType(uint32 entry, TEntryKind &kind, bool &array) const override;
    bool getEntryName(uint32 entry, std::string &name) const override;
    bool getEntryFilename(uint32 entry, std::string &fileName) const override;
    bool getEntryFilenameExt(uint32 entry, std::string &filter) const override;
    bool getEntryDfn(uint32 entry, UFormDfn **dfn) const override;
    bool getEntryIndexByName(uint32 &entry, const std::string &name) const override;
    bool getEntryDfnByName(const std::string &name, UFormDfn **dfn) const override;
    bool isArrayEntry(const std::string &name) const override;
    uint32 getNumParent() const override { return static_cast<uint32>(Parents.size()); }
    bool getParent(uint32 parent, UFormDfn **dfn) const override;
    bool getParentFilename(uint32 parent, std::string &fileName) const override;
    const std::string &getComment() const override { return Header.Comments; }
    void getDependencies(std::set<std::string> &dependencies) const override;
    void getLinkedFiles(std::vector<const CLinkedFile *> &files) const override;

    /// Throws EXmlParsingError; with `forceLoad`, not for a file that it names and that cannot be loaded.
    void read(xmlNodePtr root, CFormLoader &loader, bool forceLoad, const std::string &fileName);
    /// Throws Exception for an entry of a type or definition that names no file, or for a tree beyond `MaxTreeDfns`
    /// or `MaxTreeEntries`, which no reader could load; the document is then incomplete and must not be saved.
    void write(xmlDocPtr document, const std::string &fileName);

    /// The last entry of that name, or null.
    const CDfnEntry *findEntry(const std::string &name) const;
    CDfnEntry &addEntry(const std::string &name);
    void removeEntry(uint32 entry);
    void setParent(uint32 parent, CFormLoader &loader, const std::string &fileName);

    /// The most definitions, each counted as often as the tree reaches it, and the most entries that the inheritance
    /// tree of one definition may unfold to. A definition read beyond them is refused, and a walk of a tree that edits
    /// made larger stops there, saying so.
    static constexpr uint32 MaxTreeDfns = 1024;
    static constexpr uint32 MaxTreeEntries = 4096;

    /// Appends each parent's own list, then this definition. An ancestor reached by two ways comes twice.
    void getParentDfn(std::vector<const CFormDfn *> &chain) const;
    uint32 countParentDfn() const;

    /// The entries of that whole list: the slots of a structure. Taken, as a structure keeps them, or as they stand.
    std::vector<CEntryRef> getAllEntries(bool take = false) const;
    /// Whether the tree stays within `MaxTreeDfns` and `MaxTreeEntries`. Logs nothing.
    bool unfoldsWithinBounds() const;
    /// Entry `index` of them.
    CEntryRef getSubDfn(uint32 index) const;
    /// The entries as they stand, shared with the structures laid out since they were last edited.
    std::shared_ptr<const CTakenEntries> takeEntries() const;

private:
    void releaseLinks() override;
    CReporter reporter(const char *operation) const;
    const CDfnEntry *entryAt(uint32 entry, const char *operation) const;
    const CDfnParent *parentAt(uint32 parent, const char *operation) const;
    /// False once the list is `MaxTreeDfns` long, leaving out the rest. Without `operation`, logs nothing.
    bool collectChain(std::vector<const CFormDfn *> &chain, std::vector<const CFormDfn *> &heirs,
                      const char *operation) const;

    std::string _Filename;
    mutable std::weak_ptr<const CTakenEntries> _Taken;
};

inline const CDfnEntry *CEntryRef::operator->() const
{
    return Taken ? &Taken->Entries[Index] : &Dfn->Entries[Index];
}

} // namespace KVDRAVIK
