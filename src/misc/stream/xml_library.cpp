#include "xml_library.h"

namespace KVMISC
{

CXmlLibrary::CXmlLibrary() : CLateLibrary(WYX_XML_LIBRARY)
{
    // Once, before any thread parses: the library's own set-up is not safe to race.
    InitParser();
}

const CXmlLibrary &xmlLibrary()
{
    static const CXmlLibrary library;
    return library;
}

} // namespace KVMISC
