#pragma once

#include "wyx/dravik/form_elm.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace KVDRAVIK
{

/// One slot for each entry of a definition and of its ancestors, empty where the form sets nothing.
class CFormElmStruct : public CFormElmHolder
{
public:
    using CFormElmHolder::CFormElmHolder;
    using CFormElmHolder::getStructNode;

    /// Lays the slots out anew, all empty, each with its entry as it stands. Later edits of the definitions change
    /// neither the slots nor what their elements read of their entries. While the form is read, throws
    /// EXmlParsingError, changing nothing, when its load has laid out too many slots (CFormLoader::MaxLaidOutSlots).
    void build(const CFormDfn *dfn);

    bool isStruct() const override { return true; }
    bool getStructSize(uint32 &size) const override;
    bool getStructNodeName(uint32 index, std::string &result) const override;
    bool getStructNode(uint32 index, const UFormElm **result) const override;
    const CFormDfn *getStructDfn() const override { return _FormDfn; }

    bool isUsed() const override;
    void getDependencies(std::set<std::string> &dependencies) const override;
    void read(xmlNodePtr element, CFormLoader &loader) override;
    void write(xmlNodePtr parent, const std::string &name) const override;

protected:
    const char *getClassName() const override { return "CFormElmStruct"; }
    void writeContent(xmlNodePtr element, const std::string &name) const;

private:
    /// The children of an element that have one name, and for each element name where the next slot that it suits
    /// looks first.
    struct CNamed
    {
        std::vector<xmlNodePtr> Children;
        std::map<std::string, size_t, std::less<>> NextByTag;
    };
    using CNamedChildren = std::map<std::string, CNamed>;

    /// The element name that reads into an entry's slot; none for an array of virtual structures.
    static const char *suitingTag(const CEntryRef &entry);
    /// The first of `children` from `next` on with that element name, or null; `next` moves past it. Reports the
    /// children passed over that are not yet in `reported`. Throws for a child of no known name.
    xmlNodePtr findSuiting(const std::vector<xmlNodePtr> &children, std::string_view suitingTag, size_t &next,
                           std::set<xmlNodePtr> &reported) const;

    KVMISC::CCountedPtr<const CFormDfn> _FormDfn;
};

/// A structure whose definition the form names.
class CFormElmVirtualStruct final : public CFormElmStruct
{
public:
    using CFormElmStruct::CFormElmStruct;

    std::string DfnName;

    bool isVirtualStruct() const override { return true; }
    bool getDfnName(std::string &result) const override;

    bool isUsed() const override { return true; }
    void read(xmlNodePtr element, CFormLoader &loader) override;
    void write(xmlNodePtr parent, const std::string &name) const override;

private:
    const char *getClassName() const override { return "CFormElmVirtualStruct"; }
};

} // namespace KVDRAVIK
