#pragma once

#include "wyx/misc/stream/stream.h"

#include <memory>
#include <span>
#include <string>

namespace KVMISC
{

class EMemStream : public EStream
{
public:
    explicit EMemStream(const std::string &text) : EStream(text) {}
};

/// A stream over bytes in memory. Copies share the bytes until one of them writes.
/// In string mode each number is stored as text followed by a space.
class CMemStream : public IStream
{
public:
    /// A reading stream is empty until `fill` or `bufferToFill` gives it data.
    explicit CMemStream(bool reading = false, bool stringMode = false, uint32 defaultCapacity = 0);

    /// A binary stream that reads a copy of `bytes`.
    explicit CMemStream(std::span<const uint8> bytes);

    CMemStream(const CMemStream &other) = default;
    CMemStream &operator=(const CMemStream &other) = default;

    void swap(CMemStream &other);

    /// The size of the data: all of it when reading, up to the position when writing.
    virtual uint32 length() const;
    uint32 writtenLength() const { return _Pos; }

    /// Null when there is no array. Valid until the stream next changes, as is `bytes`.
    const uint8 *buffer() const { return getBuffer().data(); }
    std::span<const uint8> bytes() const { return getBuffer().first(length()); }

    /// The whole array, which for a writing stream includes room not written yet.
    std::span<const uint8> getBuffer() const;

    /// Replaces the data. A reading stream is then at its start, a writing stream at its end.
    void fill(const uint8 *source, uint32 size);

    /// Makes the data `size` bytes long, which a reading stream then reads from the start and a writing one holds as
    /// written, as with `fill`. The caller fills the result, which is null for a size of 0.
    virtual uint8 *bufferToFill(uint32 size);

    /// Keeps the first bytes, and the position unless it would lie past the end.
    void resize(uint32 size);

    virtual void clear();
    virtual void resetBufPos();

    /// Turns to reading what was written, from the start, or to appending to what was read.
    virtual void invert();

    /// Hexadecimal text in string mode, else four raw bytes.
    void serialHex(uint32 &value);

    /// The data for display, as hexadecimal bytes or as characters.
    std::string toString(bool hexFormat = false) const;

    void serialBuffer(uint8 *buffer, uint32 length) override;

    /// A writing stream can go back to patch its data, and return as far as it had come.
    bool seek(sint64 offset, TSeekOrigin origin) override;
    sint64 getPosition() const override { return _Pos; }
    uint64 getStreamSize() const override;

protected:
    void serialScalar(CScalarRef value) override;
    void serialString(std::string &text) override;
    void serialUcString(ucstring &text) override;
    bool storesRawScalars() const override { return !_StringMode; }

    /// The array, writable and no longer shared.
    uint8 *detachBuffer();
    void resizeBuffer(uint64 size);

    uint32 _Pos = 0;
    /// The furthest a writing stream had come before a seek.
    uint32 _FurthestPos = 0;

private:
    struct CHolder;

    void initBuffer();
    bool canRead(uint32 length) const;
    void transfer(uint8 *bytes, uint32 length);

    void serialTextScalar(CScalarRef value);
    void serialSeparator();
    template <class String>
    void serialTextString(String &text, const char *tooLongFormat);
    void serialSeparatedBufferOut(std::string item);
    std::string serialSeparatedBufferIn(size_t maxLength);

    std::shared_ptr<CHolder> _Buffer;
    bool _StringMode;
    uint32 _DefaultCapacity;
};

} // namespace KVMISC
