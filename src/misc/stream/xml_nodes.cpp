/*
 * Finds and adds nodes in libxml2 trees and checks what is put into them. Functions that add text,
 * comments or attributes first test the characters and the length, and throw before the tree
 * changes, so that the document can be read again. Lengths are estimated as they will be after
 * escaping, since the limit on a start tag concerns its written form. Lookups report a missing
 * attribute or comment as an empty optional.
 */
#include "wyx/misc/stream/xml_nodes.h"

#include "wyx/misc/stream/i_xml.h"
#include "xml_support.h"

#include "wyx/misc/runtime/exception.h"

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
        // The space goes after a hyphen that another one follows or that ends the text: "a--b-"
        // becomes "a- -b- ".
        separated += text[i];
        if (text[i] == '-' && (i + 1 == text.size() || text[i + 1] == '-'))
            separated += ' ';
    }
    return separated;
}

bool isXmlCharacter(char32_t character)
{
    // The gaps between the ranges leave out the other control characters, the surrogates, and
    // 0xFFFE and 0xFFFF.
    return character == 0x9 || character == 0xA || character == 0xD || (character >= 0x20 && character <= 0xD7FF) ||
           (character >= 0xE000 && character <= 0xFFFD) || (character >= 0x10000 && character <= 0x10FFFF);
}

/// The length of the UTF-8 sequence at the start of `text`, or 0 when it is not a well-formed one of a character
/// that XML allows.
size_t xmlCharacterLength(std::string_view text)
{
    // The text must not be empty; findNonXmlByte calls this only while bytes remain.
    const auto lead = static_cast<uint8>(text[0]);
    // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only begin an overlong one, and
    // from 0xF5 on the character would exceed 0x10FFFF.
    const size_t length = lead < 0x80                   ? 1
                          : lead >= 0xC2 && lead < 0xE0 ? 2
                          : lead >= 0xE0 && lead < 0xF0 ? 3
                          : lead >= 0xF0 && lead < 0xF5 ? 4
                                                        : 0;
    if (length == 0 || length > text.size())
        return 0;

    // Indexed by length, this rejects overlong forms: E0 80 AF decodes to 0x2F, which is below the
    // 0x800 that three bytes must reach.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The shift leaves the payload bits of the lead byte. For C3 A9 the mask is 0x1F, so 3 is
    // kept, and 3 << 6 | 0x29 gives 0xE9.
    char32_t character = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<uint8>(text[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        character = character << 6 | (next & 0x3F);
    }
    return character >= smallest[length] && isXmlCharacter(character) ? length : 0;
}

/// The bytes that `text` takes as an attribute value once libxml2 has escaped it, counting ten for each character
/// beyond ASCII, which it writes as a character reference of up to ten bytes.
size_t escapedAttributeLength(std::string_view text)
{
    size_t length = 0;
    for (const char byte : text)
    {
        const auto code = static_cast<uint8>(byte);
        // Continuation bytes count nothing, as their lead byte has already counted ten for the
        // whole character. An "a", a "<" and one two-byte character make 1 + 4 + 10 = 15.
        length += code == '"'                                   ? 6
                  : code == '&' || code == '\n' || code == '\r' ? 5
                  : code == '<' || code == '>' || code == '\t'  ? 4
                  : code < 0x80                                 ? 1
                  : code >= 0xC0                                ? 10
                                                                : 0;
    }
    return length;
}

/// What ` name="value"` takes in a start tag.
size_t attributeLength(std::string_view name, std::string_view value)
{
    // The 4 are the space, the equals sign and two quotes.
    return name.size() + escapedAttributeLength(value) + 4;
}

} // namespace

size_t findNonXmlByte(std::string_view text)
{
    for (size_t position = 0; position < text.size();)
    {
        // A malformed or forbidden sequence is reported at its first byte, even when a later byte
        // is the wrong one.
        const size_t length = xmlCharacterLength(text.substr(position));
        if (length == 0)
            return position;
        position += length;
    }
    return std::string_view::npos;
}

void checkXmlText(std::string_view text, size_t longest)
{
    if (text.size() > longest)
        throw Exception("XML: A text of %zu bytes is longer than the %zu that a document read again can hold here",
                        text.size(), longest);
    if (const size_t position = findNonXmlByte(text); position != std::string_view::npos)
        throw Exception("XML: A text holds a byte (0x%02X at offset %u) that an XML document cannot hold",
                        unsigned(static_cast<uint8>(text[position])), unsigned(position));
}

void checkXmlAttribute(xmlNodePtr element, const char *name, std::string_view value)
{
    checkXmlText(value, MaxXmlAttributeLength);
    // The 3 are the angle brackets and the slash of an empty element. Element "a" with attribute
    // "b" set to "c" takes 1 + 3 + (1 + 1 + 4) = 10 bytes.
    size_t length = CIXml::getNodeName(element).size() + 3 + attributeLength(name, value);
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
    {
        const std::string_view other = attribute->name ? reinterpret_cast<const char *>(attribute->name) : "";
        // Setting an attribute replaces its present value, which therefore must not count beside
        // the new one.
        if (other == name)
            continue;
        // This counts the name and its punctuation; the value is added from the attribute's text
        // nodes below.
        length += attributeLength(other, {});
        for (xmlNodePtr text = attribute->children; text; text = text->next)
            if (text->content)
                length += escapedAttributeLength(reinterpret_cast<const char *>(text->content));
    }
    if (length > MaxXmlStartTagLength)
        throw Exception(
            "XML: The attributes of an element take %zu bytes, more than the %zu that a document read again "
            "can hold here",
            length, MaxXmlStartTagLength);
}

std::vector<xmlNodePtr> getXmlElements(xmlNodePtr parent, std::string_view name)
{
    std::vector<xmlNodePtr> elements;
    // Only direct children are searched, in document order, and an empty name matches every
    // element. The returned nodes still belong to the tree.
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
    // Setting a root unlinks the former one and returns it without freeing it. FreeNode accepts
    // the null that comes back when there was none.
    xmlLibrary().FreeNode(xmlLibrary().DocSetRootElement(document, root));
    return root;
}

xmlNodePtr addXmlElement(xmlNodePtr parent, const char *name)
{
    // With no namespace given, NewChild lets the element inherit that of its parent.
    return xmlLibrary().NewChild(parent, nullptr, toXmlText(name), nullptr);
}

void addXmlText(xmlNodePtr element, const std::string &text)
{
    checkXmlText(text);
    // AddChild may merge the new text into a text node at the end of the element and free the new
    // node, so no pointer to it is kept.
    xmlLibrary().AddChild(element, xmlLibrary().NewText(toXmlText(text.c_str())));
}

void addXmlComment(xmlNodePtr element, const std::string &text)
{
    checkXmlText(text);
    // The reader takes a comment only whole, as it does a start tag.
    const std::string separated = separateHyphens(text);
    // The inserted spaces can make the text longer, so the limit is tested on what is really
    // stored.
    checkXmlText(separated, MaxXmlStartTagLength);
    xmlLibrary().AddChild(element, xmlLibrary().NewComment(toXmlText(separated.c_str())));
}

void setXmlAttribute(xmlNodePtr element, const char *name, const std::string &value)
{
    checkXmlAttribute(element, name, value);
    xmlLibrary().SetProp(element, toXmlText(name), toXmlText(value.c_str()));
}

void setXmlAttributeIfAny(xmlNodePtr element, const char *name, const std::string &value)
{
    if (!value.empty())
        setXmlAttribute(element, name, value);
}

} // namespace KVMISC
