#pragma once

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <string>

namespace KVMISC
{

inline const xmlChar *toXmlText(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

/// While it lives, what libxml2 reports on this thread is appended to a string.
class CXmlErrorCollector
{
public:
    explicit CXmlErrorCollector(std::string &errorText);
    CXmlErrorCollector(const CXmlErrorCollector &) = delete;
    CXmlErrorCollector &operator=(const CXmlErrorCollector &) = delete;
    ~CXmlErrorCollector();

private:
    void *_FormerContext = xmlGenericErrorContext;
    xmlGenericErrorFunc _FormerHandler = xmlGenericError;
};

inline constexpr const char *XmlMisuse = "Error, the stream don't use XML streaming properly";

} // namespace KVMISC
