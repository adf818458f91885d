#pragma once

// libxml2's handles, declared as libxml2 declares them, so that public headers need not include it.
struct _xmlDoc;
struct _xmlNode;
using xmlDocPtr = _xmlDoc *;
using xmlNodePtr = _xmlNode *;

namespace KVMISC
{

struct CXmlDocumentDeleter
{
    void operator()(xmlDocPtr document) const;
};

} // namespace KVMISC
