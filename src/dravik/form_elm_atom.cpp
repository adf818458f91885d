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

bool CFormElmAtom::setValue(const std::string &text)
{
    if (findNonXmlByte(text) != std::string::npos)
        return reporter("setValue").warning(UnstorableText, getFormName().c_str());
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
