#pragma once

#include "wyx/misc/types.h"

#include <concepts>
#include <string>
#include <string_view>
#include <utility>

namespace KVMISC
{

/// A string of 16-bit characters. Bytes are widened as Latin-1 wherever UTF-8 is not asked for by name.
class ucstring : public std::u16string
{
public:
    using std::u16string::basic_string;
    using std::u16string::operator+=;

    ucstring() = default;
    ucstring(std::u16string units) : std::u16string(std::move(units)) {}
    ucstring(const std::string &bytes) { fromString(bytes); }
    ucstring(const char *bytes) { assignChars(bytes); }
    ucstring(const wchar_t *characters);

    ucstring &operator+=(std::string_view bytes);
    ucstring &operator+=(std::same_as<char> auto byte) { return *this += std::string_view(&byte, 1); }

    void fromString(std::string_view bytes);
    void assignChars(const char *bytes) { fromString(bytes); }

    /// One byte for each unit; '?' for the units above 255.
    std::string toString() const;

    /// A character beyond 16 bits becomes a surrogate pair; a value beyond the last character keeps its low 16 bits.
    /// One bad byte anywhere makes the whole text read as Latin-1.
    void fromUtf8(std::string_view bytes);
    static ucstring makeFromUtf8(std::string_view bytes);
    /// A surrogate pair gives the four bytes of its character; every other unit, a lone surrogate too, its own one to
    /// three bytes.
    std::string toUtf8() const;
};

template <class Left, class Right>
    requires(std::same_as<Left, ucstring> || std::same_as<Right, ucstring>) &&
            requires(ucstring text, const Left &left, const Right &right) {
                text += left;
                text += right;
            }
ucstring operator+(Left left, Right right)
{
    ucstring sum;
    if constexpr (std::same_as<Left, ucstring>)
        sum = std::move(left);
    else
        sum += left;
    sum += right;
    return sum;
}

} // namespace KVMISC
