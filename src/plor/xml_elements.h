#pragma once

#include "wyx/misc/stream/xml_types.h"
#include "wyx/misc/types.h"

#include <cstdarg>
#include <string>
#include <vector>

// What the module needs of libxml2 beyond CIXml's helpers.
namespace KVPLOR
{

std::vector<xmlNodePtr> childrenNamed(xmlNodePtr parent, const char *name);

/// Replaces `result` only when `element` holds a comment.
void readFirstComment(std::string &result, xmlNodePtr element);

xmlNodePtr createRootElement(xmlDocPtr document, const char *name);
xmlNodePtr appendElement(xmlNodePtr parent, const char *name);
void appendTextElement(xmlNodePtr parent, const char *name, const std::string &text);
void appendComment(xmlNodePtr parent, const std::string &text);
void setAttribute(xmlNodePtr element, const char *name, const std::string &value);

/// The decimal number at the start of `text`, or 0.
sint64 leadingInteger(const std::string &text);

/// printf, cut to the length of the module's error texts.
[[gnu::format(printf, 1, 0)]] std::string formatErrorText(const char *format, va_list arguments);

} // namespace KVPLOR
