/*
 * Builds an XML document in memory from serial calls and hands its text to another stream in one
 * go. Between the begin and the end of a push a value becomes an attribute; afterwards values
 * gather in _Content until a child element opens or the element closes. init must first supply a
 * writing destination, which is kept by pointer and must still exist when the document is flushed.
 * flush formats the tree and leaves the stream ready for a new document.
 */
#include "wyx/misc/stream/o_xml.h"

#include "scalar_text.h"
#include "xml_support.h"

#include "wyx/misc/stream/xml_nodes.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace KVMISC
{
namespace
{

// libxml2 calls this with each piece of output; returning the full length tells it that the piece
// was taken.
int appendBlock(void *text, const char *block, int length)
{
    static_cast<std::string *>(text)->append(block, size_t(length));
    return length;
}

/// How deep the elements of a document nest, its root element being 1 deep. Walks without recursion.
uint32 elementDepth(xmlDocPtr document)
{
    uint32 deepest = 0;
    uint32 depth = 1;
    for (xmlNodePtr node = document->children; node;)
    {
        if (node->type == XML_ELEMENT_NODE)
            deepest = std::max(deepest, depth);
        if (node->type == XML_ELEMENT_NODE && node->children)
        {
            node = node->children;
            ++depth;
            continue;
        }
        // Climbs until an ancestor has a next sibling. Arriving at the document itself means that
        // every branch has been seen: a root holding an element that holds another gives 3.
        while (!node->next)
        {
            node = node->parent;
            --depth;
            if (!node || node == reinterpret_cast<xmlNodePtr>(document))
                return deepest;
        }
        node = node->next;
    }
    return deepest;
}

void addContent(xmlNodePtr element, const std::string &content)
{
    if (content.empty())
        return;
    checkXmlText(content);
    xmlLibrary().AddChild(element, xmlLibrary().NewText(toXmlText(content.c_str())));
}

} // namespace

// The count of exceptions in flight is noted so that the destructor can tell one thrown during
// this stream's life from one already under way when it was built.
COXml::COXml() : IStream(false), _UncaughtAtStart(std::uncaught_exceptions())
{
    setXmlMode(true);
}

COXml::~COXml()
{
    // A document whose building threw is not whole, and is dropped rather than saved.
    if (std::uncaught_exceptions() > _UncaughtAtStart)
        return;
    // An exception that left the destructor would end the program, so a failed save becomes a
    // warning. Callers that must know of the failure call flush themselves.
    try
    {
        flush();
    }
    catch (const std::exception &error)
    {
        kvwarning("XML: The document could not be saved: %s", error.what());
    }
}

// Drops a document that was begun but not flushed. With a reading destination only the pointer
// table is reset, and the earlier destination and document stay.
bool COXml::init(IStream &destination, const std::string &version)
{
    resetPtrTable();
    if (destination.isReading())
        return false;

    setXmlMode(true);
    _Destination = &destination;
    _Version = version;
    _ErrorText.clear();
    _Document.reset();
    resetCursor();
    return true;
}

void COXml::resetCursor()
{
    _CurrentNode = nullptr;
    _Content.clear();
    _InPushBegin = false;
    _PendingAttribute.reset();
}

// Made on first use, so a stream that never opened an element has no document and flush writes
// nothing.
xmlDocPtr COXml::getDocument()
{
    if (!_Document)
        _Document.reset(xmlLibrary().NewDoc(toXmlText(_Version.c_str())));
    return _Document.get();
}

void COXml::flush()
{
    // The state is moved out before anything can throw, so after a failure the stream can begin a
    // new document and the destructor does not try to save the failed one again.
    const auto document = std::move(_Document);
    const xmlNodePtr current = _CurrentNode;
    const std::string content = std::move(_Content);
    resetCursor();
    if (!document || !_Destination)
        return;
    // An element may still be open here; its gathered text would otherwise be missing from the
    // output.
    if (current)
        addContent(current, content);
    if (elementDepth(document.get()) > MaxElementDepth)
        throw EStream(*_Destination,
                      toString("XML: The document nests its elements more than %u deep, which no reader takes",
                               unsigned(MaxElementDepth)));

    // Through a string, because what the destination throws must not cross libxml2's frames.
    std::string text;
    {
        const CXmlErrorCollector collector(_ErrorText);
        xmlOutputBufferPtr output = xmlLibrary().OutputBufferCreateIO(appendBlock, nullptr, &text, nullptr);
        // The call closes the output buffer itself, and reports a null one as a failure, so there
        // is nothing to free here.
        if (xmlLibrary().SaveFormatFileTo(output, document.get(), nullptr, 1) < 0)
            throw EStream(*_Destination, "XML: The document could not be formatted: " + _ErrorText);
    }
    _Destination->serialBuffer(reinterpret_cast<uint8 *>(text.data()), uint32(text.size()));
}

bool COXml::isValidForAttribute(std::string_view text)
{
    return text.find('\n') == std::string_view::npos && text.size() <= MaxXmlAttributeLength;
}

void COXml::serialScalar(CScalarRef value)
{
    serialSeparatedBufferOut(formatScalar(value));
}

void COXml::serialString(std::string &text)
{
    // An element of its own keeps a string apart from its neighbours. Inside an open push the
    // string is an attribute value instead, and no element may be opened.
    const bool inOwnElement = !_InPushBegin && xmlPush("S");
    serialSeparatedBufferOut(text);
    if (inOwnElement)
        xmlPop();
}

void COXml::serialUcString(ucstring &text)
{
    write(text.toUtf8());
}

// Each byte becomes an ELM element holding a number, because raw bytes may not be valid XML text.
void COXml::serialBuffer(uint8 *buffer, uint32 length)
{
    xmlPush("BUFFER");
    for (uint32 i = 0; i < length; ++i)
        xmlSerialInNode("ELM", buffer[i]);
    xmlPop();
}

void COXml::serialSeparatedBufferOut(const std::string &text)
{
    kvassert(!isReading());
    if (!_Destination)
        kverror("Output stream has not been setuped");
    else if (!_CurrentNode || (_InPushBegin && !_PendingAttribute))
        kverror("%s", XmlMisuse);
    else if (_InPushBegin)
    {
        checkXmlAttribute(_CurrentNode, _PendingAttribute->c_str(), text);
        const CXmlErrorCollector collector(_ErrorText);
        xmlLibrary().SetProp(_CurrentNode, toXmlText(_PendingAttribute->c_str()), toXmlText(text.c_str()));
        // A name serves for one value; a second value needs another xmlSetAttrib first.
        _PendingAttribute.reset();
    }
    else
    {
        checkXmlText(text);
        // Keeps neighbouring values apart: 12 and then 34 give "12 34". After a line break no
        // space is needed.
        if (!_Content.empty() && _Content.back() != '\n')
            _Content += ' ';
        _Content += text;
    }
}

void COXml::flushContentString()
{
    const std::string content = std::move(_Content);
    // A moved-from string has no specified content, so it is emptied explicitly.
    _Content.clear();
    addContent(_CurrentNode, content);
}

// Misuse is answered with a warning and false, so that callers return before they touch the tree.
// A missing destination is reported ahead of the caller's own warning.
bool COXml::checkCall(bool allowed, const char *warning) const
{
    kvassert(!isReading());
    if (_Destination && allowed)
        return true;
    kvwarning("XML: %s", _Destination ? warning : "Output stream has not been setuped.");
    return false;
}

bool COXml::xmlPushBeginInternal(const char *nodeName)
{
    if (!checkCall(!_InPushBegin, "You must close your xmlPushBegin - xmlPushEnd before calling a new xmlPushBegin."))
        return false;

    if (_CurrentNode)
    {
        // The text gathered so far precedes the child in the document, so it must be added before
        // the child is.
        flushContentString();
        _CurrentNode = xmlLibrary().NewChild(_CurrentNode, nullptr, toXmlText(nodeName), nullptr);
    }
    else
    {
        if (xmlLibrary().DocGetRootElement(getDocument()))
            throw EStream(*_Destination, "XML: A document cannot have a second root element.");
        _CurrentNode = xmlLibrary().NewDocNode(getDocument(), nullptr, toXmlText(nodeName), nullptr);
        xmlLibrary().DocSetRootElement(getDocument(), _CurrentNode);
    }
    _InPushBegin = true;
    return true;
}

bool COXml::xmlPushEndInternal()
{
    if (!checkCall(_InPushBegin, "You must call xmlPushBegin before calling xmlPushEnd."))
        return false;
    _InPushBegin = false;
    return true;
}

bool COXml::xmlPopInternal()
{
    if (!checkCall(!_InPushBegin && _CurrentNode, "You must call xmlPop after xmlPushEnd."))
        return false;
    flushContentString();
    // The parent of the root element is the document, so closing the root leaves no current node.
    // The document then waits for flush, and another push before that throws.
    _CurrentNode = _CurrentNode->parent->type == XML_ELEMENT_NODE ? _CurrentNode->parent : nullptr;
    return true;
}

bool COXml::xmlSetAttribInternal(const char *attribName)
{
    if (!checkCall(_InPushBegin, "You must call xmlSetAttrib between xmlPushBegin and xmlPushEnd calls."))
        return false;
    // Kept until the next value arrives; another name set before that replaces it.
    _PendingAttribute = attribName;
    return true;
}

bool COXml::xmlBreakLineInternal()
{
    if (!checkCall(!_InPushBegin, "You must call xmlNBreakLine after xmlPushEnd."))
        return false;
    _Content += '\n';
    return true;
}

bool COXml::xmlCommentInternal(const char *comment)
{
    // An open element is enough, whether or not its push has ended.
    if (!checkCall(_CurrentNode != nullptr, "You must call xmlCommentInternal between xmlPushBegin and xmlPushEnd."))
        return false;
    addXmlComment(_CurrentNode, comment);
    return true;
}

} // namespace KVMISC
