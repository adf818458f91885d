#include "xml_library.h"

namespace KVMISC
{
namespace
{

/// A document names files and addresses that are none of its reader's business: what it refers to stays empty.
xmlParserInputPtr loadNoExternalEntity(const char *, const char *, xmlParserCtxtPtr)
{
    return nullptr;
}

} // namespace

CXmlLibrary::CXmlLibrary() : CLateLibrary(WYX_XML_LIBRARY)
{
    // Once, before any thread parses: the library's own set-up is not safe to race.
    InitParser();
    SetExternalEntityLoader(loadNoExternalEntity);
}

const CXmlLibrary &xmlLibrary()
{
    static const CXmlLibrary library;
    return library;
}

} // namespace KVMISC
