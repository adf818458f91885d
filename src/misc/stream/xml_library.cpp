#include "xml_library.h"

#include "wyx/misc/runtime/late_library.h"

namespace KVMISC
{
namespace
{

CXmlLibrary loadXmlLibrary()
{
    const CLateLibrary loader(WYX_XML_LIBRARY);
    CXmlLibrary library{};
    loader.find(library.InitParser, "xmlInitParser");
    loader.find(library.CreatePushParserCtxt, "xmlCreatePushParserCtxt");
    loader.find(library.CtxtUseOptions, "xmlCtxtUseOptions");
    loader.find(library.ParseChunk, "xmlParseChunk");
    loader.find(library.FreeParserCtxt, "xmlFreeParserCtxt");
    loader.find(library.NewDoc, "xmlNewDoc");
    loader.find(library.FreeDoc, "xmlFreeDoc");
    loader.find(library.DocGetRootElement, "xmlDocGetRootElement");
    loader.find(library.DocSetRootElement, "xmlDocSetRootElement");
    loader.find(library.NewDocNode, "xmlNewDocNode");
    loader.find(library.NewChild, "xmlNewChild");
    loader.find(library.NewText, "xmlNewText");
    loader.find(library.NewComment, "xmlNewComment");
    loader.find(library.AddChild, "xmlAddChild");
    loader.find(library.FreeNode, "xmlFreeNode");
    loader.find(library.SetProp, "xmlSetProp");
    loader.find(library.GetProp, "xmlGetProp");
    loader.find(library.NodeGetContent, "xmlNodeGetContent");
    loader.find(library.GetLineNo, "xmlGetLineNo");
    loader.find(library.OutputBufferCreateIO, "xmlOutputBufferCreateIO");
    loader.find(library.SaveFormatFileTo, "xmlSaveFormatFileTo");
    loader.find(library.SetGenericErrorFunc, "xmlSetGenericErrorFunc");
    loader.find(library.GenericError, "__xmlGenericError");
    loader.find(library.GenericErrorContext, "__xmlGenericErrorContext");
    loader.find(library.Free, "xmlFree");
    // Once, before any thread parses: the library's own set-up is not safe to race.
    library.InitParser();
    return library;
}

} // namespace

const CXmlLibrary &xmlLibrary()
{
    static const CXmlLibrary library = loadXmlLibrary();
    return library;
}

} // namespace KVMISC
