#pragma once

#include "wyx/misc/stream/mem_stream.h"

#include <string>
#include <vector>

namespace KVMISC
{

class CBitSet;
class CLog;

/// Where a value lies in a bit stream, and how to show it.
struct CSerialItem
{
    enum TKind : uint32
    {
        Bit,
        Unsigned32,
        Unsigned64,
        Float,
        BitField,
        Buffer
    };

    uint32 BitPos = 0;
    uint32 BitSize = 0;
    TKind Kind = Bit;
};

/// A memory stream whose values are not aligned to bytes. Bytes fill from their top bit down and values go most
/// significant bit first. A bool takes one bit; a whole 64-bit value is two halves, the low one first.
class CBitMemStream : public CMemStream
{
public:
    explicit CBitMemStream(bool reading = false, uint32 defaultCapacity = 0);

    void swap(CBitMemStream &other);

    /// One whole value. Unlike IStream's, it takes no list: a second operand is always a bit count.
    template <class T>
    void serial(T &value)
    {
        IStream::serial(value);
    }

    /// The low `bitCount` bits; more than 32 throws EMemStream. Without `resetValue`, a read adds its bits to `value`.
    void serial(uint32 &value, uint32 bitCount, bool resetValue = true);

    /// The low `bitCount` bits, up to 64, the high half first.
    void serial(uint64 &value, uint32 bitCount);

    /// As `serial`, with a line on the debug log while the command verboseAllTraffic is on.
    void _serialAndLog(const char *name, uint8 &value);
    void _serialAndLog(const char *name, uint32 &value, uint32 bitCount);
    void _serialAndLog(const char *name, uint64 &value, uint32 bitCount);
    void _serialBitAndLog(const char *name, bool &bit);

    sint64 getBitPosition() const { return sint64(_Pos) * 8 + 8 - _FreeBits; }

    /// Writes zero bytes to be poked later. Returns the byte position before them.
    sint32 reserve(uint32 byteCount);
    void reserveBits(uint32 bitCount);

    /// Sets bits that were reserved. The position does not move.
    void poke(uint32 value, uint32 bitPos, uint32 bitCount);
    void pokeBits(const CBitSet &bits, uint32 bitPos);

    /// Reads as many bits as `bits` already has.
    void readBits(CBitSet &bits);

    /// Writes the bits of `other` that lie before its position.
    void append(const CBitMemStream &other);

    void displayStream(const char *title, CLog &log) const;

    /// Shows the `bitCount` bits before `bitPos`; -1 stands for the current position.
    void displayTrailingBits(sint64 bitCount, sint64 bitPos, CLog &log) const;

    std::string describeSerialItem(const CSerialItem &item) const;

    /// When writing, a partly used byte counts.
    uint32 length() const override;
    uint8 *bufferToFill(uint32 size) override;
    void clear() override;
    void resetBufPos() override;

    /// Turning to reading starts at the first bit, and keeps a last byte only when bits were written into it. Turning
    /// to writing goes on where the reading ended when that was inside the last byte, and after the last byte
    /// otherwise.
    void invert() override;

    /// Moves the byte position and keeps the bit offset inside the byte, except at the end of a writing stream, where
    /// writing goes on at the start of the byte after the last one that holds bits. Writing only sets bits: patch with
    /// `poke`.
    bool seek(sint64 offset, TSeekOrigin origin) override;

    void serialBuffer(uint8 *buffer, uint32 length) override;
    void serialBit(bool &bit) override;
    void serialMemStream(CMemStream &embedded) override;

protected:
    void serialScalar(CScalarRef value) override;
    void serialString(std::string &text) override;
    void serialUcString(ucstring &text) override;
    void serialCont(std::vector<bool> &bits) override;
    bool storesRawScalars() const override { return false; }

    /// A value may take a single bit.
    uint64 getValueCountLimit() const override { return 8 * getStreamSize(); }

private:
    uint32 readValue(uint32 bitCount);
    void writeValue(uint32 value, uint32 bitCount);
    void serialPoke(uint32 value, uint32 bitCount);

    /// Stores as many of the value's `bitCount` bits as the current byte has room for. Returns how many are left.
    uint32 setBitsInCurrentByte(uint32 value, uint32 bitCount);

    /// Makes the byte at the position exist and be 0: writing only sets bits.
    void openCurrentByte();
    void setBitPosition(sint64 bitPos);
    void checkBytesLeft(uint32 byteCount, const char *format) const;

    template <class... T>
    void logTraffic(const char *format, T... values) const;

    /// The unused bits of the byte at the position: 8 down to 1.
    uint32 _FreeBits = 8;
};

/// Shows the bytes of `stream` that hold the bits `firstBit` to `lastBit`.
void displayBitStream(const CBitMemStream &stream, sint64 firstBit, sint64 lastBit, CLog &log);

} // namespace KVMISC
