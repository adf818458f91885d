#include "wyx/dravik/form_elm_array.h"

#include "report.h"
#include "value_resolver.h"
#include "wyx/misc/stream/xml_nodes.h"

using namespace KVMISC;

namespace KVDRAVIK
{

bool CFormElmArray::getArraySize(uint32 &size) const
{
    size = static_cast<uint32>(Elements.size());
    return true;
}

bool CFormElmArray::getArrayNode(const UFormElm **result, uint32 index) const
{
    if (!checkIndex(index, "getArrayNode"))
        return false;
    *result = Elements[index].Element.get();
    return true;
}

bool CFormElmArray::getArrayNodeName(std::string &result, uint32 index) const
{
    if (!checkIndex(index, "getArrayNodeName"))
        return false;
    result = Elements[index].Name.empty() ? '#' + std::to_string(index) : Elements[index].Name;
    return true;
}

bool CFormElmArray::getArrayValue(std::string &result, uint32 index, TEval evaluate, TWhere *where) const
{
    if (index >= Elements.size())
        return reporter("getArrayValue")
            .warning("Access out of bound, trying to access array index %u, array size is %zu.", index,
                     Elements.size());
    if (getEntry()->Kind != TEntryKind::Type)
        return reporter("getArrayValue").warning("This array is not an array of atom. This is an array of structure.");
    return CValueResolver(getForm()).getValue(result, {getEntry(), Elements[index].Element.get()}, {}, evaluate, where);
}

CFormElmHolder::CSlot &CFormElmArray::insertElement(size_t index)
{
    return *Elements.insert(Elements.begin() + index, {{}, makeChild(getEntry())});
}

void CFormElmArray::getDependencies(std::set<std::string> &dependencies) const
{
    if (const CFormDfn *dfn = getEntry()->getDfnPtr())
        dfn->getDependencies(dependencies);
    CFormElmHolder::getDependencies(dependencies);
}

void CFormElmArray::read(xmlNodePtr element, CFormLoader &loader)
{
    Elements.clear();
    for (xmlNodePtr child : getXmlElements(element, getEntry()->Kind == TEntryKind::Type ? "ATOM" : "STRUCT"))
    {
        CSlot &slot = insertElement(Elements.size());
        slot.Name = findXmlAttribute(child, "Name").value_or("");
        slot.Element->read(child, loader);
    }
}

void CFormElmArray::write(xmlNodePtr parent, const std::string &name) const
{
    xmlNodePtr element = addXmlElement(parent, "ARRAY");
    setXmlAttributeIfAny(element, "Name", name);
    for (const CSlot &slot : Elements)
        slot.Element->write(element, slot.Name);
}

} // namespace KVDRAVIK
