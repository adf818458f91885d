#pragma once

#include "wyx/dravik/form_elm_struct.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace KVMISC
{
class IStream;
}

namespace KVDRAVIK
{

/// A data sheet: values for the entries of a definition. What it leaves out comes from its parents, then from defaults.
class UForm : public CLinkedFile
{
public:
    UForm() : CLinkedFile(_Links) {}

    virtual UFormElm &getRootNode() = 0;
    virtual const UFormElm &getRootNode() const = 0;

    /// As an XML document.
    virtual void write(KVMISC::IStream &stream) = 0;

    virtual uint32 getParentCount() const = 0;
    virtual UForm *getParentForm(uint32 parent) const = 0;

    /// Without its folder.
    virtual const std::string &getFilename() const = 0;
    virtual const std::string &getComment() const = 0;

    /// Adds the lower-case names of this file and of all that it uses.
    virtual void getDependencies(std::set<std::string> &dependencies) const = 0;

private:
    static inline CLinkEdition _Links = 1;
};

class CForm final : public UForm
{
public:
    CFileHeader Header;

    CForm();

    CFormElmStruct &getRootNode() override { return _Root; }
    const CFormElmStruct &getRootNode() const override { return _Root; }
    void write(KVMISC::IStream &stream) override;
    uint32 getParentCount() const override { return static_cast<uint32>(_Parents.size()); }
    CForm *getParentForm(uint32 parent) const override { return _Parents.at(parent).Form.get(); }
    const std::string &getFilename() const override { return _Filename; }
    const std::string &getComment() const override { return Header.Comments; }
    void getDependencies(std::set<std::string> &dependencies) const override;
    void getLinkedFiles(std::vector<const CLinkedFile *> &files) const override;

    /// Throws EXmlParsingError.
    void read(xmlNodePtr root, CFormLoader &loader, const CFormDfn &dfn, const std::string &fileName);
    /// How many slots the structures of a form read from its file and of its parents, each counted once, may have
    /// together. A structure has one for each entry of its definition and of the definition's ancestors, so that a few
    /// kilobytes of empty structures of a large definition would otherwise fill gigabytes.
    static constexpr uint64 MaxReadSlots = uint64(1) << 20;

    /// Counts, while the form is read, the slots of one of its structures. Throws EXmlParsingError past MaxReadSlots.
    void countLaidOut(size_t slots);

    /// The form takes `fileName`, unless that is null.
    void write(xmlDocPtr document, const char *fileName);

    /// False when the parent has another definition.
    bool insertParent(uint32 before, const std::string &fileName, CForm &parent);
    void removeParent(uint32 parent);
    void clearParents() { _Parents.clear(); }
    const std::string &getParentFilename(uint32 parent) const { return _Parents.at(parent).Filename; }

private:
    struct CParent
    {
        std::string Filename;
        CFileLink<CForm> Form;
    };

    void releaseLinks() override;
    CReporter reporter(const char *operation) const;
    void readParents(xmlNodePtr root, CFormLoader &loader);
    void readParent(const std::string &fileName, CFormLoader &loader);
    /// Counts the slots of `parent` and of the forms that it leads to, each once, with the form's own. Throws
    /// EXmlParsingError when they are more than MaxReadSlots.
    void countParentSlots(const CForm &parent);
    void checkReadSlots() const;

    CFormElmStruct _Root;
    /// An editor's spare structures, which are only kept.
    std::array<std::unique_ptr<CFormElmStruct>, 4> _ExtraRoots;
    std::vector<CParent> _Parents;
    std::string _Filename;
    /// The slots of the structures laid out while the form was read.
    uint64 _ReadSlots = 0;
    /// While the form is read, the other forms that its parents lead to, and their slots.
    std::set<const CForm *> _CountedForms;
    uint64 _ParentSlots = 0;
    bool _Reading = false;
};

} // namespace KVDRAVIK
