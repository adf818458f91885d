#include "report.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/text/string_utils.h"

#include <cstdarg>

using namespace KVMISC;

namespace KVDRAVIK
{

CReporter::CReporter(const char *className, const char *operation, const std::string &subject)
    : _Prefix(formatText("(%s::%s) %s: ", className, operation, subject.empty() ? "" : (subject + ' ').c_str()))
{
}

bool CReporter::warning(const char *format, ...) const
{
    va_list arguments;
    va_start(arguments, format);
    const std::string message = toStringV(format, arguments);
    va_end(arguments);
    kvwarning("%s", compose(message).c_str());
    return false;
}

void CReporter::fail(const char *format, ...) const
{
    va_list arguments;
    va_start(arguments, format);
    const std::string message = toStringV(format, arguments);
    va_end(arguments);
    throw EXmlParsingError(compose(message));
}

void CReporter::requireRootName(xmlNodePtr root, const char *name) const
{
    if (nameOf(root) != name)
        fail("XML Syntax error in block line %d, node (%s) should be %s.", lineOf(root), nameOf(root).c_str(), name);
}

std::string CReporter::compose(const std::string &message) const
{
    constexpr size_t maxLength = 1023;
    return ("Wyx::Dravik " + _Prefix + message).substr(0, maxLength);
}

int lineOf(xmlNodePtr node)
{
    return CIXml::getNodeLine(node);
}

std::string nameOf(xmlNodePtr node)
{
    return std::string(CIXml::getNodeName(node));
}

} // namespace KVDRAVIK
