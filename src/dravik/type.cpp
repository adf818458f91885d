#include "wyx/dravik/type.h"

#include "report.h"
#include "wyx/misc/stream/xml_nodes.h"

#include <algorithm>
#include <array>

using namespace KVMISC;

namespace KVDRAVIK
{
namespace
{

constexpr std::array KindNames{"UnsignedInt", "SignedInt", "Double", "String", "Color"};
constexpr std::array WidgetNames{"Edit", "EditSpin", "NonEditableCombo", "FileBrowser", "BigEdit", "ColorEdit"};

std::string requireAttribute(xmlNodePtr element, const char *name, const CReporter &report)
{
    const auto value = findXmlAttribute(element, name);
    if (!value)
        report.fail("XML Syntax error in %s block line %d, the %s argument was not found.", nameOf(element).c_str(),
                    lineOf(element), name);
    return *value;
}

} // namespace

bool CType::getDefinition(uint32 index, std::string &label, std::string &value) const
{
    if (index >= Definitions.size())
        return CReporter("CType", "getDefinition").warning("Index out of bounds (%d >= %d)", index, getNumDefinition());
    label = Definitions[index].Label;
    value = Definitions[index].Value;
    return true;
}

void CType::read(xmlNodePtr root)
{
    const CReporter report("CType", "read");
    report.requireRootName(root, "TYPE");

    const std::string kindName = requireAttribute(root, "Type", report);
    const auto kind = std::find(KindNames.begin(), KindNames.end(), kindName);
    if (kind == KindNames.end())
        report.fail("XML Syntax error in TYPE block line %d, the Type value is unknown (%s).", lineOf(root),
                    kindName.c_str());
    Type = TKind(kind - KindNames.begin());

    const auto widget = std::find(WidgetNames.begin(), WidgetNames.end(), findXmlAttribute(root, "UI").value_or(""));
    UI = widget == WidgetNames.end() ? Edit : TWidget(widget - WidgetNames.begin());

    Default = findXmlAttribute(root, "Default").value_or("");
    Min = findXmlAttribute(root, "Min").value_or("");
    Max = findXmlAttribute(root, "Max").value_or("");
    Increment = findXmlAttribute(root, "Increment").value_or("");

    Definitions.clear();
    for (xmlNodePtr element : getXmlElements(root, "DEFINITION"))
        Definitions.push_back({requireAttribute(element, "Label", report), requireAttribute(element, "Value", report)});
    Header.read(root);
}

void CType::write(xmlDocPtr document) const
{
    xmlNodePtr root = addXmlRoot(document, "TYPE");
    setXmlAttribute(root, "Type", KindNames[Type]);
    setXmlAttribute(root, "UI", WidgetNames[UI]);
    setXmlAttributeIfAny(root, "Default", Default);
    setXmlAttributeIfAny(root, "Min", Min);
    setXmlAttributeIfAny(root, "Max", Max);
    setXmlAttributeIfAny(root, "Increment", Increment);
    for (const auto &[label, value] : Definitions)
    {
        xmlNodePtr element = addXmlElement(root, "DEFINITION");
        setXmlAttribute(element, "Label", label);
        setXmlAttribute(element, "Value", value);
    }
    Header.write(root);
}

bool CType::isUiCompatible(TKind kind, TWidget widget)
{
    if (kind == Color)
        return widget == ColorEdit;
    if (widget == Edit || widget == NonEditableCombo)
        return true;
    return kind == String ? widget == FileBrowser || widget == BigEdit : widget == EditSpin;
}

} // namespace KVDRAVIK
