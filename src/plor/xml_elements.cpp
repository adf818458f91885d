/*
 * Finds, creates and fills libxml2 nodes for the rest of the module, turning std::string into the
 * library's character type on the way. Nodes made here are linked into the document or parent at
 * once, so the tree owns them and callers must not free the pointers they get.
 */
#include "xml_elements.h"

#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/text/string_utils.h"

#include <libxml/tree.h>

#include <cstdlib>

namespace KVPLOR
{

using KVMISC::CIXml;

namespace
{

const xmlChar *toXmlText(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

/// A comment may neither hold "--" nor end with a hyphen.
std::string separateHyphens(const std::string &text)
{
    std::string separated;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A space follows each hyphen that has another after it or ends the text: "a--b-" becomes
        // "a- -b- ".
        separated += text[i];
        if (text[i] == '-' && (i + 1 == text.size() || text[i + 1] == '-'))
            separated += ' ';
    }
    return separated;
}

} // namespace

std::vector<xmlNodePtr> childrenNamed(xmlNodePtr parent, const char *name)
{
    std::vector<xmlNodePtr> children;
    for (xmlNodePtr child = CIXml::getFirstChildNode(parent, name); child; child = CIXml::getNextChildNode(child, name))
    {
        if (child->type == XML_ELEMENT_NODE)
            children.push_back(child);
    }
    return children;
}

void readFirstComment(std::string &result, xmlNodePtr element)
{
    xmlNodePtr comment = CIXml::getFirstChildNodeByType(element, XML_COMMENT_NODE);
    // A comment whose content cannot be read empties the result; no comment leaves it alone.
    if (comment && !CIXml::getContentString(result, comment))
        result.clear();
}

xmlNodePtr createRootElement(xmlDocPtr document, const char *name)
{
    xmlNodePtr root = xmlNewDocNode(document, nullptr, toXmlText(name), nullptr);
    // Setting the root hands back the former one, unlinked, which has to be freed here; for a new
    // document it is null, which xmlFreeNode accepts.
    xmlFreeNode(xmlDocSetRootElement(document, root));
    return root;
}

xmlNodePtr appendElement(xmlNodePtr parent, const char *name)
{
    return xmlNewChild(parent, nullptr, toXmlText(name), nullptr);
}

void appendTextElement(xmlNodePtr parent, const char *name, const std::string &text)
{
    // A separate text node takes the text literally, whereas the content argument of xmlNewChild
    // would interpret "&" as the start of an entity.
    xmlAddChild(appendElement(parent, name), xmlNewText(toXmlText(text.c_str())));
}

void appendComment(xmlNodePtr parent, const std::string &text)
{
    xmlAddChild(parent, xmlNewComment(toXmlText(separateHyphens(text).c_str())));
}

void setAttribute(xmlNodePtr element, const char *name, const std::string &value)
{
    xmlSetProp(element, toXmlText(name), toXmlText(value.c_str()));
}

sint64 leadingInteger(const std::string &text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::string formatErrorText(const char *format, va_list arguments)
{
    constexpr size_t MaxLength = 1023;
    return KVMISC::toStringV(format, arguments).substr(0, MaxLength);
}

} // namespace KVPLOR
