#pragma once

#include "wyx/misc/types.h"

// Character classes that ignore the locale. They take bytes, signed or not, and 16-bit units alike: nothing outside
// ASCII belongs to any class.
namespace KVMISC
{

constexpr bool isAsciiDigit(int character)
{
    return character >= '0' && character <= '9';
}

constexpr bool isAsciiLetter(int character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

/// The white space that may precede a number: space, and tab to carriage return.
constexpr bool isAsciiSpace(int character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

constexpr bool isKeywordFirstChar(int character)
{
    return isAsciiLetter(character) || character == '_';
}

constexpr bool isKeywordChar(int character)
{
    return isKeywordFirstChar(character) || isAsciiDigit(character);
}

constexpr bool isHexDigit(int character)
{
    return isAsciiDigit(character) || (character >= 'a' && character <= 'f') || (character >= 'A' && character <= 'F');
}

/// 0 for a character that is no hexadecimal digit.
constexpr uint32 hexDigitValue(int character)
{
    if (!isHexDigit(character))
        return 0;
    return static_cast<uint32>(isAsciiDigit(character) ? character - '0' : (character | 0x20) - 'a' + 10);
}

constexpr char toAsciiLower(char character)
{
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character + ('a' - 'A')) : character;
}

constexpr char toAsciiUpper(char character)
{
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - ('a' - 'A')) : character;
}

} // namespace KVMISC
