#pragma once

#include "wyx/misc/stream/xml_types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// For classes that lay out their XML themselves. Every text is escaped as needed.
namespace KVMISC
{

/// The child elements of that name in document order; all of them for an empty name.
std::vector<xmlNodePtr> getXmlElements(xmlNodePtr parent, std::string_view name = {});

std::optional<std::string> findXmlAttribute(xmlNodePtr element, const char *name);

/// The text of the first comment among the element's children.
std::optional<std::string> findXmlComment(xmlNodePtr element);

xmlNodePtr addXmlRoot(xmlDocPtr document, const char *name);
xmlNodePtr addXmlElement(xmlNodePtr parent, const char *name);
void addXmlText(xmlNodePtr element, const std::string &text);

/// Puts a space after each hyphen that a comment cannot hold.
void addXmlComment(xmlNodePtr element, const std::string &text);

void setXmlAttribute(xmlNodePtr element, const char *name, const std::string &value);

/// Adds nothing for an empty value.
void setXmlAttributeIfAny(xmlNodePtr element, const char *name, const std::string &value);

} // namespace KVMISC
