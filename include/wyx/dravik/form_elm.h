#pragma once

#include "wyx/dravik/form_dfn.h"
#include "wyx/dravik/u_form_elm.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace KVDRAVIK
{

class CForm;
class CFormElm;
class CFormElmHolder;

/// Where an element hangs. A form's root has no holder and no entry; the elements of an array have the array's entry.
struct CElmPlace
{
    CForm *Form = nullptr;
    CFormElmHolder *Holder = nullptr;
    CEntryRef Entry;
};

/// What a path leads to.
struct CNodeInfo
{
    CEntryRef Entry;
    /// Null where the definition has the node but no form sets it. May belong to a parent form.
    CFormElm *Node = nullptr;
    /// Of a structure.
    const CFormDfn *Dfn = nullptr;
    TEntryKind Kind = TEntryKind::Dfn;
    bool Array = false;
    /// The look-up added an element.
    bool Created = false;

    bool isAtom() const { return Kind == TEntryKind::Type && !Array; }
};

/// The base of the four kinds of node. It refuses the questions that belong to one kind.
class CFormElm : public UFormElm
{
public:
    explicit CFormElm(const CElmPlace &place) : _Place(place) {}
    CFormElm(const CFormElm &) = delete;
    CFormElm &operator=(const CFormElm &) = delete;

    using UFormElm::getArrayNode;
    using UFormElm::getArrayValue;
    using UFormElm::getNodeByName;
    using UFormElm::getStructNode;
    using UFormElm::getValue;
    using UFormElm::getValueByName;

    bool getNodeByName(const UFormElm **result, const std::string &path, TWhere *where = nullptr,
                       bool verbose = true) const final;
    bool getValueByName(std::string &result, const std::string &path, TEval evaluate = EvalFormula,
                        TWhere *where = nullptr) const final;

    bool isArray() const override { return false; }
    bool getArraySize(uint32 &size) const override;
    bool getArrayNode(const UFormElm **result, uint32 index) const override;
    bool getArrayNodeName(std::string &result, uint32 index) const override;
    bool getArrayValue(std::string &result, uint32 index, TEval evaluate = EvalFormula,
                       TWhere *where = nullptr) const override;

    bool isStruct() const override { return false; }
    bool isVirtualStruct() const override { return false; }
    bool getDfnName(std::string &) const override { return false; }
    bool getStructSize(uint32 &size) const override;
    bool getStructNodeName(uint32 index, std::string &result) const override;
    bool getStructNode(uint32 index, const UFormElm **result) const override;
    const CFormDfn *getStructDfn() const override { return nullptr; }

    bool isAtom() const override { return false; }
    const UType *getType() const override;
    bool getValue(std::string &result, TEval evaluate = EvalFormula) const override;

    /// Looks in the parent forms for what this form lacks. Nothing for a bad path.
    std::optional<CNodeInfo> findNodeByName(const std::string &path, bool verbose) const;

    /// Adds what this form lacks, and grows arrays. A failure adds nothing.
    std::optional<CNodeInfo> createNodeByName(const std::string &path, bool verbose = true);

    /// Also deletes the structures above that then hold nothing. Leaves the elements of arrays and the root.
    bool deleteNodeByName(const std::string &path);

    /// `path` leads to any element of the array, and `index` must be that of an existing one. A refusal adds nothing.
    bool arrayInsertNodeByName(const std::string &path, uint32 index, bool verbose = true);
    /// Refused as well where `path` names an element, or a node on the way, that the form lacks.
    bool arrayDeleteNodeByName(const std::string &path, uint32 index, bool verbose = true);

    CForm &getForm() const { return *_Place.Form; }
    CFormElmHolder *getParentNode() const { return _Place.Holder; }
    const CEntryRef &getEntry() const { return _Place.Entry; }

    /// The path from the form's root, as in ".Villages[2].Zone".
    std::string getFormName() const;

    /// Whether there is anything to write.
    virtual bool isUsed() const { return true; }
    virtual void getDependencies(std::set<std::string> &) const {}

    /// Throws EXmlParsingError.
    virtual void read(xmlNodePtr element, CFormLoader &loader) = 0;

    /// Adds the element under `parent`, without a "Name" when `name` is empty.
    virtual void write(xmlNodePtr parent, const std::string &name) const = 0;

protected:
    virtual const char *getClassName() const = 0;
    CReporter reporter(const char *operation) const;

private:
    bool setTextByName(const std::string &text, const std::string &path, bool *created) final;
    bool refuseNumberByName(const std::string &path, bool *created) final;
    void reportBadConversion(const std::string &text, const char *typeName) const final;

    CElmPlace _Place;
};

/// A node that owns others, each in a named slot.
class CFormElmHolder : public CFormElm
{
public:
    struct CSlot
    {
        std::string Name;
        std::unique_ptr<CFormElm> Element;
        /// The entry of a structure's slot, as it stood when the structure was laid out.
        CEntryRef Entry;
    };

    using CFormElm::CFormElm;

    std::vector<CSlot> Elements;

    /// A new empty element for `entry`, to go into a slot of this holder.
    std::unique_ptr<CFormElm> makeChild(const CEntryRef &entry);

    /// The slot that holds `child`.
    size_t findSlot(const CFormElm &child) const;

    void getDependencies(std::set<std::string> &dependencies) const override;

protected:
    /// Logs a refusal for an index without a slot.
    bool checkIndex(uint32 index, const char *operation) const;
};

} // namespace KVDRAVIK
