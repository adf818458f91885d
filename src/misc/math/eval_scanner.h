#pragma once

#include "eval_builtins.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace KVMISC::FORMULA
{

/// Ends an evaluation. It never leaves evalExpression.
struct CFailure
{
    CEvalNumExpr::TError Error;
};

enum TTokenKind
{
    TokNumber,
    TokFunction1,
    TokFunction2,
    TokName,
    TokOperator,
    TokOpen,
    TokClose,
    TokComma,
    TokEnd
};

/// Only the field that goes with the kind is set.
struct CToken
{
    TTokenKind Kind = TokEnd;
    double Number = 0;
    const CFunction *Function = nullptr;
    std::string_view Name = {};
    const COperator *Operator = nullptr;
};

class CScanner
{
public:
    explicit CScanner(std::string_view text) : _Text(text) {}

    /// Throws CFailure.
    CToken nextToken();

    /// The number of characters consumed.
    size_t position() const { return _Position; }

private:
    char peek(size_t ahead = 0) const { return _Position + ahead < _Text.size() ? _Text[_Position + ahead] : '\0'; }
    bool accept(char character);

    CToken readOperator();
    CToken readQuotedName();
    CToken readName();
    double readNumber();
    double readDigits(uint32 base, size_t maxDigits = SIZE_MAX);
    double readDecimal();

    std::string_view _Text;
    size_t _Position = 0;
};

} // namespace KVMISC::FORMULA
