#pragma once

#include "wyx/misc/config/config_file.h"

#include <string>
#include <variant>

namespace KVMISC::CONFIG
{

using CVar = CConfigFile::CVar;

/// The value of a literal or an expression. The alternatives are in the order of CVar::VarType.
using ParseValue = std::variant<std::monostate, sint32, std::string, double>;

/// Ends a parse. It never leaves parseConfigText.
struct CSyntaxError
{
    std::string Reason;
};

// A text gives the number at its start, or 0; a real is truncated, or printed with six decimals.
sint32 toInt(const ParseValue &value);
double toReal(const ParseValue &value);
std::string toText(const ParseValue &value);

/// Throws EBadSize.
ParseValue valueAt(const CVar &variable, sint32 index);

/// The first value gives `record` its type, and the later ones are converted to it.
void addValue(CVar &record, const ParseValue &value);

/// Empties the variable and gives it a type.
void resetValues(CVar &variable, CVar::VarType type);

void negate(ParseValue &value);

/// `operation` is one of + - * /. The left operand keeps its type, and integers wrap. Throws CSyntaxError.
void applyOperator(ParseValue &left, char operation, const ParseValue &right);

} // namespace KVMISC::CONFIG
