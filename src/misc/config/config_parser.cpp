#include "config_parser.h"

#include "config_scanner.h"
#include "config_statements.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace KVMISC::CONFIG
{

namespace
{

constexpr int MaxNesting = 1000;
/// What all the copies and concatenations of one chain may build together, in bytes.
constexpr size_t MaxBuiltText = size_t{1} << 26;
constexpr size_t LongestQuotedToken = 40;

/// A literal is a pattern of 32 bits: 0xFFFFFFFF is -1.
sint32 integerValue(std::string_view digits)
{
    const bool isHexadecimal = digits.starts_with("0x");
    digits.remove_prefix(isHexadecimal ? 2 : 0);
    uint32 bits = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), bits, isHexadecimal ? 16 : 10).ec != std::errc())
        throw CSyntaxError{"the number does not fit in 32 bits"};
    return static_cast<sint32>(bits);
}

std::string stringValue(std::string_view quoted)
{
    return std::string(quoted.substr(1, quoted.size() - 2));
}

class CParser
{
public:
    CParser(std::string_view text, const CParseTarget &target, bool isFirstFile)
        : _Scanner(text), _Statements(target.Variables, target.FirstFileValues, target.ClearCount),
          _IsFirstFile(isFirstFile), _BuiltText(target.BuiltText)
    {
    }

    std::optional<CParseFailure> run()
    {
        try
        {
            // A statement stops on its last token, so that it takes effect before the next one is scanned.
            for (advance(); _Token.Kind != TToken::END; advance())
            {
                if (accept(TToken::FILELINE))
                    parseMarker();
                else
                    parseAssignment();
            }
            return std::nullopt;
        }
        catch (const CSyntaxError &error)
        {
            return CParseFailure{_FileName, static_cast<sint32>(_Scanner.line()), error.Reason};
        }
    }

private:
    void advance() { _Token = _Scanner.next(); }

    bool accept(TToken kind)
    {
        if (_Token.Kind != kind)
            return false;
        advance();
        return true;
    }

    [[noreturn]] void failExpecting(const char *wanted) const
    {
        const std::string found = _Token.Kind == TToken::END
                                      ? "the end of the file"
                                      : '\'' + std::string(_Token.Text.substr(0, LongestQuotedToken)) + '\'';
        throw CSyntaxError{toString("expected %s but found %s", wanted, found.c_str())};
    }

    std::string_view require(TToken kind, const char *wanted) const
    {
        if (_Token.Kind != kind)
            failExpecting(wanted);
        return _Token.Text;
    }

    std::string_view take(TToken kind, const char *wanted)
    {
        const std::string_view text = require(kind, wanted);
        advance();
        return text;
    }

    void parseMarker()
    {
        const std::string_view name = take(TToken::STRING, "a file name");
        const sint64 nextLine = integerValue(require(TToken::INTEGER, "a line number"));
        _FileName = stringValue(name);
        _Scanner.setLine(nextLine - 1);
    }

    void parseAssignment()
    {
        CVar record;
        record.Name = take(TToken::NAME, "a variable name");
        record.FromRootFile = !_IsFirstFile;
        const bool appends = accept(TToken::PLUS_ASSIGN);
        if (!appends)
            take(TToken::ASSIGN, "'=' or '+='");

        if (accept(TToken::LBRACE))
            parseList(record);
        else
            addValue(record, parseSum(0));
        require(TToken::SEMICOLON, "';'");

        if (appends)
            _Statements.append(std::move(record));
        else
            _Statements.assign(std::move(record));
    }

    void parseList(CVar &record)
    {
        record.IsArray = true;
        while (_Token.Kind != TToken::RBRACE)
        {
            addValue(record, parseSum(0));
            if (!accept(TToken::COMMA))
                break;
        }
        take(TToken::RBRACE, "',' or '}'");
    }

    ParseValue parseSum(int depth) { return parseChain(TToken::PLUS, TToken::MINUS, &CParser::parseProduct, depth); }
    ParseValue parseProduct(int depth) { return parseChain(TToken::STAR, TToken::SLASH, &CParser::parseFactor, depth); }

    /// Operands joined, from the left, by either of two operators.
    ParseValue parseChain(TToken one, TToken other, ParseValue (CParser::*parseOperand)(int), int depth)
    {
        ParseValue result = (this->*parseOperand)(depth);
        while (_Token.Kind == one || _Token.Kind == other)
        {
            const char operation = _Token.Text.front();
            advance();
            const size_t before = textSize(result);
            applyOperator(result, operation, (this->*parseOperand)(depth));
            chargeText(textSize(result) - std::min(before, textSize(result)));
        }
        return result;
    }

    ParseValue parseFactor(int depth)
    {
        bool isNegative = false;
        for (; _Token.Kind == TToken::PLUS || _Token.Kind == TToken::MINUS; advance())
            isNegative ^= _Token.Kind == TToken::MINUS;

        ParseValue value = accept(TToken::LPAREN) ? parseParenthesised(depth + 1) : tokenValue();
        advance();
        if (isNegative)
            negate(value);
        return value;
    }

    /// Stops on the closing parenthesis.
    ParseValue parseParenthesised(int depth)
    {
        if (depth > MaxNesting)
            throw CSyntaxError{"parentheses are nested too deeply"};
        ParseValue value = parseSum(depth);
        require(TToken::RPAREN, "')'");
        return value;
    }

    ParseValue tokenValue()
    {
        switch (_Token.Kind)
        {
        case TToken::INTEGER:
            return integerValue(_Token.Text);
        case TToken::REAL:
            return toReal(std::string(_Token.Text));
        case TToken::STRING:
            return stringValue(_Token.Text);
        case TToken::NAME:
            return nameValue(std::string(_Token.Text));
        default:
            failExpecting("a value");
        }
    }

    /// The first value of the variable; a name that is none stands for itself.
    ParseValue nameValue(const std::string &name)
    {
        const CVar *variable = _Statements.find(name);
        if (!variable)
            return name;
        if (variable->size() == 0)
            return ParseValue();
        ParseValue value = valueAt(*variable, 0);
        chargeText(textSize(value));
        return value;
    }

    static size_t textSize(const ParseValue &value)
    {
        const auto *text = std::get_if<std::string>(&value);
        return text ? text->size() : 0;
    }

    /// Each use of a name copies its text, so a short file could otherwise build gigabytes of them.
    void chargeText(size_t bytes)
    {
        _BuiltText += bytes;
        if (_BuiltText > MaxBuiltText)
            throw CSyntaxError{"the texts grow too long"};
    }

    CScanner _Scanner;
    CStatementRunner _Statements;
    const bool _IsFirstFile;
    CToken _Token;
    std::string _FileName;
    size_t &_BuiltText;
};

} // namespace

std::optional<CParseFailure> parseConfigText(std::string_view text, const CParseTarget &target, bool isFirstFile)
{
    return CParser(text, target, isFirstFile).run();
}

} // namespace KVMISC::CONFIG
