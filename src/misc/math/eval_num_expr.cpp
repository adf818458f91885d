#include "wyx/misc/math/eval_num_expr.h"

#include "eval_scanner.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace KVMISC
{

using namespace FORMULA;

namespace
{

/// One level of recursion. The count is the thread's, since evaluations started by hooks share its stack.
class CNestingScope
{
public:
    CNestingScope()
    {
        if (_Depth > CEvalNumExpr::MaxNesting)
            throw CFailure{CEvalNumExpr::ErrExpectClose};
        ++_Depth;
    }
    ~CNestingScope() { --_Depth; }
    CNestingScope(const CNestingScope &) = delete;
    CNestingScope &operator=(const CNestingScope &) = delete;

private:
    static inline thread_local uint32 _Depth = 0;
};

/// A name with a terminator, for the hooks. A short one costs no allocation.
class CTerminatedName
{
public:
    explicit CTerminatedName(std::string_view name)
    {
        if (name.size() < _Short.size())
            std::ranges::copy(name, _Short.begin());
        else
            _Long = name;
    }
    const char *text() const { return _Long.empty() ? _Short.data() : _Long.c_str(); }

private:
    std::array<char, 32> _Short{};
    std::string _Long;
};

/// The left operands that wait for their right one. Each binds tighter than the one below, so a level occurs once.
class CPendingOperations
{
public:
    void push(double left, const COperator &operation)
    {
        const double reduced = reduce(left, operation.Level);
        _Stack[_Size++] = {reduced, &operation};
    }

    /// An operator's error is held back until here, so that a syntax error further on takes precedence.
    double finish(double last)
    {
        const double value = reduce(last, PrecedenceLevels);
        if (_Error != CEvalNumExpr::ErrNone)
            throw CFailure{_Error};
        return value;
    }

private:
    struct CPending
    {
        double Left;
        const COperator *Operation;
    };

    double reduce(double right, int loosestLevel)
    {
        for (; _Size > 0 && _Stack[_Size - 1].Operation->Level <= loosestLevel; --_Size)
        {
            const auto [left, operation] = _Stack[_Size - 1];
            if (_Error != CEvalNumExpr::ErrNone)
                continue;
            if (!operation->Infix)
                _Error = CEvalNumExpr::ErrUnaryMisplaced;
            else if (operation->Symbol == "/" && right == 0)
                _Error = CEvalNumExpr::ErrDivideByZero;
            else
                right = operation->Infix(left, right);
        }
        return right;
    }

    std::array<CPending, PrecedenceLevels> _Stack{};
    size_t _Size = 0;
    CEvalNumExpr::TError _Error = CEvalNumExpr::ErrNone;
};

void check(CEvalNumExpr::TError answer)
{
    if (answer != CEvalNumExpr::ErrNone)
        throw CFailure{answer};
}

} // namespace

class CEvalNumExpr::CEvaluation
{
public:
    CEvaluation(CEvalNumExpr &hooks, const char *text, uint32 userValue)
        : _Hooks(hooks), _Scanner(text), _UserValue(userValue)
    {
    }

    double run() { return expressionUpTo(TokEnd, ErrExpectEnd); }
    size_t position() const { return _Scanner.position(); }

private:
    void advance() { _Token = _Scanner.nextToken(); }

    void require(TTokenKind kind, TError error) const
    {
        if (_Token.Kind != kind)
            throw CFailure{error};
    }

    /// The expression after the current token. Stops on the token that ends it.
    double expression()
    {
        const CNestingScope nesting;
        CPendingOperations pending;
        double value = prefixedOperand();
        while (_Token.Kind == TokOperator)
        {
            pending.push(value, *_Token.Operator);
            value = prefixedOperand();
        }
        return pending.finish(value);
    }

    double expressionUpTo(TTokenKind ending, TError error)
    {
        const double value = expression();
        require(ending, error);
        return value;
    }

    /// The operand after the current token.
    double prefixedOperand()
    {
        advance();
        const auto prefix = _Token.Kind == TokOperator ? _Token.Operator->Prefix : nullptr;
        if (!prefix)
            return operand();
        advance();
        return prefix(operand());
    }

    double operand()
    {
        double value = _Token.Number;
        if (_Token.Kind == TokName)
            return namedOperand();
        if (_Token.Kind == TokOpen)
            value = expressionUpTo(TokClose, ErrExpectClose);
        else if (_Token.Function)
            value = builtInCall(*_Token.Function);
        else
            require(TokNumber, ErrExpectOperand);
        advance();
        return value;
    }

    double builtInCall(const CFunction &function)
    {
        advance();
        require(TokOpen, ErrExpectOpen);
        if (function.Unary)
            return function.Unary(expressionUpTo(TokClose, ErrExpectClose));
        const double first = expressionUpTo(TokComma, ErrExpectComma);
        return function.Binary(first, expressionUpTo(TokClose, ErrExpectClose));
    }

    double namedOperand()
    {
        const CTerminatedName name(_Token.Name);
        double value = 0;
        advance();
        if (_Token.Kind != TokOpen)
        {
            check(_Hooks.evalValue(name.text(), value, _UserValue));
            return value;
        }

        const double first = expression();
        if (_Token.Kind == TokComma)
            check(_Hooks.callFunction(name.text(), first, expressionUpTo(TokClose, ErrExpectClose), value));
        else
        {
            require(TokClose, ErrExpectClose);
            check(_Hooks.callFunction(name.text(), first, value));
        }
        advance();
        return value;
    }

    CEvalNumExpr &_Hooks;
    CScanner _Scanner;
    const uint32 _UserValue;
    CToken _Token;
};

CEvalNumExpr::TError CEvalNumExpr::evalExpression(const char *expression, double &result, sint32 *errorPosition,
                                                  uint32 userValue)
{
    CEvaluation evaluation(*this, expression, userValue);
    try
    {
        result = evaluation.run();
        return ErrNone;
    }
    catch (const CFailure &failure)
    {
        if (errorPosition)
            *errorPosition = static_cast<sint32>(evaluation.position());
        return failure.Error;
    }
}

const char *CEvalNumExpr::errorText(TError error)
{
    static constexpr const char *texts[] = {
        "No error",
        "Unknown value",
        "Error during user defined value evaluation",
        "Unknown function",
        "Error during user defined function evaluation",
        "Syntax error in a number expression",
        "Unknown operator",
        "Should be a open parentesis",
        "Should be a close parentesis",
        "Should be a coma character",
        "Should be an expression",
        "Should not be an unary operator",
        "Should be the end of the expression",
        "Should be a double quote",
        "Divid by zero",
    };
    return error < std::size(texts) ? texts[error] : "";
}

bool CEvalNumExpr::internalCheck()
{
    const auto functions = builtInFunctions();
    const bool isSorted =
        std::ranges::adjacent_find(functions, std::greater_equal(), &CFunction::Name) == functions.end();
    kvassert(isSorted);
    return isSorted;
}

CEvalNumExpr::TError CEvalNumExpr::evalValue(const char *, double &, uint32)
{
    return ErrUnknownValue;
}

CEvalNumExpr::TError CEvalNumExpr::callFunction(const char *, double, double, double &)
{
    return ErrUnknownFunction;
}

CEvalNumExpr::TError CEvalNumExpr::callFunction(const char *, double, double &)
{
    return ErrUnknownFunction;
}

} // namespace KVMISC
