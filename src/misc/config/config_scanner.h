#pragma once

#include "wyx/misc/types.h"

#include <string_view>

namespace KVMISC::CONFIG
{

enum class TToken
{
    PLUS,
    MINUS,
    STAR,
    SLASH,
    LPAREN,
    RPAREN,
    ASSIGN,
    PLUS_ASSIGN,
    SEMICOLON,
    LBRACE,
    RBRACE,
    COMMA,
    FILELINE,
    NAME,
    STRING,
    INTEGER,
    REAL,
    END,

    // The scanner keeps these to itself.
    BLANK,
    COMMENT_START,
    COMMENT_END,
    STRAY
};

struct CToken
{
    TToken Kind = TToken::END;
    /// As written: a string has its quotes.
    std::string_view Text;
};

/// Cuts a preprocessed configuration text into tokens. A byte that belongs to none is copied to the standard output.
class CScanner
{
public:
    explicit CScanner(std::string_view text) : _Rest(text) {}

    CToken next();

    /// The line of the last token.
    sint64 line() const { return _Line; }
    void setLine(sint64 line) { _Line = line; }

private:
    std::string_view _Rest;
    sint64 _Line = 0;
    bool _InComment = false;
};

} // namespace KVMISC::CONFIG
