/*
 * Splits formula text into tokens, one for each call of nextToken, with a cursor that only moves
 * forward. nextToken skips blanks, settles brackets and commas itself and otherwise picks a reader
 * by the next character. Each reader starts at the cursor and leaves it behind what it has taken,
 * so position tells how far the scan came, even after a CFailure. Names are handed out as views
 * into the text, which must outlive them.
 */
#include "eval_scanner.h"

#include "wyx/misc/text/ascii.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace KVMISC::FORMULA
{

namespace
{

bool isOperatorChar(char character)
{
    return std::string_view("%*+/~!&-<=>^|").find(character) != std::string_view::npos;
}

bool isNameChar(char character)
{
    // The cast keeps bytes from 128 up positive where char is signed, so they can be part of a
    // name.
    return static_cast<uint8>(character) > ' ' && !isOperatorChar(character) &&
           std::string_view(".(),").find(character) == std::string_view::npos;
}

} // namespace

CToken CScanner::nextToken()
{
    while (peek() != '\0' && static_cast<uint8>(peek()) <= ' ')
        ++_Position;

    // peek also gives '\0' for a null character inside the text, which therefore ends the scan.
    // The cursor stays put, so further calls return TokEnd again.
    if (peek() == '\0')
        return {TokEnd};
    if (accept('('))
        return {TokOpen};
    if (accept(')'))
        return {TokClose};
    if (accept(','))
        return {TokComma};
    if (accept('"'))
        return readQuotedName();
    // A sign is not part of a number: "-3" gives an operator and then the number 3.
    if (isOperatorChar(peek()))
        return readOperator();
    if (isAsciiDigit(peek()) || peek() == '.')
        return {TokNumber, readNumber()};
    return readName();
}

bool CScanner::accept(char character)
{
    if (peek() != character)
        return false;
    ++_Position;
    return true;
}

CToken CScanner::readOperator()
{
    const COperator *found = operatorAtStart(_Text.substr(_Position));
    // An unknown operator still moves the cursor by one, so position counts the offending
    // character when the exception leaves.
    _Position += found ? found->Symbol.size() : 1;
    if (!found)
        throw CFailure{CEvalNumExpr::ErrUnknownOperator};
    return {.Kind = TokOperator, .Operator = found};
}

CToken CScanner::readQuotedName()
{
    const size_t start = _Position;
    // Without a closing quote find returns npos; the clamp keeps the cursor inside the text and
    // lets accept fail below.
    _Position = std::min(_Text.find('"', start), _Text.size());
    const std::string_view name = _Text.substr(start, _Position - start);
    if (!accept('"'))
        throw CFailure{CEvalNumExpr::ErrExpectQuote};
    // Constants and functions are not looked up here, so a quoted "pi" stays a name.
    return {.Kind = TokName, .Name = name};
}

CToken CScanner::readName()
{
    const size_t start = _Position;
    while (isNameChar(peek()))
        ++_Position;
    const std::string_view name = _Text.substr(start, _Position - start);

    if (name == "pi")
        return {TokNumber, std::numbers::pi};
    if (name == "e")
        return {TokNumber, std::numbers::e};
    if (const CFunction *function = findFunction(name))
        return {.Kind = function->Unary ? TokFunction1 : TokFunction2, .Function = function};
    return {.Kind = TokName, .Name = name};
}

double CScanner::readNumber()
{
    if (peek() == '0' && peek(1) == 'x')
    {
        _Position += 2;
        if (!isHexDigit(peek()))
            throw CFailure{CEvalNumExpr::ErrBadNumber};
        return readDigits(16);
    }
    // A nought followed by a digit means octal: "017" is 15, while "018" stops at the 8 and fails.
    // "0" and "0.5" go on to the decimal branch.
    if (peek() == '0' && isAsciiDigit(peek(1)))
    {
        const double value = readDigits(8);
        if (isAsciiDigit(peek()))
            throw CFailure{CEvalNumExpr::ErrBadNumber};
        return value;
    }

    const double value = readDecimal();
    // An e directly behind the digits is an exponent and not the constant: "1.5e-3" is 1.5 times
    // 10 to the power -3.
    if (!accept('e') && !accept('E'))
        return value;
    const double sign = accept('-') ? -1 : 1;
    const double exponent = readDecimal();
    // Nought times any power of ten, even one beyond the doubles, is nought.
    return value == 0 ? value : value * std::pow(10.0, sign * exponent);
}

double CScanner::readDigits(uint32 base, size_t maxDigits)
{
    double value = 0;
    // isHexDigit comes first so that hexDigitValue sees digits only. The test against the base
    // then ends a decimal number at the e of its exponent.
    for (size_t digits = 0; digits < maxDigits && isHexDigit(peek()) && hexDigitValue(peek()) < base; ++digits)
    {
        value = value * base + hexDigitValue(peek());
        ++_Position;
    }
    return value;
}

// Digit by digit and not correctly rounded: the values of stored sheets depend on this arithmetic.
double CScanner::readDecimal()
{
    const double whole = readDigits(10);
    if (!accept('.'))
        return whole;
    if (!isAsciiDigit(peek()))
        throw CFailure{CEvalNumExpr::ErrBadNumber};

    // Digits beyond the smallest power of ten that a double holds would make the divisor infinite, and 0.5 followed by
    // 400 zeros not a number; they are read and left out.
    const size_t start = _Position;
    const double fraction = readDigits(10, std::numeric_limits<double>::max_exponent10);
    // Counted before the surplus digits are skipped, as the divisor must match the digits in the
    // fraction: "2.50" gives 2 + 50 / 100.
    const size_t digits = _Position - start;
    while (isAsciiDigit(peek()))
        ++_Position;
    return whole + fraction / std::pow(10.0, static_cast<double>(digits));
}

} // namespace KVMISC::FORMULA
