#include "eval_builtins.h"

#include "wyx/misc/math/random.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KVMISC::FORMULA
{

namespace
{

/// Saturates, and gives 0 for NaN.
sint64 nearest(double value)
{
    const double rounded = std::floor(value + 0.5);
    if (std::abs(rounded) < 0x1p63)
        return static_cast<sint64>(rounded);
    return rounded > 0 ? std::numeric_limits<sint64>::max() : rounded < 0 ? std::numeric_limits<sint64>::min() : 0;
}

uint32 bits(double value)
{
    return static_cast<uint32>(nearest(value));
}

sint32 signedBits(double value)
{
    return static_cast<sint32>(nearest(value));
}

bool truth(double value)
{
    return nearest(value) != 0;
}

double exponentOf(double value)
{
    int exponent = 0;
    std::frexp(value, &exponent);
    return exponent;
}

double mantissaOf(double value)
{
    int exponent = 0;
    return std::frexp(value, &exponent);
}

// The symbols of two characters come first.
constexpr COperator Operators[] = {
    {"<<", 3, [](double a, double b) -> double { return bits(a) << (bits(b) & 31); }},
    {">>", 3, [](double a, double b) -> double { return bits(a) >> (bits(b) & 31); }},
    {"<-", 3, [](double a, double b) -> double { return signedBits(a) << (bits(b) & 31); }},
    {"->", 3, [](double a, double b) -> double { return signedBits(a) >> (bits(b) & 31); }},
    {"<=", 4, [](double a, double b) -> double { return a <= b; }},
    {">=", 4, [](double a, double b) -> double { return a >= b; }},
    {"==", 5, [](double a, double b) -> double { return a == b; }},
    {"!=", 5, [](double a, double b) -> double { return a != b; }},
    {"&&", 9, [](double a, double b) -> double { return truth(a) && truth(b); }},
    {"||", 10, [](double a, double b) -> double { return truth(a) || truth(b); }},
    {"^^", 11, [](double a, double b) -> double { return truth(a) != truth(b); }},
    {"!", 0, nullptr, [](double a) -> double { return !truth(a); }},
    {"~", 0, nullptr, [](double a) -> double { return ~bits(a); }},
    {"*", 1, [](double a, double b) { return a * b; }},
    {"/", 1, [](double a, double b) { return a / b; }},
    {"%", 1, [](double a, double b) { return std::fmod(a, b); }},
    {"+", 2, [](double a, double b) { return a + b; }},
    {"-", 2, [](double a, double b) { return a - b; }, [](double a) { return -a; }},
    {"<", 4, [](double a, double b) -> double { return a < b; }},
    {">", 4, [](double a, double b) -> double { return a > b; }},
    {"&", 6, [](double a, double b) -> double { return bits(a) & bits(b); }},
    {"|", 7, [](double a, double b) -> double { return bits(a) | bits(b); }},
    {"^", 8, [](double a, double b) -> double { return bits(a) ^ bits(b); }},
};

constexpr CFunction Functions[] = {
    {"abs", [](double x) { return std::abs(x); }},
    {"acos", [](double x) { return std::acos(x); }},
    {"asin", [](double x) { return std::asin(x); }},
    {"atan", [](double x) { return std::atan(x); }},
    {"atan2", nullptr, [](double y, double x) { return std::atan2(y, x); }},
    {"ceil", [](double x) { return std::ceil(x); }},
    {"cos", [](double x) { return std::cos(x); }},
    {"cosh", [](double x) { return std::cosh(x); }},
    {"exp", [](double x) { return std::exp(x); }},
    {"exponent", exponentOf},
    {"floor", [](double x) { return std::floor(x); }},
    {"int", [](double x) -> double { return truncateToInt(x); }},
    {"log", [](double x) { return std::log(x); }},
    {"log10", [](double x) { return std::log10(x); }},
    {"mantissa", mantissaOf},
    {"max", nullptr, [](double a, double b) { return a > b ? a : b; }},
    {"min", nullptr, [](double a, double b) { return a < b ? a : b; }},
    {"pow", nullptr, [](double a, double b) { return std::pow(a, b); }},
    {"rand", nullptr, [](double a, double b) { return a + nextRandom() * (b - a) / (CRandom::Max + 1); }},
    {"round", [](double x) { return std::floor(x + 0.5); }},
    {"sin", [](double x) { return std::sin(x); }},
    {"sinh", [](double x) { return std::sinh(x); }},
    {"sq", [](double x) { return x * x; }},
    {"sqrt", [](double x) { return std::sqrt(x); }},
    {"tan", [](double x) { return std::tan(x); }},
    {"tanh", [](double x) { return std::tanh(x); }},
};

} // namespace

const COperator *operatorAtStart(std::string_view text)
{
    for (const COperator &candidate : Operators)
        if (text.starts_with(candidate.Symbol))
            return &candidate;
    return nullptr;
}

std::span<const CFunction> builtInFunctions()
{
    return Functions;
}

const CFunction *findFunction(std::string_view name)
{
    const CFunction *found = std::ranges::lower_bound(Functions, name, {}, &CFunction::Name);
    return found != std::end(Functions) && found->Name == name ? found : nullptr;
}

} // namespace KVMISC::FORMULA
