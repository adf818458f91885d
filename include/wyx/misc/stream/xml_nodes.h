#pragma once

#include "wyx/misc/stream/xml_types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// For classes that lay out their XML themselves. Every text is escaped as needed; one that a document cannot hold
// throws Exception, so that no file is written that the next reading would refuse.
namespace KVMISC
{

/// The longest text of an element that the XML input stream reads. It reads an attribute value only as part of its
/// element's whole start tag, escaped, of about as many bytes, so an attribute value holds a tenth of that.
inline constexpr size_t MaxXmlTextLength = 10000000;
inline constexpr size_t MaxXmlAttributeLength = MaxXmlTextLength / 10;

/// The longest start tag of an element, its attributes escaped, that the XML input stream reads: it reads a tag only
/// whole, together with the block of the file that follows it.
inline constexpr size_t MaxXmlStartTagLength = MaxXmlTextLength - 65536;

/// The offset of the first byte that an XML document cannot hold: one that is not part of UTF-8, or of a character
/// that XML allows (no control character but tab, line feed and carriage return, no U+FFFE or U+FFFF). npos when
/// there is none, so that the text reads back as it stands.
size_t findNonXmlByte(std::string_view text);

/// Throws Exception when findNonXmlByte finds a byte, or the text is longer than `longest`.
void checkXmlText(std::string_view text, size_t longest = MaxXmlTextLength);

/// Throws Exception as checkXmlText does for an attribute value, and when `value`, as the attribute `name` of
/// `element` in place of any of that name, would make the element's start tag longer than MaxXmlStartTagLength.
void checkXmlAttribute(xmlNodePtr element, const char *name, std::string_view value);

/// The child elements of that name in document order; all of them for an empty name.
std::vector<xmlNodePtr> getXmlElements(xmlNodePtr parent, std::string_view name = {});

std::optional<std::string> findXmlAttribute(xmlNodePtr element, const char *name);

/// The text of the first comment among the element's children.
std::optional<std::string> findXmlComment(xmlNodePtr element);

xmlNodePtr addXmlRoot(xmlDocPtr document, const char *name);
xmlNodePtr addXmlElement(xmlNodePtr parent, const char *name);
void addXmlText(xmlNodePtr element, const std::string &text);

/// Puts a space after each hyphen that a comment cannot hold. The comment may then be no longer than
/// MaxXmlStartTagLength, since the reader takes it only whole.
void addXmlComment(xmlNodePtr element, const std::string &text);

void setXmlAttribute(xmlNodePtr element, const char *name, const std::string &value);

/// Adds nothing for an empty value.
void setXmlAttributeIfAny(xmlNodePtr element, const char *name, const std::string &value);

} // namespace KVMISC
