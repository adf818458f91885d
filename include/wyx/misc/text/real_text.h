#pragma once

#include "wyx/misc/text/string_utils.h"

#include <limits>
#include <optional>
#include <string>

// Texts of real numbers that are read back: a file holds what the program had, not six decimals of it.
namespace KVMISC
{

/// The first text of `value` that `accepts`: six decimals, as files have always held, then the fewest significant
/// digits in either notation, then more decimals, up to 40. An exponent has no '+', which some readers take for an
/// addition. Nothing when no text is accepted. Independent of the locale.
template <class Accepts>
std::optional<std::string> firstRealText(double value, const Accepts &accepts)
{
    const auto accepted = [&](std::string text) -> std::optional<std::string>
    {
        if (const size_t plus = text.find('+'); plus != std::string::npos)
            text.erase(plus, 1);
        return accepts(text) ? std::optional(text) : std::nullopt;
    };
    if (auto text = accepted(formatText("%f", value)))
        return text;
    for (int digits = 1; digits <= std::numeric_limits<double>::max_digits10; ++digits)
    {
        if (auto text = accepted(formatText("%.*g", digits, value)))
            return text;
        if (auto text = accepted(formatText("%.*e", digits - 1, value)))
            return text;
    }
    constexpr int LongestDecimals = 40;
    for (int decimals = 7; decimals <= LongestDecimals; ++decimals)
        if (auto text = accepted(formatText("%.*f", decimals, value)))
            return text;
    return std::nullopt;
}

/// A text that fromString, strtod and atof read back as `value`, of at most 24 characters: six decimals where they
/// give it back and are that short, and otherwise the fewest significant digits that do. An infinity or a
/// not-a-number is written as toString writes it.
std::string toExactString(double value);

/// As for a double, read back through a double.
std::string toExactString(float value);

} // namespace KVMISC
