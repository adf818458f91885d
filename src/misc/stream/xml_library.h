#pragma once

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

namespace KVMISC
{

/// The functions of libxml2 that the XML streams call. Loading libxml2, and ICU behind it, takes longer than all the
/// rest of a program's start, and most programs never read or write XML, so the library is only loaded the first
/// time that one of these is needed.
struct CXmlLibrary
{
    decltype(&::xmlInitParser) InitParser;
    decltype(&::xmlCreatePushParserCtxt) CreatePushParserCtxt;
    decltype(&::xmlCtxtUseOptions) CtxtUseOptions;
    decltype(&::xmlParseChunk) ParseChunk;
    decltype(&::xmlFreeParserCtxt) FreeParserCtxt;

    decltype(&::xmlNewDoc) NewDoc;
    decltype(&::xmlFreeDoc) FreeDoc;
    decltype(&::xmlDocGetRootElement) DocGetRootElement;
    decltype(&::xmlDocSetRootElement) DocSetRootElement;
    decltype(&::xmlNewDocNode) NewDocNode;
    decltype(&::xmlNewChild) NewChild;
    decltype(&::xmlNewText) NewText;
    decltype(&::xmlNewComment) NewComment;
    decltype(&::xmlAddChild) AddChild;
    decltype(&::xmlFreeNode) FreeNode;
    decltype(&::xmlSetProp) SetProp;
    decltype(&::xmlGetProp) GetProp;
    decltype(&::xmlNodeGetContent) NodeGetContent;
    decltype(&::xmlGetLineNo) GetLineNo;

    decltype(&::xmlOutputBufferCreateIO) OutputBufferCreateIO;
    decltype(&::xmlSaveFormatFileTo) SaveFormatFileTo;

    decltype(&::xmlSetGenericErrorFunc) SetGenericErrorFunc;
    /// This thread's error handler and its context, as the library's `xmlGenericError` and `xmlGenericErrorContext`.
    decltype(&::__xmlGenericError) GenericError;
    decltype(&::__xmlGenericErrorContext) GenericErrorContext;

    /// The library's `xmlFree`: what frees the texts that it returns.
    xmlFreeFunc *Free;
};

/// The library, loaded and its parser set up by the first call, on any thread. Throws Exception, naming the library,
/// when it cannot be loaded or lacks one of the functions; a later call tries again.
const CXmlLibrary &xmlLibrary();

} // namespace KVMISC
