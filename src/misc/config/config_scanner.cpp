#include "config_scanner.h"

#include "wyx/misc/text/ascii.h"

#include <cstdio>

namespace KVMISC::CONFIG
{

namespace
{

// A symbol stands before those that it starts with.
constexpr CToken Symbols[] = {
    {TToken::BLANK, " "},
    {TToken::BLANK, "\n"},
    {TToken::BLANK, "\t"},
    {TToken::BLANK, "\r"},
    {TToken::COMMA, ","},
    {TToken::SEMICOLON, ";"},
    {TToken::ASSIGN, "="},
    {TToken::PLUS_ASSIGN, "+="},
    {TToken::COMMENT_START, "/*"},
    {TToken::COMMENT_END, "*/"},
    {TToken::PLUS, "+"},
    {TToken::MINUS, "-"},
    {TToken::STAR, "*"},
    {TToken::SLASH, "/"},
    {TToken::LPAREN, "("},
    {TToken::RPAREN, ")"},
    {TToken::LBRACE, "{"},
    {TToken::RBRACE, "}"},
    {TToken::FILELINE, "#fileline"},
};

char charAt(std::string_view text, size_t index)
{
    return index < text.size() ? text[index] : '\0';
}

size_t endOfRun(std::string_view text, size_t index, bool (*belongs)(int))
{
    while (belongs(charAt(text, index)))
        ++index;
    return index;
}

/// `start` itself when no whole exponent stands there.
size_t endOfExponent(std::string_view text, size_t start)
{
    if (toAsciiLower(charAt(text, start)) != 'e')
        return start;
    const char sign = charAt(text, start + 1);
    const size_t digits = start + (sign == '+' || sign == '-' ? 2 : 1);
    return isAsciiDigit(charAt(text, digits)) ? endOfRun(text, digits, isAsciiDigit) : start;
}

CToken numberAtStart(std::string_view text)
{
    if (text.starts_with("0x") && isHexDigit(charAt(text, 2)))
        return {TToken::INTEGER, text.substr(0, endOfRun(text, 2, isHexDigit))};

    // Only a decimal point makes a real, so "1e3" is a number and a name.
    const size_t point = endOfRun(text, 0, isAsciiDigit);
    if (charAt(text, point) != '.')
        return {TToken::INTEGER, text.substr(0, point)};
    return {TToken::REAL, text.substr(0, endOfExponent(text, endOfRun(text, point + 1, isAsciiDigit)))};
}

CToken tokenAtStart(std::string_view text)
{
    const char first = text.front();
    if (isKeywordFirstChar(first))
        return {TToken::NAME, text.substr(0, endOfRun(text, 1, isKeywordChar))};
    if (isAsciiDigit(first) || (first == '.' && isAsciiDigit(charAt(text, 1))))
        return numberAtStart(text);
    if (first == '"')
    {
        const size_t close = text.find_first_of("\"\n", 1);
        if (charAt(text, close) == '"')
            return {TToken::STRING, text.substr(0, close + 1)};
    }
    if (text.starts_with("//"))
        return {TToken::BLANK, text.substr(0, text.find('\n'))};
    for (const CToken &symbol : Symbols)
        if (text.starts_with(symbol.Text))
            return symbol;
    return {TToken::STRAY, text.substr(0, 1)};
}

} // namespace

// A block comment is scanned like any other text, so a string or a "//" in it hides a "*/".
CToken CScanner::next()
{
    while (!_Rest.empty())
    {
        const CToken token = tokenAtStart(_Rest);
        _Rest.remove_prefix(token.Text.size());
        if (token.Kind == TToken::BLANK)
            _Line += token.Text == "\n" ? 1 : 0;
        else if (token.Kind == TToken::COMMENT_START || token.Kind == TToken::COMMENT_END)
            _InComment = token.Kind == TToken::COMMENT_START;
        else if (token.Kind == TToken::STRAY)
            std::fputc(token.Text.front(), stdout);
        else if (!_InComment)
            return token;
    }
    return {};
}

} // namespace KVMISC::CONFIG
