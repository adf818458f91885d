// The string mode of CMemStream.

#include "scalar_text.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/text/string_utils.h"

#include <bit>
#include <cstdlib>
#include <utility>

namespace KVMISC
{
namespace
{

// Ends each item. Characters and strings may hold spaces themselves, because they are read by
// length and not up to a separator.
constexpr char Separator = ' ';
constexpr size_t MaxRealLength = 128;
// A uint32 in hexadecimal has at most 8 digits, so it fits.
constexpr size_t MaxHexLength = 10;

size_t maxItemLength(CScalarRef value)
{
    // For 1, 2, 4 and 8 bytes.
    constexpr size_t Unsigned[] = {3, 5, 10, 20};
    // The longest values with their sign: -128 takes 4 characters where 255 takes 3, and at 8
    // bytes both kinds reach 20.
    constexpr size_t Signed[] = {4, 6, 11, 20};

    if (value.Kind == CScalarRef::TKind::Real)
        return MaxRealLength;
    // The size must be 1, 2, 4 or 8, whose trailing zero bits count 0 to 3: size 4 picks index 2,
    // so 10 or 11 characters.
    return (value.Kind == CScalarRef::TKind::Signed ? Signed : Unsigned)[std::countr_zero(value.Size)];
}

} // namespace

void CMemStream::serialTextScalar(CScalarRef value)
{
    if (value.Kind == CScalarRef::TKind::Character)
    {
        // Stored as a raw byte, since a space character read as an item would look like an empty
        // one.
        serialBuffer(value.Bytes, 1);
        serialSeparator();
    }
    else if (isReading())
        parseScalar(serialSeparatedBufferIn(maxItemLength(value)), value);
    else
    {
        std::string item = formatScalar(value);
        // Holds the writer to the limit the reader scans by; a longer item would make the reader
        // stop short of the separator and throw.
        checkData(item.size() <= maxItemLength(value), "a number is too long to be read back");
        serialSeparatedBufferOut(std::move(item));
    }
}

void CMemStream::serialHex(uint32 &value)
{
    if (!_StringMode)
        serialBuffer(reinterpret_cast<uint8 *>(&value), sizeof(value));
    else if (isReading())
        value = uint32(std::strtoull(serialSeparatedBufferIn(MaxHexLength).c_str(), nullptr, 16));
    else
        serialSeparatedBufferOut(KVMISC::toString("%x", value));
}

// The content follows its length as raw bytes, two for each unit of a ucstring, so it may contain
// separators. When reading, the text is resized first to give the block room.
template <class String>
void CMemStream::serialTextString(String &text, const char *tooLongFormat)
{
    const uint32 length = serialStringLength(text.size(), tooLongFormat);
    if (isReading())
        text.resize(length);
    serialBlock(text.data(), length * sizeof(typename String::value_type));
    serialSeparator();
}

void CMemStream::serialString(std::string &text)
{
    if (_StringMode)
        serialTextString(text, "CMemStream/str: Trying to write a string of %u bytes");
    else
        IStream::serialString(text);
}

void CMemStream::serialUcString(ucstring &text)
{
    if (_StringMode)
        serialTextString(text, "CMemStream/str: Trying to write an ucstring of %u bytes");
    else
        IStream::serialUcString(text);
}

void CMemStream::serialSeparator()
{
    uint8 separator = Separator;
    serialBuffer(&separator, 1);
}

void CMemStream::serialSeparatedBufferOut(std::string item)
{
    kvassert(_StringMode && (!isReading()));
    // Added to the item so that both leave in one block.
    item += Separator;
    serialBlock(item.data(), item.size());
}

std::string CMemStream::serialSeparatedBufferIn(size_t maxLength)
{
    kvassert(_StringMode && isReading());
    const std::span<const uint8> data = getBuffer();

    // The scan stops at the end of the data, which may be raw bytes, such as those of a byte vector, after the item.
    std::string item;
    // With a limit of 3, "255 " gives 255 and leaves the position after the space, while "2555 "
    // stops at the last 5, finds no separator there and throws.
    while (_Pos < data.size() && data[_Pos] != Separator && item.size() < maxLength)
        item += char(data[_Pos++]);
    if (_Pos >= data.size() || data[_Pos] != Separator)
        throw EStreamOverflow();
    ++_Pos;
    return item;
}

} // namespace KVMISC
