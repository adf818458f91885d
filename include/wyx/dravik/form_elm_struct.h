#pragma once

#include "wyx/dravik/form_elm.h"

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
    /// neither the slots nor what their elements read of their entries.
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
    bool suitsEntry(xmlNodePtr child, const CEntryRef &entry) const;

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
