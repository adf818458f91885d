#include "wyx/misc/text/real_text.h"

#include <cmath>

namespace KVMISC
{
namespace
{

/// The longest text of a double in the fewest digits that give it back, as "-2.2250738585072014e-308".
constexpr size_t LongestExactText = 24;

template <class T>
std::string exactText(T value)
{
    if (!std::isfinite(value))
        return toString(static_cast<double>(value));
    const auto readsBack = [value](const std::string &text)
    {
        T back = 0;
        return text.size() <= LongestExactText && fromString(text, back) && back == value;
    };
    // Every finite double has a text of at most 17 significant digits that gives it back.
    return *firstRealText(value, readsBack);
}

} // namespace

std::string toExactString(double value)
{
    return exactText(value);
}

std::string toExactString(float value)
{
    return exactText(value);
}

} // namespace KVMISC
