/*
 * Converts between the text of a form's values and numbers, booleans and colours. Reading goes
 * through the `parseValue` overloads, to which `convertValue` adds the locale and the report of a
 * failure. Writing takes candidate texts from `firstRealText` and keeps one that the same
 * overloads read back as the value, so a change to how text is read also changes what gets
 * written. The overloads leave the locale to their callers, which hold a `CClassicLocaleScope`
 * around them.
 */
#include "value_text.h"
#include "wyx/dravik/u_form_elm.h"
#include "wyx/misc/math/eval_num_expr.h"
#include "wyx/misc/text/real_text.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/classic_locale.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdio>
#include <limits>
#include <optional>
#include <type_traits>

using namespace KVMISC;

namespace KVDRAVIK
{
namespace
{

// Clamps before the cast, because converting a double outside the range of T is undefined. For
// uint8, 300 gives 255, -5 gives 0 and 3.9 gives 3. NaN would pass through the clamp, so callers
// reject it first.
template <std::integral T>
T clampInto(double value)
{
    return static_cast<T>(std::clamp<double>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Reading stops at the first character that cannot continue the number, so "12abc" gives 12. On
// failure `result` keeps its old value.
bool parseValue(double &result, const std::string &text)
{
    double value = 0;
    if (std::sscanf(text.c_str(), "%lf", &value) != 1 || std::isnan(value))
        return false;
    result = value;
    return true;
}

// Reads straight into a float, since going through double could round twice. Unlike the double
// overload, a failure leaves 0 here, also where a NaN had already been written.
bool parseValue(float &result, const std::string &text)
{
    if (std::sscanf(text.c_str(), "%f", &result) == 1 && !std::isnan(result))
        return true;
    result = 0;
    return false;
}

// Goes through double, so "2.7" gives 2 and "-1" gives 0 for an unsigned type. A bool also
// satisfies `std::integral`, but the plain overload for it wins.
template <std::integral T>
bool parseValue(T &result, const std::string &text)
{
    double value = 0;
    if (!parseValue(value, text))
        return false;
    result = clampInto<T>(value);
    return true;
}

bool parseValue(bool &result, const std::string &text)
{
    if (sint32 number = 0; fromString(text, number))
    {
        result = number != 0;
        return true;
    }
    // Reached only by text that did not read as a number; lower case makes "True" and "true"
    // equal.
    return fromString(toLower(text), result);
}

bool parseValue(CRGBA &result, const std::string &text)
{
    float red = 0;
    float green = 0;
    float blue = 0;
    if (std::sscanf(text.c_str(), "%f,%f,%f", &red, &green, &blue) != 3 || std::isnan(red) || std::isnan(green) ||
        std::isnan(blue))
        return false;
    // Text has no alpha, so the one already in `result` stays. "300,-5,12.9" gives 255, 0 and 12.
    result.set(clampInto<uint8>(red), clampInto<uint8>(green), clampInto<uint8>(blue), result.A);
    return true;
}

template <class T>
bool readsBackAs(const std::string &text, T value)
{
    T back{};
    return parseValue(back, text) && back == value;
}

/// What a getter gives for `text` through the evaluation of formulas: formulas read decimals digit by digit, which
/// can miss the nearest value, and their result is written again.
template <class T>
bool formulaReadsBackAs(const std::string &text, T value)
{
    double result = 0;
    return CEvalNumExpr().evalExpression(text.c_str(), result) == CEvalNumExpr::ErrNone &&
           readsBackAs(formulaResultText(result), value);
}

/// The text reads back as `value` as it stands and through formulas. Every float has one; a few doubles, most of
/// them beyond 10^16 or below 10^-12, have none that the formulas' reading of decimals reaches exactly, and are then
/// stored so that they read back as the text stands, and through formulas within the formulas' own rounding.
template <class T>
std::optional<std::string> toStoredNumberText(T value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Covers both writing and reading back. Under a locale with a decimal comma, "0.5" would be
    // read as 0.
    const KVPLATFORM::CClassicLocaleScope decimalPoint;
    const auto readsBack = [value](const std::string &text) { return readsBackAs(text, value); };
    const auto readsBackEverywhere = [&](const std::string &text)
    { return readsBack(text) && formulaReadsBackAs(text, value); };
    if (auto text = firstRealText(value, readsBackEverywhere))
        return text;
    return firstRealText(value, readsBack);
}

template <class T>
std::string describeType()
{
    // The test for bool must come before the last branch, which would call it an unsigned integer.
    // That branch builds names from sign and size: two unsigned bytes give "uint16".
    if constexpr (std::is_same_v<T, CRGBA>)
        return "RGB color";
    else if constexpr (std::is_same_v<T, bool>)
        return "boolean";
    else if constexpr (std::is_floating_point_v<T>)
        return std::is_same_v<T, float> ? "float" : "double";
    else
        return (std::is_signed_v<T> ? "sint" : "uint") + std::to_string(8 * sizeof(T));
}

} // namespace

template <class T>
bool UFormElm::convertValue(T &result, const std::string &text) const
{
    const KVPLATFORM::CClassicLocaleScope decimalPoint;
    if (parseValue(result, text))
        return true;
    reportBadConversion(text, describeType<T>().c_str());
    return false;
}

// The template's body is visible only here, so other sources can link only against the types
// listed; a further type needs its own line.
template bool UFormElm::convertValue(CRGBA &, const std::string &) const;
template bool UFormElm::convertValue(bool &, const std::string &) const;
template bool UFormElm::convertValue(double &, const std::string &) const;
template bool UFormElm::convertValue(float &, const std::string &) const;
template bool UFormElm::convertValue(uint32 &, const std::string &) const;
template bool UFormElm::convertValue(sint32 &, const std::string &) const;
template bool UFormElm::convertValue(uint16 &, const std::string &) const;
template bool UFormElm::convertValue(sint16 &, const std::string &) const;
template bool UFormElm::convertValue(uint8 &, const std::string &) const;
template bool UFormElm::convertValue(sint8 &, const std::string &) const;

std::string formulaResultText(double value)
{
    const KVPLATFORM::CClassicLocaleScope decimalPoint;
    const auto readsBack = [value](const std::string &text) { return readsBackAs(text, value); };
    // Some text must come back even when no candidate passes. NaN is such a case, as `parseValue`
    // refuses it.
    return firstRealText(value, readsBack).value_or(formatText("%f", value));
}

std::optional<std::string> UFormElm::toValueText(float value)
{
    return toStoredNumberText(value);
}

std::optional<std::string> UFormElm::toValueText(double value)
{
    return toStoredNumberText(value);
}

std::string UFormElm::toValueText(CRGBA color)
{
    return formatText("%d,%d,%d", color.R, color.G, color.B);
}

} // namespace KVDRAVIK
