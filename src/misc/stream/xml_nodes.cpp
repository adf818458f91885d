#include "wyx/misc/stream/xml_nodes.h"

#include "wyx/misc/stream/i_xml.h"
#include "xml_support.h"

#include <libxml/tree.h>

namespace KVMISC
{

namespace
{

/// A comment may neither hold "--" nor end with a hyphen.
std::string separateHyphens(const std::string &text)
{
    std::string separated;
    for (size_t i = 0; i < text.size(); ++i)
    {
        separated += text[i];
        if (text[i] == '-' && (i + 1 == text.size() || text[i + 1] == '-'))
            separated += ' ';
    }
    return separated;
}

} // namespace

std::vector<xmlNodePtr> getXmlElements(xmlNodePtr parent, std::string_view name)
{
    std::vector<xmlNodePtr> elements;
    for (xmlNodePtr child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && (name.empty() || CIXml::getNodeName(child) == name))
            elements.push_back(child);
    return elements;
}

std::optional<std::string> findXmlAttribute(xmlNodePtr element, const char *name)
{
    std::string value;
    if (!CIXml::getPropertyString(value, element, name))
        return std::nullopt;
    return value;
}

std::optional<std::string> findXmlComment(xmlNodePtr element)
{
    xmlNodePtr comment = CIXml::getFirstChildNodeByType(element, XML_COMMENT_NODE);
    if (!comment)
        return std::nullopt;
    std::string text;
    CIXml::getContentString(text, comment);
    return text;
}

xmlNodePtr addXmlRoot(xmlDocPtr document, const char *name)
{
    xmlNodePtr root = xmlLibrary().NewDocNode(document, nullptr, toXmlText(name), nullptr);
    xmlLibrary().FreeNode(xmlLibrary().DocSetRootElement(document, root));
    return root;
}

xmlNodePtr addXmlElement(xmlNodePtr parent, const char *name)
{
    return xmlLibrary().NewChild(parent, nullptr, toXmlText(name), nullptr);
}

void addXmlText(xmlNodePtr element, const std::string &text)
{
    xmlLibrary().AddChild(element, xmlLibrary().NewText(toXmlText(text.c_str())));
}

void addXmlComment(xmlNodePtr element, const std::string &text)
{
    xmlLibrary().AddChild(element, xmlLibrary().NewComment(toXmlText(separateHyphens(text).c_str())));
}

void setXmlAttribute(xmlNodePtr element, const char *name, const std::string &value)
{
    xmlLibrary().SetProp(element, toXmlText(name), toXmlText(value.c_str()));
}

void setXmlAttributeIfAny(xmlNodePtr element, const char *name, const std::string &value)
{
    if (!value.empty())
        setXmlAttribute(element, name, value);
}

} // namespace KVMISC
