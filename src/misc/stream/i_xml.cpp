/*
 * Reads serialised values from a parsed XML tree, or passes them on to a binary stream when one
 * was chosen. A cursor made of the open element, the next node to look at and the text being
 * consumed moves forward through the tree. Opening an element takes a begin and an end call;
 * between them values come from attributes named beforehand, after them from the element's text.
 * In binary mode the calls that open and close elements succeed without doing anything, so the
 * same serialising code works for both forms.
 */
#include "wyx/misc/stream/i_xml.h"

#include "scalar_text.h"
#include "xml_support.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <libxml/tree.h>

#include <utility>

namespace KVMISC
{
namespace
{

std::string nameOf(xmlNodePtr node)
{
    return std::string(CIXml::getNodeName(node));
}

bool isElementNamed(xmlNodePtr node, const char *name)
{
    // The type is tested too, because libxml2 names its text nodes "text" and they would match an
    // element of that name.
    return node->type == XML_ELEMENT_NODE && CIXml::getNodeName(node) == name;
}

bool isSeparator(char character)
{
    return character == ' ' || character == '\n';
}

// Hands the condition back, so callers can chain several checks and stop at the first that fails.
bool reportUnless(bool allowed, const char *error)
{
    if (!allowed)
        kverror("%s", error);
    return allowed;
}

} // namespace

CIXml::CIXml(bool tryBinaryMode) : IStream(true), _TryBinaryMode(tryBinaryMode) {}

CIXml::~CIXml() = default;

uint64 CIXml::getStreamSize() const
{
    return _BinaryStream ? _BinaryStream->getStreamSize() : 0;
}

void CIXml::serialScalar(CScalarRef value)
{
    if (_BinaryStream)
        return _BinaryStream->serialScalar(value);

    const std::optional<std::string> token = serialSeparatedBufferIn(true);
    // After a reported misuse the value keeps what it held.
    if (!token)
        return;
    if (value.Kind == CScalarRef::TKind::Character)
        checkCharacter(*token);
    parseScalar(*token, value);
}

void CIXml::checkCharacter(const std::string &token)
{
    // A character is one byte followed, unless it is the last value, by the separator before the next one. A space
    // is a whole token by itself, so the separator after it is passed here; after a line feed the writer puts none.
    if (token.size() == 2 && isSeparator(token[1]))
        return;
    if (token.size() != 1)
        throwSyntaxError(" \nValue is not a char in the node named " + nameOf(_CurrentElement));
    // In "  B" the first token is the space itself; the index then moves over the second space, so
    // the next token is "B". Attribute values have no separator to pass.
    if (!_InPushBegin && token[0] == ' ' && _ContentIndex < _Content.size() && isSeparator(_Content[_ContentIndex]))
        ++_ContentIndex;
}

void CIXml::serialBit(bool &bit)
{
    if (_BinaryStream)
        _BinaryStream->serialBit(bit);
    else
        IStream::serialBit(bit);
}

// In element content a string sits in its own S element, since it may contain the separators that
// end other values. As an attribute it is the whole attribute value.
void CIXml::serialString(std::string &text)
{
    if (_BinaryStream)
        return _BinaryStream->serialString(text);

    const bool inOwnElement = !_InPushBegin && xmlPush("S");
    if (std::optional<std::string> value = serialSeparatedBufferIn(false))
        text = std::move(*value);
    if (inOwnElement)
        xmlPop();
}

void CIXml::serialUcString(ucstring &text)
{
    if (_BinaryStream)
        _BinaryStream->serialUcString(text);
    else
        text.fromUtf8(read<std::string>());
}

void CIXml::serialBuffer(uint8 *buffer, uint32 length)
{
    if (_BinaryStream)
        return _BinaryStream->serialBuffer(buffer, length);

    // One ELM element per byte, read in order inside a single BUFFER element.
    xmlPush("BUFFER");
    for (uint32 i = 0; i < length; ++i)
        xmlSerialInNode("ELM", buffer[i]);
    xmlPop();
}

// Chooses the source of the next value. Between begin and end an attribute name must be pending;
// without one, or with no element open, the misuse is reported and nothing is returned.
std::optional<std::string> CIXml::serialSeparatedBufferIn(bool checkSeparator)
{
    kvassert(isReading());
    if (!reportUnless(_Document != nullptr, "Output stream has not been initialized") ||
        !reportUnless(_CurrentElement && (!_InPushBegin || _PendingAttribute), XmlMisuse))
        return std::nullopt;
    return _InPushBegin ? readAttribute() : readToken(checkSeparator);
}

std::string CIXml::readAttribute()
{
    // The name is used up even if the attribute turns out to be missing, so each value needs its
    // own `xmlSetAttrib`.
    const std::string name = *std::exchange(_PendingAttribute, std::nullopt);
    std::string value;
    if (!getPropertyString(value, _CurrentElement, name.c_str()))
        throwSyntaxError("\nAttribute \"" + name + "\" is missing in node \"" + nameOf(_CurrentElement) + "\"");
    return value;
}

// Returns the next piece of text with its separator still attached: "12 34" yields "12 " and then
// "34". Without `checkSeparator` the whole rest is one token.
std::string CIXml::readToken(bool checkSeparator)
{
    if (_Content.empty())
    {
        // An element with no nodes left reads as an empty text, which is how an empty string comes
        // back.
        if (!_CurrentNode)
            return {};
        // Skips comments and child elements. If no text follows, `_Content` stays empty and the
        // test below throws.
        while (_CurrentNode && _CurrentNode->type != XML_TEXT_NODE)
            _CurrentNode = _CurrentNode->next;
        if (_CurrentNode)
            getContentString(_Content, _CurrentNode);
    }
    if (_ContentIndex >= _Content.size())
        throwSyntaxError(" \nMissing keywords in text child node in the node " + nameOf(_CurrentElement));

    const size_t separator = checkSeparator ? _Content.find_first_of(" \n", _ContentIndex) : std::string::npos;
    const size_t end = separator == std::string::npos ? _Content.size() : separator + 1;
    const size_t start = std::exchange(_ContentIndex, end);
    return _Content.substr(start, end - start);
}

bool CIXml::xmlPushBeginInternal(const char *nodeName)
{
    kvassert(isReading());
    if (_BinaryStream)
        return true;
    if (!checkInitialized() ||
        !reportUnless(!_InPushBegin,
                      "You must close your xmlPushBegin - xmlPushEnd before calling a new xmlPushBegin."))
        return false;

    // The search goes forward from the cursor, so children must be requested in document order;
    // those passed over are out of reach until the parent is opened again. With no element open,
    // the root itself must match.
    xmlNodePtr node = _CurrentElement ? _CurrentNode : getRootNamed(nodeName);
    while (node && !isElementNamed(node, nodeName))
        node = node->next;
    if (!node)
    {
        // An element is open here, as `getRootNamed` either returns a match or throws.
        throwSyntaxError(std::string(" \nCan't open the node named ") + nodeName + " in node named " +
                         nameOf(_CurrentElement));
    }

    moveCursor(node, node->children);
    _InPushBegin = true;
    return true;
}

bool CIXml::xmlPushEndInternal()
{
    if (_BinaryStream)
        return true;
    if (!checkInitialized() || !reportUnless(_InPushBegin, "You must call xmlPushBegin before calling xmlPushEnd."))
        return false;
    _InPushBegin = false;
    return true;
}

bool CIXml::xmlPopInternal()
{
    if (_BinaryStream)
        return true;
    if (!checkInitialized() || !reportUnless(!_InPushBegin, "You must call xmlPop after xmlPushEnd.") ||
        !reportUnless(_CurrentElement != nullptr, XmlMisuse))
        return false;

    xmlNodePtr parent = _CurrentElement->parent;
    // Goes on after the closed element. The parent of the root is the document, not an element, so
    // after closing the root nothing is open and the next begin looks for the root again.
    moveCursor(parent->type == XML_ELEMENT_NODE ? parent : nullptr, _CurrentElement->next);
    return true;
}

bool CIXml::xmlSetAttribInternal(const char *attribName)
{
    if (_BinaryStream)
        return true;
    if (!checkInitialized() ||
        !reportUnless(_InPushBegin, "You must call xmlSetAttrib between xmlPushBegin and xmlPushEnd calls."))
        return false;
    // Kept until the next value is read; a second call before that replaces it.
    _PendingAttribute = attribName;
    return true;
}

bool CIXml::checkInitialized() const
{
    return reportUnless(_Document != nullptr, "Output stream has not been initialized.");
}

xmlNodePtr CIXml::getRootNamed(const char *name) const
{
    xmlNodePtr root = getRootNode();
    if (!root)
        throw EXmlParsingError("Wyx XML Syntax error : no root node found.", _SourceName);
    if (!isElementNamed(root, name))
    {
        throw EXmlParsingError(
            toString("Wyx XML Syntax error : root node has the wrong name : \"%s\" should have \"%s\"",
                     nameOf(root).c_str(), name),
            _SourceName);
    }
    return root;
}

void CIXml::moveCursor(xmlNodePtr element, xmlNodePtr node)
{
    _CurrentElement = element;
    _CurrentNode = node;
    // `readToken` fetches text only when this is empty, so leftovers would be read as part of the
    // new element.
    _Content.clear();
    _ContentIndex = 0;
}

// The line reported is that of the open element, not of the faulty value.
void CIXml::throwSyntaxError(const std::string &detail) const
{
    throw EXmlParsingError("Wyx XML Syntax error in block line " + toString(getNodeLine(_CurrentElement)) + detail,
                           _SourceName);
}

} // namespace KVMISC
