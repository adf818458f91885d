// CIXml: parsing a document, and the helpers that walk its nodes.

#include "xml_support.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/text/sstring.h"
#include "wyx/misc/text/string_utils.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <utility>

namespace KVMISC
{
namespace
{

// Freeing a libxml2 parser context does not free its document, so the tree goes first. After a
// successful parse `myDoc` is null and just the context is left to free.
struct CParserDeleter
{
    void operator()(xmlParserCtxtPtr parser) const
    {
        xmlLibrary().FreeDoc(parser->myDoc);
        xmlLibrary().FreeParserCtxt(parser);
    }
};

/// Moves a text that libxml2 allocated into `result`. False for null.
bool takeText(std::string &result, xmlChar *text)
{
    // Memory from libxml2 has to go back through the library's own free function.
    const std::unique_ptr<xmlChar, xmlFreeFunc> owned(text, *xmlLibrary().Free);
    // For null, `result` keeps its old content, which `getStringProperty` uses for its default.
    if (owned)
        result = reinterpret_cast<const char *>(text);
    return owned != nullptr;
}

// Starts with `node` itself and compares names alone, whatever the node type.
xmlNodePtr findNamed(xmlNodePtr node, std::string_view name)
{
    while (node && CIXml::getNodeName(node) != name)
        node = node->next;
    return node;
}

xmlNodePtr findOfType(xmlNodePtr node, int type)
{
    while (node && int(node->type) != type)
        node = node->next;
    return node;
}

} // namespace

// Prepares for reading from the current position of `source`, dropping an earlier document first.
// XML is parsed completely here. In binary mode only the pointer is kept, so `source` must outlive
// the reading. False means that `source` is an output stream; parse errors are thrown.
bool CIXml::init(IStream &source)
{
    release();
    if (!source.isReading())
    {
        kvwarning("XML: The stream is not an input stream.");
        return false;
    }
    setXmlMode(true);
    _SourceName = source.getName();

    const sint64 start = source.getPosition();
    const bool seekGood = source.seek(0, End);
    kvassert(seekGood);
    // The distance from the starting position to the end, so data before the XML is not counted.
    _SourceLength = uint64(source.getPosition() - start);
    source.seek(start, Begin);

    std::string head(4, '\0');
    source.serialBlock(head.data(), head.size());
    // The first four characters decide, in either letter case. Without binary mode the source is
    // parsed as XML whatever it starts with.
    if (_TryBinaryMode && toLower(head) != "<?xm")
    {
        // Gives the four bytes back, since they belong to the binary data.
        source.seek(start, Begin);
        _BinaryStream = &source;
    }
    else
        parse(source, head);
    return true;
}

// `head` holds bytes already taken from `source`; they are handed to the parser first and the rest
// follows in chunks.
void CIXml::parse(IStream &source, std::string_view head)
{
    std::string errorText;
    const CXmlErrorCollector collector(errorText);
    const std::unique_ptr<xmlParserCtxt, CParserDeleter> parser(
        xmlLibrary().CreatePushParserCtxt(nullptr, nullptr, head.data(), int(head.size()), nullptr));
    if (!parser)
        throw std::bad_alloc();
    // Entities are replaced as the document is parsed, where libxml2 bounds what they expand to, so that a text or
    // an attribute reads whole and as one piece.
    xmlLibrary().CtxtUseOptions(parser.get(), XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_BIG_LINES);

    std::array<char, 1024> chunk{};
    // The limit keeps the unsigned subtraction from wrapping when the length is smaller than
    // `head`.
    uint64 remaining = _SourceLength - std::min<uint64>(_SourceLength, head.size());
    for (bool last = false; !last;)
    {
        // The final call must carry the end flag. When the rest is a multiple of 1024 it is an
        // empty chunk: 2048 bytes go as 1024, 1024 and 0.
        last = remaining < chunk.size();
        const size_t length = last ? remaining : chunk.size();
        source.serialBlock(chunk.data(), length);
        remaining -= length;
        if (xmlLibrary().ParseChunk(parser.get(), chunk.data(), int(length), last) != 0)
            throw EXmlParsingError(errorText, _SourceName);
    }
    // Takes the tree away from the parser, whose deleter would otherwise free it on return.
    _Document.reset(std::exchange(parser->myDoc, nullptr));
}

void CIXml::release()
{
    // The cursor points into the document, so it is cleared before the tree is freed.
    moveCursor(nullptr, nullptr);
    _Document.reset();
    // Just forgotten, not deleted: the source belongs to the caller.
    _BinaryStream = nullptr;
    _SourceName.clear();
    _SourceLength = 0;
    _InPushBegin = false;
    _PendingAttribute.reset();
    resetPtrTable();
}

xmlNodePtr CIXml::getRootNode() const
{
    return _Document ? xmlLibrary().DocGetRootElement(_Document.get()) : nullptr;
}

// `parent` must not be null; the result is null when nothing matches. Together with
// `getNextChildNode` it walks all children of one name, as `countChildren` does.
xmlNodePtr CIXml::getFirstChildNode(xmlNodePtr parent, std::string_view name)
{
    return findNamed(parent->children, name);
}

xmlNodePtr CIXml::getNextChildNode(xmlNodePtr previous, std::string_view name)
{
    return findNamed(previous->next, name);
}

xmlNodePtr CIXml::getFirstChildNodeByType(xmlNodePtr parent, int type)
{
    return findOfType(parent->children, type);
}

xmlNodePtr CIXml::getNextChildNodeByType(xmlNodePtr previous, int type)
{
    return findOfType(previous->next, type);
}

uint32 CIXml::countChildren(xmlNodePtr parent, std::string_view name)
{
    uint32 count = 0;
    for (xmlNodePtr child = getFirstChildNode(parent, name); child; child = getNextChildNode(child, name))
        ++count;
    return count;
}

uint32 CIXml::countChildrenByType(xmlNodePtr parent, int type)
{
    uint32 count = 0;
    for (xmlNodePtr child = getFirstChildNodeByType(parent, type); child; child = getNextChildNodeByType(child, type))
        ++count;
    return count;
}

// The view points into the tree and is valid as long as the node is. A node without a name gives
// an empty one.
std::string_view CIXml::getNodeName(xmlNodePtr node)
{
    return node->name ? reinterpret_cast<const char *>(node->name) : "";
}

int CIXml::getNodeLine(xmlNodePtr node)
{
    // Line numbers above 65535 depend on the big-lines option set in `parse`.
    return int(xmlLibrary().GetLineNo(node));
}

bool CIXml::getPropertyString(std::string &result, xmlNodePtr node, const char *property)
{
    return takeText(result, xmlLibrary().GetProp(node, toXmlText(property)));
}

bool CIXml::getContentString(std::string &result, xmlNodePtr node)
{
    return takeText(result, xmlLibrary().NodeGetContent(node));
}

// Surrounding blanks are ignored. A result of 0 is accepted only for the text "0", because it may
// also mean that the conversion failed; "00" therefore gives a warning and the default.
int CIXml::getIntProperty(xmlNodePtr node, const char *property, int defaultValue)
{
    CSString text;
    if (!getPropertyString(text, node, property))
        return defaultValue;

    text = text.strip();
    const int value = text.asSignedInt();
    if (value != 0 || text == "0")
        return value;
    kvwarning("bad integer value: %s", text.c_str());
    return defaultValue;
}

// Unlike the integer version this has no test for bad text; the default is used just for a missing
// attribute.
double CIXml::getFloatProperty(xmlNodePtr node, const char *property, float defaultValue)
{
    CSString text;
    return getPropertyString(text, node, property) ? text.strip().asDouble() : defaultValue;
}

std::string CIXml::getStringProperty(xmlNodePtr node, const char *property, const std::string &defaultValue)
{
    // Set beforehand, as a missing attribute leaves it alone. An attribute that is present but
    // empty gives an empty text, not the default.
    std::string text = defaultValue;
    getPropertyString(text, node, property);
    return text;
}

} // namespace KVMISC
