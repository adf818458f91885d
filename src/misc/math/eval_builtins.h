#pragma once

#include "wyx/misc/math/eval_num_expr.h"

#include <span>
#include <string_view>

// The operators and functions of CEvalNumExpr.
namespace KVMISC::FORMULA
{

inline constexpr int PrecedenceLevels = 12;

struct COperator
{
    std::string_view Symbol;
    /// A lower level binds tighter.
    int Level;
    /// Each is null when the operator has no such use.
    double (*Infix)(double, double);
    double (*Prefix)(double) = nullptr;
};

struct CFunction
{
    std::string_view Name;
    /// Exactly one is set.
    double (*Unary)(double);
    double (*Binary)(double, double) = nullptr;
};

/// The longest operator that `text` starts with, or null.
const COperator *operatorAtStart(std::string_view text);

/// Sorted by name.
std::span<const CFunction> builtInFunctions();
const CFunction *findFunction(std::string_view name);

} // namespace KVMISC::FORMULA
