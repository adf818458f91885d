#include "wyx/dravik/form_elm.h"

#include "node_lookup.h"
#include "report.h"
#include "value_resolver.h"
#include "wyx/dravik/form.h"
#include "wyx/dravik/form_elm_array.h"
#include "wyx/dravik/form_elm_atom.h"
#include "wyx/misc/stream/xml_nodes.h"

#include <algorithm>

namespace KVDRAVIK
{
namespace
{

constexpr const char *NotAnArray = "This node is not an array.";
constexpr const char *NotAStruct = "This node is not a struct.";
constexpr const char *NotAnAtom = "This node is not an atom.";

/// The array that holds the element, if `index` is inside it.
CFormElmArray *findArrayAround(const std::optional<CNodeInfo> &element, uint32 index)
{
    auto *array = element ? dynamic_cast<CFormElmArray *>(element->Node->getParentNode()) : nullptr;
    return array && index < array->Elements.size() ? array : nullptr;
}

bool isHeldByStruct(const CFormElm &element)
{
    return element.getParentNode() && !element.getParentNode()->isArray();
}

/// Returns the former holder.
CFormElmHolder *deleteElement(const CFormElm &element)
{
    CFormElmHolder *holder = element.getParentNode();
    holder->Elements[holder->findSlot(element)].Element.reset();
    return holder;
}

} // namespace

bool CFormElm::getNodeByName(const UFormElm **result, const std::string &path, TWhere *where, bool verbose) const
{
    const auto found = findNodeByName(path, verbose);
    if (!found)
        return false;
    *result = found->Node;
    if (where && found->Node)
        *where = &found->Node->getForm() == &getForm() ? WhereForm : WhereParentForm;
    return true;
}

bool CFormElm::getValueByName(std::string &result, const std::string &path, TEval evaluate, TWhere *where) const
{
    const auto found = findNodeByName(path, true);
    if (!found)
        return reporter("getValueByName").warning("Can't find the node (%s).", path.c_str());
    if (!found->isAtom())
        return reporter("getValueByName")
            .warning("The node (%s) is not an atom element. Can't return a value.", path.c_str());
    return CValueResolver(getForm()).getValue(result, {found->Entry, found->Node}, path, evaluate, where);
}

bool CFormElm::setTextByName(const std::string &text, const std::string &path, bool *created)
{
    if (created)
        *created = false;
    if (!CFormElmAtom::isStorable(text))
        return CFormElmAtom::refuseUnstorable(text, reporter("setValueByName"), path);

    CNodeLookup lookup(*this, CNodeLookup::Create, true);
    const auto found = lookup.run(path);
    if (!found)
        return reporter("setValueByName").warning("Can't created / set the node (%s).", path.c_str());
    if (!found->isAtom())
    {
        lookup.undoCreation();
        return reporter("setValueByName")
            .warning("The node (%s) is not an atom element. Can't set the value.", path.c_str());
    }
    if (created)
        *created = found->Created;
    return static_cast<CFormElmAtom *>(found->Node)->setValue(text);
}

bool CFormElm::refuseNumberByName(const std::string &path, bool *created)
{
    if (created)
        *created = false;
    return reporter("setValueByName")
        .warning("The value for the node (%s) is not a finite number. Can't set the value.", path.c_str());
}

std::optional<CNodeInfo> CFormElm::findNodeByName(const std::string &path, bool verbose) const
{
    return CNodeLookup(const_cast<CFormElm &>(*this), CNodeLookup::Find, verbose).run(path);
}

std::optional<CNodeInfo> CFormElm::createNodeByName(const std::string &path, bool verbose)
{
    return CNodeLookup(*this, CNodeLookup::Create, verbose).run(path);
}

bool CFormElm::deleteNodeByName(const std::string &path)
{
    const auto found = CNodeLookup(*this, CNodeLookup::Delete, true).run(path);
    if (found && found->Node && isHeldByStruct(*found->Node))
    {
        const CFormElmHolder *holder = deleteElement(*found->Node);
        while (isHeldByStruct(*holder) && !holder->isUsed())
            holder = deleteElement(*holder);
    }
    return found.has_value();
}

bool CFormElm::arrayInsertNodeByName(const std::string &path, uint32 index, bool verbose)
{
    CNodeLookup lookup(*this, CNodeLookup::Create, verbose);
    CFormElmArray *array = findArrayAround(lookup.run(path), index);
    if (!array)
    {
        lookup.undoCreation();
        return false;
    }
    array->insertElement(index);
    return true;
}

bool CFormElm::arrayDeleteNodeByName(const std::string &path, uint32 index, bool verbose)
{
    // A path that names an element the array lacks would grow it, and a deletion leave it longer than it was.
    CNodeLookup lookup(*this, CNodeLookup::Create, verbose);
    const auto found = lookup.run(path);
    CFormElmArray *array = found && !found->Created ? findArrayAround(found, index) : nullptr;
    if (!array)
    {
        lookup.undoCreation();
        return false;
    }
    array->Elements.erase(array->Elements.begin() + index);
    return true;
}

bool CFormElm::getArraySize(uint32 &) const
{
    return reporter("getArraySize").warning(NotAnArray);
}

bool CFormElm::getArrayNode(const UFormElm **, uint32) const
{
    return reporter("getArrayNode").warning(NotAnArray);
}

bool CFormElm::getArrayNodeName(std::string &, uint32) const
{
    return reporter("getArrayNodeName").warning(NotAnArray);
}

bool CFormElm::getArrayValue(std::string &, uint32, TEval, TWhere *) const
{
    return reporter("getArrayValue").warning(NotAnArray);
}

bool CFormElm::getStructSize(uint32 &) const
{
    return reporter("getStructSize").warning(NotAStruct);
}

bool CFormElm::getStructNodeName(uint32, std::string &) const
{
    return reporter("getStructNodeName").warning(NotAStruct);
}

bool CFormElm::getStructNode(uint32, const UFormElm **) const
{
    return reporter("getStructNode").warning(NotAStruct);
}

const UType *CFormElm::getType() const
{
    reporter("getType").warning(NotAnAtom);
    return nullptr;
}

bool CFormElm::getValue(std::string &, TEval) const
{
    return reporter("getValue").warning(NotAnAtom);
}

std::string CFormElm::getFormName() const
{
    const CFormElmHolder *holder = getParentNode();
    if (!holder)
        return {};
    if (holder->isArray())
        return holder->getFormName() + '[' + std::to_string(holder->findSlot(*this)) + ']';
    return holder->getFormName() + '.' + getEntry()->Name;
}

CReporter CFormElm::reporter(const char *operation) const
{
    return {getClassName(), operation, "on node (" + getFormName() + ") in form (" + getForm().getFilename() + ')'};
}

void CFormElm::reportBadConversion(const std::string &text, const char *typeName) const
{
    reporter("convertValue").warning("Can't convert the string \"%s\" in %s.", text.c_str(), typeName);
}

std::unique_ptr<CFormElm> CFormElmHolder::makeChild(const CEntryRef &entry)
{
    const CElmPlace place{&getForm(), this, entry};
    if (entry->Array && !isArray())
        return std::make_unique<CFormElmArray>(place);
    if (entry->Kind == TEntryKind::Type)
        return std::make_unique<CFormElmAtom>(place);
    if (entry->Kind == TEntryKind::DfnPointer)
        return std::make_unique<CFormElmVirtualStruct>(place);

    auto structure = std::make_unique<CFormElmStruct>(place);
    structure->build(entry->getDfnPtr());
    return structure;
}

size_t CFormElmHolder::findSlot(const CFormElm &child) const
{
    const auto holdsChild = [&](const CSlot &slot) { return slot.Element.get() == &child; };
    return std::ranges::find_if(Elements, holdsChild) - Elements.begin();
}

void CFormElmHolder::getDependencies(std::set<std::string> &dependencies) const
{
    for (const CSlot &slot : Elements)
        if (slot.Element)
            slot.Element->getDependencies(dependencies);
}

bool CFormElmHolder::checkIndex(uint32 index, const char *operation) const
{
    return index < Elements.size() ||
           reporter(operation).warning("Index (%d) out of bound (%d).", index, static_cast<int>(Elements.size()));
}

} // namespace KVDRAVIK
