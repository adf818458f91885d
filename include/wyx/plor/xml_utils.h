#pragma once

#include "wyx/misc/math/rgba.h"
#include "wyx/misc/stream/xml_types.h"
#include "wyx/misc/types.h"

#include <string>

namespace KVPLOR
{

class CPlorConfig;
struct CPrimVertex;

// For primitive files. What is missing is reported on the warning log, with the file's name and the element's line.
// A text that is no number reads as 0, and a number that the result cannot hold is reported and not read.

[[gnu::format(printf, 2, 3)]] void Error(const std::string &fileName, const char *format, ...);
[[gnu::format(printf, 3, 4)]] void XmlNodeError(xmlNodePtr element, const std::string &fileName, const char *format,
                                                ...);

xmlNodePtr RequireChildNode(xmlNodePtr parent, const std::string &fileName, const char *childName);
bool RequireNodeProperty(std::string &result, const std::string &fileName, xmlNodePtr element, const char *name);

bool ReadIntProperty(const char *name, sint32 &result, const std::string &fileName, xmlNodePtr element);
bool ReadUIntProperty(const char *name, uint32 &result, const std::string &fileName, xmlNodePtr element);
bool ReadFloatProperty(const char *name, float &result, const std::string &fileName, xmlNodePtr element);
bool ReadPrimVertex(CPrimVertex &result, const std::string &fileName, xmlNodePtr element);

/// An empty element holds the empty text.
bool ReadNodeText(std::string &result, const std::string &fileName, xmlNodePtr element);
bool ReadChildNodeText(std::string &result, const std::string &fileName, xmlNodePtr element, const char *childName);

void WriteIntProperty(const char *name, sint32 value, xmlNodePtr element);
void WriteUIntProperty(const char *name, uint32 value, xmlNodePtr element);
/// With the digits that ReadFloatProperty needs to give `value` back.
void WriteFloatProperty(const char *name, float value, xmlNodePtr element);
void WritePrimVertex(const CPrimVertex &vertex, xmlNodePtr element);

// For the optional attributes of the class file. A missing one gives false, silently, and leaves `result`.

bool readFloatAttr(const char *name, float &result, xmlNodePtr element);
/// A number outside 32 bits is a syntax error.
bool readIntAttr(const char *name, sint32 &result, xmlNodePtr element, const std::string &fileName,
                 CPlorConfig &config);

/// A text other than "true" and "false" is a syntax error.
bool readBoolAttr(const char *name, bool &result, xmlNodePtr element, const std::string &fileName, CPlorConfig &config);

/// "R", "G", "B" and the optional "A", each clamped to a byte.
bool readColorAttrs(KVMISC::CRGBA &result, xmlNodePtr element);

} // namespace KVPLOR
