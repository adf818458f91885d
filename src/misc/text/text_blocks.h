#pragma once

#include <string_view>

// What the parts of CSString share. It works on views, so that a walk through a text never copies the remainder.
namespace KVMISC
{

/// How quoted strings and bracket groups are recognised.
struct CBlockRules
{
    bool AngleBrackets;
    bool BackslashEscapes;
    bool DoubledQuotes;

    static bool isQuote(char character) { return character == '"' || character == '\''; }
    bool isOpening(char character) const;
    bool isClosing(char character) const;

    /// As CSString::findBlockEnd.
    size_t findEnd(std::string_view text, size_t start) const;

private:
    size_t findQuoteEnd(std::string_view text, size_t start) const;
    size_t findGroupEnd(std::string_view text, size_t start) const;
};

std::string_view withoutLeadingSpace(std::string_view text);
std::string_view withoutTrailingSpace(std::string_view text);

/// The text from `start` on; empty when that is past the end.
inline std::string_view textFrom(std::string_view text, size_t start)
{
    return start < text.size() ? text.substr(start) : std::string_view();
}

} // namespace KVMISC
