#pragma once

#include "wyx/misc/types.h"

namespace KVMISC
{

/// Evaluates the formulas of data sheets. A derived class gives meaning to further names and functions.
///
/// The operators, tightest first, all grouping from the left and none short-circuiting:
///
///     - ! ~ (one prefix at most)    * / %    + -    << >> (unsigned) <- -> (signed)    < <= > >=    == !=
///     &    |    ^    &&    ||    ^^
///
/// Bitwise and logical operators round their operands first. Numbers are decimal, hexadecimal (0x1F) or octal (017);
/// an exponent takes no '+'. A name in double quotes may hold any other character.
class CEvalNumExpr
{
public:
    enum TError : uint32
    {
        ErrNone,
        ErrUnknownValue,
        ErrValueFailed,
        ErrUnknownFunction,
        ErrFunctionFailed,
        ErrBadNumber,
        ErrUnknownOperator,
        ErrExpectOpen,
        ErrExpectClose,
        ErrExpectComma,
        ErrExpectOperand,
        ErrUnaryMisplaced,
        ErrExpectEnd,
        ErrExpectQuote,
        ErrDivideByZero
    };

    /// Deeper parentheses and calls fail with ErrExpectClose. The evaluations that a hook starts count too.
    static constexpr uint32 MaxNesting = 1000;

    virtual ~CEvalNumExpr() = default;

    /// On an error `result` is untouched and `errorPosition` receives the number of characters read so far.
    /// `userValue` is handed to evalValue.
    TError evalExpression(const char *expression, double &result, sint32 *errorPosition = nullptr,
                          uint32 userValue = 0);

    static const char *errorText(TError error);

    /// Whether the table of built-in functions is sorted, as their look-up needs.
    static bool internalCheck();

protected:
    // Asked for what is not built in. Any answer but ErrNone ends the evaluation with that code.
    virtual TError evalValue(const char *name, double &result, uint32 userValue);
    virtual TError callFunction(const char *name, double first, double second, double &result);
    virtual TError callFunction(const char *name, double argument, double &result);

private:
    class CEvaluation;
};

} // namespace KVMISC
