#include "wyx/dravik/form_elm_atom.h"

#include "report.h"
#include "value_resolver.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/stream/o_xml.h"
#include "wyx/misc/stream/xml_nodes.h"

using namespace KVMISC;

namespace KVDRAVIK
{

bool CFormElmAtom::getValue(std::string &result, TEval evaluate) const
{
    return CValueResolver(getForm()).getValue(result, {getEntry(), this}, {}, evaluate);
}

bool CFormElmAtom::isStorable(const std::string &text)
{
    return text.size() <= MaxXmlTextLength && findNonXmlByte(text) == std::string::npos;
}

bool CFormElmAtom::refuseUnstorable(const std::string &text, const CReporter &report, const std::string &path)
{
    if (text.size() > MaxXmlTextLength)
        return report.warning("The value for the node (%s) is longer than the %zu bytes that a form file can hold. "
                              "Can't set the value.",
                              path.c_str(), MaxXmlTextLength);
    return report.warning(UnstorableText, path.c_str());
}

bool CFormElmAtom::setValue(const std::string &text)
{
    // The node's name is only made for a refusal: it takes a search of every array above, as long as the array.
    if (!isStorable(text))
        return refuseUnstorable(text, reporter("setValue"), getFormName());
    _Value = text;
    return true;
}

void CFormElmAtom::read(xmlNodePtr element, CFormLoader &)
{
    if (!CIXml::getPropertyString(_Value, element, "Value"))
        CIXml::getContentString(_Value, element);
}

void CFormElmAtom::write(xmlNodePtr parent, const std::string &name) const
{
    xmlNodePtr element = addXmlElement(parent, "ATOM");
    setXmlAttributeIfAny(element, "Name", name);
    if (COXml::isValidForAttribute(_Value))
        setXmlAttributeIfAny(element, "Value", _Value);
    else
        addXmlText(element, _Value);
}

} // namespace KVDRAVIK
