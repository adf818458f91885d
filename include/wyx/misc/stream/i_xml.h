#pragma once

#include "wyx/misc/stream/stream.h"
#include "wyx/misc/stream/xml_types.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace KVMISC
{

/// Reads records from an XML document as COXml lays them out, or hands out the document's nodes.
/// A document that is ill-formed, or lacks what is asked of it, throws EXmlParsingError. A token that is not a number
/// reads as 0. External entities are never loaded.
class CIXml : public IStream
{
public:
    /// With `tryBinaryMode`, data that does not begin with "<?xm" is read as a plain binary stream.
    explicit CIXml(bool tryBinaryMode = false);
    ~CIXml() override;

    /// Parses `source` from its position to its end. False when it is not a reading stream.
    /// `source` is needed afterwards only in binary mode.
    bool init(IStream &source);

    /// Frees the document, and with it every node handed out.
    void release();

    /// Null when nothing is parsed.
    xmlNodePtr getRootNode() const;

    /// Names are compared byte for byte; types are libxml2's xmlElementType. Null when there is none.
    static xmlNodePtr getFirstChildNode(xmlNodePtr parent, std::string_view name);
    static xmlNodePtr getNextChildNode(xmlNodePtr previous, std::string_view name);
    static xmlNodePtr getFirstChildNodeByType(xmlNodePtr parent, int type);
    static xmlNodePtr getNextChildNodeByType(xmlNodePtr previous, int type);
    static uint32 countChildren(xmlNodePtr parent, std::string_view name);
    static uint32 countChildrenByType(xmlNodePtr parent, int type);

    static std::string_view getNodeName(xmlNodePtr node);
    static int getNodeLine(xmlNodePtr node);

    /// False, with `result` unchanged, when the attribute is missing.
    static bool getPropertyString(std::string &result, xmlNodePtr node, const char *property);

    /// The text of the node and its descendants. False, with `result` unchanged, when there is none.
    static bool getContentString(std::string &result, xmlNodePtr node);

    /// An attribute that is not an integer gives a warning and the default.
    static int getIntProperty(xmlNodePtr node, const char *property, int defaultValue);
    static double getFloatProperty(xmlNodePtr node, const char *property, float defaultValue);
    static std::string getStringProperty(xmlNodePtr node, const char *property, const std::string &defaultValue);

    void serialBuffer(uint8 *buffer, uint32 length) override;
    void serialBit(bool &bit) override;

    /// The name of the source.
    std::string getName() const override { return _SourceName; }
    uint64 getStreamSize() const override;

protected:
    void serialScalar(CScalarRef value) override;
    void serialString(std::string &text) override;
    void serialUcString(ucstring &text) override;
    bool storesRawScalars() const override { return false; }
    uint64 getValueCountLimit() const override { return _SourceLength; }

    bool xmlPushBeginInternal(const char *nodeName) override;
    bool xmlPushEndInternal() override;
    bool xmlPopInternal() override;
    bool xmlSetAttribInternal(const char *attribName) override;

private:
    void parse(IStream &source, std::string_view head);
    bool checkInitialized() const;
    xmlNodePtr getRootNamed(const char *name) const;
    void moveCursor(xmlNodePtr element, xmlNodePtr node);

    /// The pending attribute, or the next token of the text; the rest of the text without `checkSeparator`.
    std::optional<std::string> serialSeparatedBufferIn(bool checkSeparator);
    std::string readAttribute();
    std::string readToken(bool checkSeparator);
    /// Throws EXmlParsingError unless `token`, just read, holds one character.
    void checkCharacter(const std::string &token);

    [[noreturn]] void throwSyntaxError(const std::string &detail) const;

    bool _TryBinaryMode;
    IStream *_BinaryStream = nullptr;
    std::string _SourceName;
    uint64 _SourceLength = 0;
    std::unique_ptr<_xmlDoc, CXmlDocumentDeleter> _Document;

    /// The innermost open element; null outside the root.
    xmlNodePtr _CurrentElement = nullptr;
    /// Where the search for the next element or text starts.
    xmlNodePtr _CurrentNode = nullptr;
    std::string _Content;
    size_t _ContentIndex = 0;
    bool _InPushBegin = false;
    std::optional<std::string> _PendingAttribute;
};

} // namespace KVMISC
