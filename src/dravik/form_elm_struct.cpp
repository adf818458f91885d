#include "wyx/dravik/form_elm_struct.h"

#include "report.h"
#include "wyx/dravik/form_loader.h"
#include "wyx/misc/stream/xml_nodes.h"

#include <algorithm>
#include <map>

using namespace KVMISC;

namespace KVDRAVIK
{

void CFormElmStruct::build(const CFormDfn *dfn)
{
    std::vector<CEntryRef> entries = dfn ? dfn->getAllEntries(true) : std::vector<CEntryRef>();
    getForm().countLaidOut(entries.size());
    Elements.clear();
    _FormDfn = dfn;
    for (CEntryRef &entry : entries)
        Elements.push_back({entry->Name, nullptr, std::move(entry)});
}

bool CFormElmStruct::getStructSize(uint32 &size) const
{
    size = static_cast<uint32>(Elements.size());
    return true;
}

bool CFormElmStruct::getStructNodeName(uint32 index, std::string &result) const
{
    if (!checkIndex(index, "getStructNodeName"))
        return false;
    result = Elements[index].Name;
    return true;
}

bool CFormElmStruct::getStructNode(uint32 index, const UFormElm **result) const
{
    if (!checkIndex(index, "getStructNode"))
        return false;
    *result = Elements[index].Element.get();
    return true;
}

bool CFormElmStruct::isUsed() const
{
    return std::ranges::any_of(Elements, [](const CSlot &slot) { return slot.Element && slot.Element->isUsed(); });
}

void CFormElmStruct::getDependencies(std::set<std::string> &dependencies) const
{
    if (_FormDfn)
        _FormDfn->getDependencies(dependencies);
    CFormElmHolder::getDependencies(dependencies);
}

void CFormElmStruct::read(xmlNodePtr element, CFormLoader &loader)
{
    if (!_FormDfn)
        return;

    CNamedChildren childrenByName;
    for (xmlNodePtr child : getXmlElements(element))
        if (const auto name = findXmlAttribute(child, "Name"))
            childrenByName[*name].Children.push_back(child);

    // Slots of one name and kind, which a definition that inherits one parent twice has, each take the next child
    // that suits them, as they were written: were one child read into every such slot, a file would unfold into as
    // many elements as its nesting multiplies them. A child passed over is reported once.
    std::set<xmlNodePtr> reported;
    for (CSlot &slot : Elements)
    {
        const auto found = childrenByName.find(slot.Entry->Name);
        if (found == childrenByName.end())
            continue;
        CNamed &named = found->second;
        const char *tag = suitingTag(slot.Entry);
        xmlNodePtr child = findSuiting(named.Children, tag, named.NextByTag[tag], reported);
        if (!child)
            continue;
        slot.Element = makeChild(slot.Entry);
        slot.Element->read(child, loader);
    }
}

const char *CFormElmStruct::suitingTag(const CEntryRef &entry)
{
    if (entry->Array)
        return entry->Kind == TEntryKind::DfnPointer ? "" : "ARRAY";
    return entry->Kind == TEntryKind::Type ? "ATOM" : entry->Kind == TEntryKind::Dfn ? "STRUCT" : "VSTRUCT";
}

xmlNodePtr CFormElmStruct::findSuiting(const std::vector<xmlNodePtr> &children, std::string_view suitingTag,
                                       size_t &next, std::set<xmlNodePtr> &reported) const
{
    while (next < children.size())
    {
        xmlNodePtr child = children[next++];
        const std::string tag = nameOf(child);
        if (tag != "ARRAY" && tag != "ATOM" && tag != "STRUCT" && tag != "VSTRUCT")
            reporter("read").fail("XML Syntax error in block line %d, node (%s) name should be STRUCT, ATOM or ARRAY.",
                                  lineOf(child), tag.c_str());
        if (tag == suitingTag)
            return child;
        if (reported.insert(child).second)
            reporter("read").warning("In block line %d, node (%s) type in DFN have changed.", lineOf(child),
                                     tag.c_str());
    }
    return nullptr;
}

void CFormElmStruct::write(xmlNodePtr parent, const std::string &name) const
{
    writeContent(addXmlElement(parent, "STRUCT"), name);
}

void CFormElmStruct::writeContent(xmlNodePtr element, const std::string &name) const
{
    setXmlAttributeIfAny(element, "Name", name);
    for (const CSlot &slot : Elements)
        if (slot.Element && slot.Element->isUsed())
            slot.Element->write(element, slot.Name);
}

bool CFormElmVirtualStruct::getDfnName(std::string &result) const
{
    result = DfnName;
    return true;
}

void CFormElmVirtualStruct::read(xmlNodePtr element, CFormLoader &loader)
{
    const auto dfnName = findXmlAttribute(element, "DfnName");
    if (!dfnName)
        reporter("read").fail("XML Syntax error in virtual struct in block line %d, should have a DfnName property.",
                              lineOf(element));
    DfnName = *dfnName;

    const CCountedPtr<CFormDfn> dfn = loader.loadFormDfn(DfnName, false);
    if (!dfn)
        reporter("read").fail("Can't find DFN filename (%s).", DfnName.c_str());
    build(dfn);
    CFormElmStruct::read(element, loader);
}

void CFormElmVirtualStruct::write(xmlNodePtr parent, const std::string &name) const
{
    // A failed look-up can leave one that never got a definition, and a file with it could not be read again.
    if (!getStructDfn())
        return;
    xmlNodePtr element = addXmlElement(parent, "VSTRUCT");
    setXmlAttribute(element, "DfnName", DfnName);
    writeContent(element, name);
}

} // namespace KVDRAVIK
