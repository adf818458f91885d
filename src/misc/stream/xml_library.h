#pragma once

#include "wyx/misc/runtime/late_library.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

namespace KVMISC
{

/// The functions of libxml2 that the XML streams call. Loading libxml2, and ICU behind it, takes longer than all the
/// rest of a program's start, and most programs never read or write XML, so the library is only loaded the first
/// time that one of these is needed.
struct CXmlLibrary : CLateLibrary
{
    /// Also sets the parser up, with a loader of external entities that loads none.
    CXmlLibrary();

    KV_LATE_FUNCTION(InitParser, xmlInitParser);
    KV_LATE_FUNCTION(CreatePushParserCtxt, xmlCreatePushParserCtxt);
    KV_LATE_FUNCTION(CtxtUseOptions, xmlCtxtUseOptions);
    KV_LATE_FUNCTION(ParseChunk, xmlParseChunk);
    KV_LATE_FUNCTION(FreeParserCtxt, xmlFreeParserCtxt);

    KV_LATE_FUNCTION(NewDoc, xmlNewDoc);
    KV_LATE_FUNCTION(FreeDoc, xmlFreeDoc);
    KV_LATE_FUNCTION(DocGetRootElement, xmlDocGetRootElement);
    KV_LATE_FUNCTION(DocSetRootElement, xmlDocSetRootElement);
    KV_LATE_FUNCTION(NewDocNode, xmlNewDocNode);
    KV_LATE_FUNCTION(NewChild, xmlNewChild);
    KV_LATE_FUNCTION(NewText, xmlNewText);
    KV_LATE_FUNCTION(NewComment, xmlNewComment);
    KV_LATE_FUNCTION(AddChild, xmlAddChild);
    KV_LATE_FUNCTION(FreeNode, xmlFreeNode);
    KV_LATE_FUNCTION(SetProp, xmlSetProp);
    KV_LATE_FUNCTION(GetProp, xmlGetProp);
    KV_LATE_FUNCTION(NodeGetContent, xmlNodeGetContent);
    KV_LATE_FUNCTION(GetLineNo, xmlGetLineNo);

    KV_LATE_FUNCTION(OutputBufferCreateIO, xmlOutputBufferCreateIO);
    KV_LATE_FUNCTION(SaveFormatFileTo, xmlSaveFormatFileTo);

    KV_LATE_FUNCTION(SetGenericErrorFunc, xmlSetGenericErrorFunc);
    KV_LATE_FUNCTION(SetExternalEntityLoader, xmlSetExternalEntityLoader);
    /// This thread's error handler and its context, as the library's `xmlGenericError` and `xmlGenericErrorContext`.
    KV_LATE_FUNCTION(GenericError, __xmlGenericError);
    KV_LATE_FUNCTION(GenericErrorContext, __xmlGenericErrorContext);

    /// The library's `xmlFree`: what frees the texts that it returns. The header makes `xmlFree` a macro, so the
    /// variable is found by its name.
    xmlFreeFunc *Free = find<xmlFreeFunc *>("xmlFree");
};

/// The library, loaded and its parser set up by the first call, on any thread. Throws Exception, naming the library,
/// when it cannot be loaded or lacks one of the functions; a later call tries again.
const CXmlLibrary &xmlLibrary();

} // namespace KVMISC
