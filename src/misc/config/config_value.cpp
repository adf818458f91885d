#include "config_value.h"

#include "wyx/misc/math/rounding.h"
#include "wyx/misc/text/string_utils.h"

#include <limits>

namespace KVMISC::CONFIG
{

namespace
{

// A few dozen lines of `a = a + a;` would otherwise fill the memory.
constexpr size_t MaxConcatenation = size_t{1} << 26;

CVar::VarType typeOf(const ParseValue &value)
{
    return static_cast<CVar::VarType>(value.index());
}

template <class T>
T leadingNumber(const ParseValue &value)
{
    T number = 0;
    if (const auto *text = std::get_if<std::string>(&value))
        fromString(*text, number);
    return number;
}

template <class T>
T calculate(T left, char operation, T right)
{
    switch (operation)
    {
    case '+':
        return left + right;
    case '-':
        return left - right;
    case '*':
        return left * right;
    default:
        return left / right;
    }
}

sint32 calculateWrapping(sint32 left, char operation, sint32 right)
{
    if (operation == '/' && right == 0)
        throw CSyntaxError{"division by zero"};
    if (operation == '/' && right == -1 && left == std::numeric_limits<sint32>::min())
        throw CSyntaxError{"the quotient does not fit in 32 bits"};
    return static_cast<sint32>(calculate<sint64>(left, operation, right));
}

void concatenate(std::string &left, const std::string &right)
{
    if (left.size() + right.size() > MaxConcatenation)
        throw CSyntaxError{"the text grows too long"};
    left += right;
}

} // namespace

sint32 toInt(const ParseValue &value)
{
    if (const auto *integer = std::get_if<sint32>(&value))
        return *integer;
    if (const auto *real = std::get_if<double>(&value))
        return truncateToInt(*real);
    return leadingNumber<sint32>(value);
}

double toReal(const ParseValue &value)
{
    if (const auto *integer = std::get_if<sint32>(&value))
        return *integer;
    if (const auto *real = std::get_if<double>(&value))
        return *real;
    return leadingNumber<double>(value);
}

std::string toText(const ParseValue &value)
{
    if (const auto *integer = std::get_if<sint32>(&value))
        return toString(*integer);
    if (const auto *real = std::get_if<double>(&value))
        return toString(*real);
    const auto *text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
}

ParseValue valueAt(const CVar &variable, sint32 index)
{
    const auto size = static_cast<sint32>(variable.size());
    if (index < 0 || index >= size)
        throw EBadSize(variable.Name, size, index);
    if (variable.Type == CVar::Int)
        return variable.IntValues[index];
    if (variable.Type == CVar::Real)
        return variable.RealValues[index];
    return variable.StringValues[index];
}

void addValue(CVar &record, const ParseValue &value)
{
    if (typeOf(value) == CVar::Unknown)
        return;
    if (record.Type == CVar::Unknown)
        record.Type = typeOf(value);

    if (record.Type == CVar::Int)
        record.IntValues.push_back(toInt(value));
    else if (record.Type == CVar::Real)
        record.RealValues.push_back(toReal(value));
    else
        record.StringValues.push_back(toText(value));
}

void resetValues(CVar &variable, CVar::VarType type)
{
    variable.Type = type;
    variable.IntValues.clear();
    variable.RealValues.clear();
    variable.StringValues.clear();
}

void negate(ParseValue &value)
{
    if (auto *integer = std::get_if<sint32>(&value))
        *integer = calculateWrapping(0, '-', *integer);
    else if (auto *real = std::get_if<double>(&value))
        *real = -*real;
}

void applyOperator(ParseValue &left, char operation, const ParseValue &right)
{
    const bool involvesText = typeOf(left) == CVar::String || typeOf(right) == CVar::String;
    if (typeOf(right) == CVar::Unknown || (involvesText && operation != '+'))
        return;

    if (auto *integer = std::get_if<sint32>(&left))
        *integer = calculateWrapping(*integer, operation, toInt(right));
    else if (auto *real = std::get_if<double>(&left))
        *real = calculate(*real, operation, toReal(right));
    else if (auto *text = std::get_if<std::string>(&left))
        concatenate(*text, toText(right));
}

} // namespace KVMISC::CONFIG
