/*
 * Gathers the error reports of libxml2 in a caller's string while a collector lives, and frees
 * documents through the library.
 */
#include "xml_support.h"

#include "wyx/misc/stream/xml_types.h"
#include "wyx/misc/text/string_utils.h"

#include <libxml/tree.h>

#include <cstdarg>

namespace KVMISC
{
namespace
{

[[gnu::format(printf, 2, 3)]] void appendError(void *errorText, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    *static_cast<std::string *>(errorText) += toStringV(format, arguments);
    va_end(arguments);
}

} // namespace

CXmlErrorCollector::CXmlErrorCollector(std::string &errorText)
{
    // The member initialisers have saved the former handler by now. The string must outlive the
    // collector, because the library keeps its address.
    xmlLibrary().SetGenericErrorFunc(&errorText, appendError);
}

CXmlErrorCollector::~CXmlErrorCollector()
{
    xmlLibrary().SetGenericErrorFunc(_FormerContext, _FormerHandler);
}

void CXmlDocumentDeleter::operator()(xmlDocPtr document) const
{
    xmlLibrary().FreeDoc(document);
}

} // namespace KVMISC
