#pragma once

#include "wyx/misc/stream/stream_exceptions.h"
#include "wyx/misc/stream/stream_traits.h"
#include "wyx/misc/stream/streamable.h"
#include "wyx/misc/text/ucstring.h"
#include "wyx/misc/types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace KVMISC
{

class CMemStream;
class CPointerTable;

/// The number whose stored bytes are the four letters: `serialMagicCheck(fourLetters("ANIM"))`.
constexpr uint32 fourLetters(const char (&letters)[5])
{
    return uint32(uint8(letters[0])) | uint32(uint8(letters[1])) << 8 | uint32(uint8(letters[2])) << 16 |
           uint32(uint8(letters[3])) << 24;
}

/// A source or a destination of records. A class has one `serial` that names its fields in order; the stream's
/// direction decides whether they are loaded or stored. Binary streams store numbers little-endian at full width,
/// without padding or tags. Errors are thrown as EStream and leave the value being read partly changed.
///
/// A new kind of binary stream needs serialBuffer only; seek, getPosition, getName and getStreamSize are optional.
class IStream
{
public:
    enum TSeekOrigin : sint32
    {
        Begin,
        Current,
        End
    };

    /// The longest string that can be written, in characters.
    static constexpr uint32 MaxStringLength = 1000000;

    /// How deep objects may lie inside one another through pointers.
    static constexpr uint32 MaxNestingDepth = 500;

    explicit IStream(bool reading);

    /// Copies take the direction only, and start with an empty pointer table.
    IStream(const IStream &other);
    IStream &operator=(const IStream &other);
    virtual ~IStream();

    bool isReading() const { return _Reading; }
    bool isXmlMode() const { return _XmlMode; }
    void setReading(bool reading) { _Reading = reading; }
    void setXmlMode(bool on) { _XmlMode = on; }

    // Values

    /// Reads or writes each value in turn. A value is any of: a fixed-width number (never a size_t or a long), a bool,
    /// a string, a ucstring, an enumeration (a sint32), an object with its own `serial`, a pair, a built-in array or
    /// std::array (no count is stored), a container (see serialContainer), a pointer (polymorphic when its class is
    /// an IStreamable, else plain).
    template <class... T>
    void serial(T &...values)
    {
        (serialValue(values), ...);
    }

    /// `serial` of constants and temporaries, on a writing stream.
    template <class... T>
    void write(const T &...values)
    {
        requireDirection(false);
        serial(const_cast<T &>(values)...);
    }

    /// `serial` into a new value, on a reading stream.
    template <class T>
    T read()
    {
        requireDirection(true);
        T value{};
        serial(value);
        return value;
    }

    /// A sint32, taken as it comes.
    template <class Enum>
    void serialEnumValue(Enum &value);

    /// A sint32; one read outside 0 to `last` inclusive throws EInvalidDataStream.
    template <class Enum>
    void serialCheckedEnum(Enum &value, Enum last);

    /// `count` values with no count in front. Numbers move in one block where the stream allows it.
    template <class T>
    void serialArray(T *values, size_t count);

    /// A sint32 count, then the elements; reading replaces the content. Takes vectors, lists, deques, sets and maps of
    /// anything `serial` takes. Vectors of bytes are one block; vectors of bool are packed eight to a byte.
    template <class Container>
    void serialContainer(Container &container);

    /// Raw bytes.
    virtual void serialBuffer(uint8 *buffer, uint32 length) = 0;

    /// One byte, unless the stream has a smaller unit.
    virtual void serialBit(bool &bit);

    /// A uint32 length, then the bytes. Reading a length above `length` throws EInvalidDataStream.
    void serialSizedBuffer(uint8 *buffer, uint32 length);

    /// A uint32 length, then the data of `embedded`, which a read leaves as `CMemStream::bufferToFill` does.
    virtual void serialMemStream(CMemStream &embedded);

    // Versions and magic values

    /// Returns the version of the data. By default older data is accepted and newer data throws ENewerStream.
    uint32 serialClassVersion(uint32 currentVersion);

    /// Process-wide.
    static void setVersionException(bool refuseOlder, bool refuseNewer);
    static void getVersionException(bool &refuseOlder, bool &refuseNewer);

    /// Reading another value throws EInvalidDataStream. A text is stored with its length: for a bare four-letter tag,
    /// see fourLetters.
    void serialMagicCheck(uint32 value);
    void serialMagicCheck(sint32 value);
    void serialMagicCheck(std::string_view value);

    // Pointers
    //
    // A pointer is a T *, a std::unique_ptr<T> or a CCountedPtr<T>. An object is stored where it is first met, and
    // comes back as one object however many pointers lead to it. The pointer is set before the object's content is
    // read, so the caller holds the object even if that fails; a raw pointer's former object is not deleted.
    //
    // Prefer the owning pointers: with them, data that would give a unique object two owners, or close a cycle of
    // counted pointers, throws EInvalidDataStream, as does an object of the wrong class with any pointer. Counted
    // objects that were read stay alive until resetPtrTable.

    /// Stores the class name too. An unknown name throws EUnregisteredClass.
    template <StreamPointer Pointer>
    void serialPolymorphicPtr(Pointer &pointer)
    {
        CPointerField<Pointer, true> field(pointer);
        serialPointerField(field, true);
    }

    /// The object is of exactly the pointer's class.
    template <StreamPointer Pointer>
    void serialPlainPtr(Pointer &pointer)
    {
        CPointerField<Pointer, false> field(pointer);
        serialPointerField(field, false);
    }

    /// Forgets the objects met so far; identifiers start again at 1.
    void resetPtrTable();

    // Checking what was read

    /// A sint32 count of elements that the caller serialises itself. Returns `count` when writing; when reading, the
    /// stored count, passed through checkCount and so safe to allocate.
    uint32 serialCount(size_t count, size_t minBytesPerElement = 1);

    /// Throws EStreamOverflow for a count that is negative or that the stream is too small to hold.
    void checkCount(sint64 count, size_t minBytesPerElement = 1) const;

    /// Throws EStreamOverflow when the stream knows its total size and it is below `numBytes`.
    void checkStreamSize(uint64 numBytes) const;

    /// Memory that a record sets aside before, or without, bytes of the data behind it: spare room, vertices that
    /// arrive later, simulation grids. All the claims made since the stream was opened may exceed its size by at most
    /// UnstoredBytesGranted plus UnstoredExpansion times its size (for an XML input stream, the length of its text);
    /// beyond, throws EStreamOverflow. A stream of unknown size grants everything. Writing claims nothing.
    void claimUnstoredBytes(uint64 numBytes);
    static constexpr uint64 UnstoredBytesGranted = 16 << 20;
    static constexpr uint64 UnstoredExpansion = 16;

    /// Throws EInvalidDataStream: "In Stream: NAME: Invalid data format: REASON".
    [[noreturn]] void throwInvalidData(std::string_view reason) const;

    /// throwInvalidData unless `valid`.
    void checkData(bool valid, const char *reason) const
    {
        if (!valid) [[unlikely]]
            throwInvalidData(reason);
    }

    // Position and identity

    /// False when the target is out of range. Throws ESeekNotSupported unless overridden, as does getPosition.
    virtual bool seek(sint64 offset, TSeekOrigin origin);
    virtual sint64 getPosition() const;

    /// For error messages: the file name, or empty.
    virtual std::string getName() const;

    /// The total size of the data being read, or 0 when unknown.
    virtual uint64 getStreamSize() const;

    // XML nodes. On a binary stream these do nothing and succeed.

    /// Opens a node. Until xmlPushEnd, each xmlSetAttrib directs the next value into an attribute.
    bool xmlPushBegin(const char *name) { return !_XmlMode || xmlPushBeginInternal(name); }
    bool xmlSetAttrib(const char *name) { return !_XmlMode || xmlSetAttribInternal(name); }
    bool xmlPushEnd() { return !_XmlMode || xmlPushEndInternal(); }

    /// Opens a node without attributes.
    bool xmlPush(const char *name) { return !_XmlMode || (xmlPushBeginInternal(name) && xmlPushEndInternal()); }
    bool xmlPop() { return !_XmlMode || xmlPopInternal(); }
    bool xmlBreakLine() { return !_XmlMode || xmlBreakLineInternal(); }
    bool xmlComment(const char *text) { return !_XmlMode || xmlCommentInternal(text); }

    /// `serial` of the values inside one node.
    template <class... T>
    void xmlSerialInNode(const char *name, T &...values)
    {
        xmlPush(name);
        serial(values...);
        xmlPop();
    }

protected:
    void swap(IStream &other);

    /// Throws EStream when the stream goes the other way.
    void requireDirection(bool reading) const;

    /// Throws EInvalidDataStream built from `format` when `length` exceeds MaxStringLength.
    static void checkStringLength(size_t length, const char *format);

    /// The uint32 length in front of a string, checked in either direction.
    uint32 serialStringLength(size_t length, const char *tooLongFormat);

    /// serialBuffer of any length; no call at all for an empty block.
    void serialBlock(void *bytes, size_t length);

    /// The bytes of an embedded stream, after its length.
    void serialEmbeddedData(CMemStream &embedded, uint32 length);
    /// The same, where the embedded stream is this one.
    void serialOwnData(CMemStream &self, uint32 length);

    virtual void serialScalar(CScalarRef value);
    virtual void serialString(std::string &text);
    virtual void serialUcString(ucstring &text);
    virtual void serialCont(std::vector<bool> &bits);

    /// Whether serialScalar amounts to serialBuffer of the value's bytes.
    virtual bool storesRawScalars() const;

    /// A bound on the number of values in the data being read, or 0 when unknown.
    virtual uint64 getValueCountLimit() const;

    virtual bool xmlPushBeginInternal(const char *nodeName);
    virtual bool xmlPushEndInternal();
    virtual bool xmlPopInternal();
    virtual bool xmlSetAttribInternal(const char *attribName);
    virtual bool xmlBreakLineInternal();
    virtual bool xmlCommentInternal(const char *comment);

private:
    // Forwards to the protected operations of the stream it wraps.
    friend class CIXml;

    template <class T>
    void serialValue(T &value);
    template <class Vector>
    void serialVector(Vector &vector);
    template <class Vector>
    void serialPointerVector(Vector &vector);
    template <class Sequence>
    void serialSequence(Sequence &sequence);
    template <class Map>
    void serialMap(Map &map);
    template <class T>
    void serialMagicValue(T expected);

    /// Opens a container's node and serialises its count.
    uint32 beginContainer(const char *nodeName, size_t count);

    /// How many of `count` announced elements may be allocated before any has been read.
    size_t getTrustedCount(size_t count, size_t elementSize) const;

    void serialPointerField(IPointerField &field, bool polymorphic);
    bool readPointerHeader(IPointerField &field, bool polymorphic, uint64 &id);
    bool writePointerHeader(const IPointerField &field, bool polymorphic);

    static bool _RefuseOlderVersions;
    static bool _RefuseNewerVersions;

    bool _Reading;
    bool _XmlMode = false;
    uint32 _NextPtrId = 1;
    uint32 _NestingDepth = 0;
    uint64 _UnstoredBytesClaimed = 0;
    /// Null until the first pointer.
    std::unique_ptr<CPointerTable> _PtrTable;
};

} // namespace KVMISC

#include "wyx/misc/stream/stream_templates.h"
