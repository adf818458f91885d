/*
 * Checks the evaluator on two tables, one of expressions with their values, one of faulty texts
 * with the error and the position reached. CEvaluator supplies the names and functions that the
 * language does not know itself, chosen so that the result shows which name, user value and
 * argument order came through.
 */
#include "wyx/misc/math/eval_num_expr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

using namespace KVMISC;

namespace
{

/// A name is worth its length and the user value; "self" never stops asking for itself.
class CEvaluator : public CEvalNumExpr
{
    // The result is written even for "bad", so that the error table can see that a failed
    // evaluation leaves the caller's result alone. "self" evaluates itself again each time, and
    // only the evaluator's own nesting limit ends that.
    TError evalValue(const char *name, double &result, uint32 userValue) override
    {
        if (std::strcmp(name, "self") == 0)
            return evalExpression(name, result);
        result = static_cast<double>(std::strlen(name) + userValue);
        return std::strcmp(name, "bad") == 0 ? ErrValueFailed : ErrNone;
    }

    TError callFunction(const char *, double first, double second, double &result) override
    {
        // Tells the arguments apart: f(1, f(2, 3)) is 1 * 10 + 23 = 33.
        result = first * 10 + second;
        return ErrNone;
    }
};

TEST(EvalNumExpr, ComputesWithTheLanguagesOwnPrecedenceAndNumbers)
{
    // | binds tighter than ^, so 1 | 2 ^ 3 is 3 ^ 3 = 0. The long line climbs from * to ^^: 2, 3,
    // 2 << 3 = 16, then 1, 1, 1, 2 | 1 = 3, 4 ^ 3 = 7, and 1 for the rest. <- and -> shift signed
    // values, << takes 32 as no shift, and 1e+5 is read as 1e plus 5. In logic 0.4 counts as false
    // and 0.5 as true. pie is not the constant pi but a name worth 3 + 100.
    const std::pair<std::string, double> cases[] = {{"2-3-4", -5},
                                                    {"2*3%4", 2},
                                                    {"1 | 2 ^ 3", 0},
                                                    {"1 & 3 | 4", 5},
                                                    {"2--3", 5},
                                                    {"1+2*3-4/2", 5},
                                                    {"0 ^^ 0 || 1 && 4 ^ 2 | 1 & 1 == 1 < 2 << 1 + 1 * 2", 1},
                                                    {"3<-1", 6},
                                                    {"-8 -> 1", -4},
                                                    {"1e5", 100000},
                                                    {"1E-2", 0.01},
                                                    {"1e+5", 6},
                                                    {"0x1F", 31},
                                                    {"017", 15},
                                                    {".5", 0.5},
                                                    {"~0", 4294967295.0},
                                                    {"-1 & 255", 255},
                                                    {"1 << 32", 1},
                                                    {"1 <- 31", -2147483648.0},
                                                    {"!0.4", 1},
                                                    {"!0.5", 0},
                                                    {"0.4 && 1", 0},
                                                    {"(5 % 0) != (5 % 0)", 1},
                                                    {"1e300 && 1", 1},
                                                    {"int(-3.7)", -3},
                                                    {"int(1e99)", 2147483647},
                                                    {"round(-2.5)", -2},
                                                    {"exponent(8) + mantissa(8)", 4.5},
                                                    {"max(1, min(5, 3)) * pow(2, sq(2))", 48},
                                                    {"cos(pi) + log(e)", 0},
                                                    {"floor(rand(3, 4))", 3},
                                                    {"pie", 103},
                                                    {"\"a.b c\"", 105},
                                                    {std::string(40, 'n'), 140},
                                                    {"f(1, f(2, 3))", 33},
                                                    {"0.5" + std::string(400, '0'), 0.5},
                                                    {"0.5" + std::string(400, '0') + "e1", 5},
                                                    {"0." + std::string(400, '0') + "1", 0},
                                                    {"0e400", 0},
                                                    {"1e-400", 0}};
    for (const auto &[text, expected] : cases)
    {
        // No case expects -99, so a result left unwritten shows.
        double result = -99;
        EXPECT_EQ(CEvaluator().evalExpression(text.c_str(), result, nullptr, 100), CEvalNumExpr::ErrNone) << text;
        EXPECT_DOUBLE_EQ(result, expected) << text;
    }
    EXPECT_TRUE(CEvalNumExpr::internalCheck());
}

TEST(EvalNumExpr, ReportsTheErrorAndHowFarItHadRead)
{
    using enum CEvalNumExpr::TError;
    // The position counts the characters read, the offending token included. 5/0+1 reports the
    // division at its end, while 5/0+ reports the missing operand, so a division by zero comes up
    // only once the text has been read. 0 && bad fails too, as the right side is evaluated even
    // after a false left one. The run of brackets stops at the first one past MaxNesting.
    const struct
    {
        std::string Text;
        CEvalNumExpr::TError Error;
        sint32 Position;
    } cases[] = {
        {"", ErrExpectOperand, 0},        {"- -1", ErrExpectOperand, 3},
        {"1 2 ", ErrExpectEnd, 3},        {"0X1F", ErrExpectEnd, 4},
        {"0x", ErrBadNumber, 2},          {"018", ErrBadNumber, 2},
        {"1.", ErrBadNumber, 2},          {"a.b", ErrBadNumber, 2},
        {"5/0+1", ErrDivideByZero, 5},    {"5/0+", ErrExpectOperand, 4},
        {"1 = 1", ErrUnknownOperator, 3}, {"1 ! 2", ErrUnaryMisplaced, 5},
        {"sin 1", ErrExpectOpen, 5},      {"sin(1, 2)", ErrExpectClose, 6},
        {"pow(2)", ErrExpectComma, 6},    {"\"ab", ErrExpectQuote, 3},
        {"0 && bad", ErrValueFailed, 8},  {"f(1)", ErrUnknownFunction, 4},
        {"self", ErrExpectClose, 4},      {std::string(100000, '('), ErrExpectClose, CEvalNumExpr::MaxNesting + 1}};
    for (const auto &[text, error, position] : cases)
    {
        // Must still be 7 afterwards, as a failed evaluation does not write it. The position
        // starts at -1, which no case expects.
        double result = 7;
        sint32 found = -1;
        EXPECT_EQ(CEvaluator().evalExpression(text.c_str(), result, &found), error) << text.substr(0, 20);
        EXPECT_EQ(found, position) << text.substr(0, 20);
        EXPECT_EQ(result, 7);
    }
}

} // namespace
