#pragma once

#include "xml_library.h"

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
    void *_FormerContext = *xmlLibrary().GenericErrorContext();
    xmlGenericErrorFunc _FormerHandler = *xmlLibrary().GenericError();
};

inline constexpr const char *XmlMisuse = "Error, the stream don't use XML streaming properly";

} // namespace KVMISC
