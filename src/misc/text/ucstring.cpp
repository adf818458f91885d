#include "wyx/misc/text/ucstring.h"

#include <bit>

namespace KVMISC
{

namespace
{

constexpr int LongestUtf8Sequence = 6;

bool decodeUtf8(std::string_view bytes, std::u16string &units)
{
    for (size_t next = 0; next < bytes.size();)
    {
        const auto lead = static_cast<uint8>(bytes[next++]);
        const int length = std::countl_one(lead);
        if (length == 1 || length > LongestUtf8Sequence)
            return false;

        uint32 character = lead & (0x7Fu >> length);
        for (int read = 1; read < length; ++read)
        {
            if (next == bytes.size() || (bytes[next] & 0xC0) != 0x80)
                return false;
            character = character << 6 | (bytes[next++] & 0x3F);
        }
        units += static_cast<char16_t>(character);
    }
    return true;
}

} // namespace

ucstring::ucstring(const wchar_t *characters)
{
    for (; *characters; ++characters)
        push_back(static_cast<char16_t>(*characters));
}

ucstring &ucstring::operator+=(std::string_view bytes)
{
    for (const char byte : bytes)
        push_back(static_cast<uint8>(byte));
    return *this;
}

void ucstring::fromString(std::string_view bytes)
{
    clear();
    reserve(bytes.size());
    *this += bytes;
}

std::string ucstring::toString() const
{
    std::string bytes;
    bytes.reserve(size());
    for (const char16_t unit : *this)
        bytes += unit <= 0xFF ? static_cast<char>(unit) : '?';
    return bytes;
}

void ucstring::fromUtf8(std::string_view bytes)
{
    clear();
    reserve(bytes.size());
    if (!decodeUtf8(bytes, *this))
        fromString(bytes);
}

ucstring ucstring::makeFromUtf8(std::string_view bytes)
{
    ucstring text;
    text.fromUtf8(bytes);
    return text;
}

std::string ucstring::toUtf8() const
{
    std::string bytes;
    bytes.reserve(size());
    for (const char16_t unit : *this)
    {
        if (unit < 0x80)
        {
            bytes += static_cast<char>(unit);
            continue;
        }
        if (unit < 0x800)
            bytes += static_cast<char>(0xC0 | unit >> 6);
        else
        {
            bytes += static_cast<char>(0xE0 | unit >> 12);
            bytes += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
        }
        bytes += static_cast<char>(0x80 | (unit & 0x3F));
    }
    return bytes;
}

} // namespace KVMISC
