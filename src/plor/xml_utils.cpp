/*
 * Reads typed values from XML attributes and node text, writes them back, and reports what is
 * missing or malformed. The readers named with a capital treat a missing item as an error and send
 * it through XmlNodeError and Error to the log. Those named with a small letter treat a missing
 * attribute as normal and return false silently, and the integer and boolean ones report a bad
 * value to the configuration instead. Integers of both groups go through readInteger, so they
 * follow the same rules.
 */
#include "wyx/plor/xml_utils.h"

#include "report_text.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/stream/xml_nodes.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/real_text.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/plor/plor_config.h"
#include "wyx/plor/primitive.h"

#include <algorithm>
#include <cstdarg>
#include <optional>

namespace KVPLOR
{

using namespace KVMISC;

namespace
{

// Limits the value before the cast, since converting a float outside the range of uint8 is
// undefined: 300 gives 255, 12.7 gives 12, and a negative value or NaN fails the comparison and
// gives 0.
uint8 toChannel(float value)
{
    return value > 0 ? uint8(std::min(value, 255.0F)) : 0;
}

/// Read the way atoi reads it, a text that is no number giving 0; nothing for a number that `Integer` cannot hold,
/// which would otherwise come back as another.
template <class Integer>
std::optional<Integer> readInteger(const std::string &text)
{
    Integer value = 0;
    if (fromString(text, value))
        return value;
    // Reached when fromString fails, to tell a number that does not fit from a text that is none.
    // For a sint32, "99999999999" has a digit at the start and gives nothing, while "abc", "-x"
    // and an empty text give 0. A blank text makes the search return npos, which is cut to the
    // size because compare would throw on it.
    const size_t start = std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size());
    const size_t digit = start + (text.compare(start, 1, "+") == 0 || text.compare(start, 1, "-") == 0);
    if (digit < text.size() && isAsciiDigit(text[digit]))
        return std::nullopt;
    return Integer{0};
}

template <class Integer>
bool readIntegerProperty(const char *name, Integer &result, const std::string &fileName, xmlNodePtr element)
{
    std::string text;
    if (!RequireNodeProperty(text, fileName, element, name))
        return false;
    const std::optional<Integer> value = readInteger<Integer>(text);
    if (!value)
    {
        XmlNodeError(element, fileName, "The XML node property (%s) = (%s) is out of range", name, text.c_str());
        return false;
    }
    // Written only on success, so after a failure the caller still has its former value.
    result = *value;
    return true;
}

} // namespace

void Error(const std::string &fileName, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The message is complete before it is logged and goes in as an argument, so a percent sign in
    // it is not taken for a format again.
    const std::string text = formatErrorText(format, arguments);
    va_end(arguments);
    kvwarning("In File (%s) %s", fileName.c_str(), text.c_str());
}

void XmlNodeError(xmlNodePtr element, const std::string &fileName, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatErrorText(format, arguments);
    va_end(arguments);
    // The copy of the name gives "%s" a terminated string and lives until the call ends. Error
    // cuts the text once more, so a long message loses its end to the prefix added here.
    Error(fileName, "node (%s), line (%d) : %s", std::string(CIXml::getNodeName(element)).c_str(),
          CIXml::getNodeLine(element), text.c_str());
}

xmlNodePtr RequireChildNode(xmlNodePtr parent, const std::string &fileName, const char *childName)
{
    xmlNodePtr child = CIXml::getFirstChildNode(parent, childName);
    // The failure is already reported when null comes back, so callers only have to stop.
    if (!child)
        XmlNodeError(parent, fileName, "Can't find XML node named (%s)", childName);
    return child;
}

bool RequireNodeProperty(std::string &result, const std::string &fileName, xmlNodePtr element, const char *name)
{
    if (CIXml::getPropertyString(result, element, name))
        return true;
    XmlNodeError(element, fileName, "Can't find XML node property (%s)", name);
    return false;
}

bool ReadIntProperty(const char *name, sint32 &result, const std::string &fileName, xmlNodePtr element)
{
    return readIntegerProperty(name, result, fileName, element);
}

bool ReadUIntProperty(const char *name, uint32 &result, const std::string &fileName, xmlNodePtr element)
{
    return readIntegerProperty(name, result, fileName, element);
}

bool ReadFloatProperty(const char *name, float &result, const std::string &fileName, xmlNodePtr element)
{
    if (readFloatAttr(name, result, element))
        return true;
    std::string text;
    // The attribute is known to be missing here; the second lookup is made for its error message
    // and its false.
    return RequireNodeProperty(text, fileName, element, name);
}

bool ReadPrimVertex(CPrimVertex &result, const std::string &fileName, xmlNodePtr element)
{
    CVector position;
    if (!ReadFloatProperty("X", position.x, fileName, element) ||
        !ReadFloatProperty("Y", position.y, fileName, element) ||
        !ReadFloatProperty("Z", position.z, fileName, element))
        return false;
    // Assigned only once all three coordinates are there. SELECTED is optional, and nothing but
    // the exact text "true" selects the vertex.
    result = {position, CIXml::getStringProperty(element, "SELECTED", "") == "true"};
    return true;
}

bool ReadNodeText(std::string &result, const std::string &fileName, xmlNodePtr element)
{
    if (CIXml::getContentString(result, element))
        return true;
    XmlNodeError(element, fileName, "Can't find any text in the node");
    return false;
}

bool ReadChildNodeText(std::string &result, const std::string &fileName, xmlNodePtr element, const char *childName)
{
    xmlNodePtr child = RequireChildNode(element, fileName, childName);
    if (!child)
        return false;
    if (CIXml::getContentString(result, child))
        return true;
    // Names both the parent and the child, which is why the text is not read through ReadNodeText.
    XmlNodeError(element, fileName, "Can't find any text in the node named (%s)", childName);
    return false;
}

void WriteIntProperty(const char *name, sint32 value, xmlNodePtr element)
{
    setXmlAttribute(element, name, toString(value));
}

void WriteUIntProperty(const char *name, uint32 value, xmlNodePtr element)
{
    setXmlAttribute(element, name, toString(value));
}

void WriteFloatProperty(const char *name, float value, xmlNodePtr element)
{
    setXmlAttribute(element, name, toExactString(value));
}

void WritePrimVertex(const CPrimVertex &vertex, xmlNodePtr element)
{
    WriteFloatProperty("X", vertex.x, element);
    WriteFloatProperty("Y", vertex.y, element);
    WriteFloatProperty("Z", vertex.z, element);
    // The attribute is left out for an unselected vertex, which ReadPrimVertex reads back as
    // false.
    if (vertex.Selected)
        setXmlAttribute(element, "SELECTED", "true");
}

bool readFloatAttr(const char *name, float &result, xmlNodePtr element)
{
    std::string text;
    if (!CIXml::getPropertyString(text, element, name))
        return false;
    // The outcome of the conversion is not passed on: true means that the attribute exists, not
    // that it holds a number.
    fromString(text, result);
    return true;
}

bool readIntAttr(const char *name, sint32 &result, xmlNodePtr element, const std::string &fileName, CPlorConfig &config)
{
    std::string text;
    if (!CIXml::getPropertyString(text, element, name))
        return false;
    const std::optional<sint32> value = readInteger<sint32>(text);
    // Only a number too large for 32 bits is refused; a text such as "abc" counts as 0 and
    // succeeds. On false the result is untouched, so a default set by the caller survives.
    if (!value)
    {
        config.reportSyntaxError(fileName, element, "Out of range (%s) parameter (%s), should be a 32-bit integer",
                                 name, text.c_str());
        return false;
    }
    result = *value;
    return true;
}

bool readBoolAttr(const char *name, bool &result, xmlNodePtr element, const std::string &fileName, CPlorConfig &config)
{
    std::string text;
    if (!CIXml::getPropertyString(text, element, name))
        return false;
    // The comparison is exact, so "TRUE" and "1" are reported and leave the result as it was.
    if (text != "true" && text != "false")
    {
        config.reportSyntaxError(fileName, element, "Unknown (%s) parameter (%s), should be false or true", name,
                                 text.c_str());
        return false;
    }
    result = text == "true";
    return true;
}

bool readColorAttrs(CRGBA &result, xmlNodePtr element)
{
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 255;
    // All three colours are required, and the result changes only when they are present. R="300"
    // G="-5" B="12.7" without A gives 255, 0, 12 and 255.
    if (!readFloatAttr("R", red, element) || !readFloatAttr("G", green, element) || !readFloatAttr("B", blue, element))
        return false;
    // The return value is ignored because alpha is optional: when it is missing, the 255 set above
    // stays and the colour is opaque.
    readFloatAttr("A", alpha, element);
    result.set(toChannel(red), toChannel(green), toChannel(blue), toChannel(alpha));
    return true;
}

} // namespace KVPLOR
