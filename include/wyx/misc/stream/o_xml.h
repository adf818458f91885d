#pragma once

#include "wyx/misc/stream/stream.h"
#include "wyx/misc/stream/xml_types.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace KVMISC
{

/// Builds an XML document from records, or lets the caller build it, and saves it indented into another stream.
/// Real numbers are written as toExactString writes them. A text that an XML document cannot hold (findNonXmlByte),
/// or that is longer than the XML reader takes (MaxXmlTextLength, MaxXmlAttributeLength, MaxXmlStartTagLength), throws
/// Exception, and the document is then dropped unsaved.
class COXml : public IStream
{
public:
    COXml();

    /// Flushes, but can only log a failure: call `flush` to learn of one. Leaves the destination alone while an
    /// exception unwinds past it.
    ~COXml() override;

    /// Starts a new document for `destination`, which must last until the flush. One not flushed yet is dropped.
    /// False when `destination` is a reading stream.
    bool init(IStream &destination, const std::string &version = "1.0");

    /// The most elements nested one inside another, the root one counted, that the XML reader takes.
    static constexpr uint32 MaxElementDepth = 257;

    /// Saves the document, if there is one, and forgets it. Throws what the destination throws, and EStream, saving
    /// nothing, for a document nested deeper than MaxElementDepth.
    void flush();

    /// Created on first use, and owned by the stream.
    xmlDocPtr getDocument();

    /// What libxml2 reported while saving, since `init`.
    const std::string &getErrorString() const { return _ErrorText; }

    /// Whether `text` is a single line, short enough for an attribute value (MaxXmlAttributeLength).
    static bool isValidForAttribute(std::string_view text);

    void serialBuffer(uint8 *buffer, uint32 length) override;

protected:
    void serialScalar(CScalarRef value) override;
    void serialString(std::string &text) override;
    void serialUcString(ucstring &text) override;
    bool storesRawScalars() const override { return false; }

    bool xmlPushBeginInternal(const char *nodeName) override;
    bool xmlPushEndInternal() override;
    bool xmlPopInternal() override;
    bool xmlSetAttribInternal(const char *attribName) override;
    bool xmlBreakLineInternal() override;
    bool xmlCommentInternal(const char *comment) override;

private:
    void serialSeparatedBufferOut(const std::string &text);
    void flushContentString();
    void resetCursor();

    /// Warns and answers false when the stream is unbound or the call is not `allowed` now.
    bool checkCall(bool allowed, const char *warning) const;

    IStream *_Destination = nullptr;
    std::string _Version = "1.0";
    std::unique_ptr<_xmlDoc, CXmlDocumentDeleter> _Document;
    std::string _ErrorText;

    /// The element being filled; null outside the root.
    xmlNodePtr _CurrentNode = nullptr;
    /// Text not yet moved into the current element.
    std::string _Content;
    bool _InPushBegin = false;
    std::optional<std::string> _PendingAttribute;
    int _UncaughtAtStart;
};

} // namespace KVMISC
