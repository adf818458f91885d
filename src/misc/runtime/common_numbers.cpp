// Powers of two, and numbers to and from the texts that people read.

#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"

#include <bit>
#include <charconv>
#include <initializer_list>

namespace KVMISC
{

namespace
{

struct CUnit
{
    const char *Name;
    uint32 Factor;
};

/// Moves on to each larger unit, `Factor` times the one before, while that leaves a count of at least `minimum`.
std::string inLargestUnit(uint64 count, const char *unit, std::initializer_list<CUnit> largerUnits, uint64 minimum)
{
    for (const CUnit &larger : largerUnits)
    {
        if (count / larger.Factor < minimum)
            break;
        count /= larger.Factor;
        unit = larger.Name;
    }
    return toString(count) + unit;
}

uint32 factorOfSuffix(std::string_view text, std::initializer_list<CUnit> units)
{
    for (const CUnit &unit : units)
        if (text.ends_with(unit.Name))
            return unit.Factor;
    return 1;
}

} // namespace

uint32 nextPowerOf2(uint32 value)
{
    if (value > 1u << 31)
        throw Exception("No 32-bit power of two reaches %u", value);
    return std::bit_ceil(value);
}

uint32 getPowerOf2(uint32 value)
{
    return static_cast<uint32>(std::countr_zero(nextPowerOf2(value)));
}

sint64 atoiInt64(const char *text, sint64 base)
{
    kvassertAs(text, "ident != NULL");
    if (!text)
        return 0;

    if (*text == '+')
        ++text;
    const bool negative = *text == '-';
    if (negative)
        ++text;

    uint64 value = 0;
    for (; isAsciiDigit(*text) || (base > 10 && isAsciiLetter(*text)); ++text)
    {
        const int digit = isAsciiDigit(*text) ? *text - '0' : toAsciiLower(*text) - 'a' + 10;
        value = value * static_cast<uint64>(base) + static_cast<uint64>(digit);
    }
    return static_cast<sint64>(negative ? 0 - value : value);
}

void int64ToText(sint64 value, char *buffer, sint64 base)
{
    constexpr int MaxLength = 65;
    if (base >= 2 && base <= 36)
        buffer = std::to_chars(buffer, buffer + MaxLength, value, static_cast<int>(base)).ptr;
    *buffer = '\0';
}

std::string formatByteCount(uint64 bytes)
{
    return inLargestUnit(bytes, "B", {{"KB", 1024}, {"MB", 1024}, {"GB", 1024}, {"TB", 1024}}, 8);
}

std::string formatByteCountText(const std::string &bytes)
{
    // A count has no sign, and one that 64 bits cannot hold is no count either.
    uint64 count = 0;
    fromString(bytes, count);
    return formatByteCount(count);
}

uint64 parseByteCount(const std::string &text)
{
    uint64 count = 0;
    std::from_chars(text.data(), text.data() + text.size(), count);
    uint64 bytes = 0;
    // Like a number too long to be read, a count that its unit takes beyond 64 bits is none.
    if (__builtin_mul_overflow(count, factorOfSuffix(text, {{"KB", 1 << 10}, {"MB", 1 << 20}, {"GB", 1 << 30}}),
                               &bytes))
        return 0;
    return bytes;
}

std::string formatSeconds(uint32 seconds)
{
    return inLargestUnit(seconds, "s", {{"mn", 60}, {"h", 60}, {"d", 24}}, 3);
}

uint32 parseSizeOrTime(const std::string &text)
{
    uint32 count = 0;
    fromString(text, count);
    uint32 value = 0;
    // As for a number too long to be read, a count that its unit takes beyond 32 bits is none.
    if (__builtin_mul_overflow(
            count,
            factorOfSuffix(text,
                           {{"d", 86400}, {"h", 3600}, {"n", 60}, {"kb", 1 << 10}, {"mb", 1 << 20}, {"gb", 1 << 30}}),
            &value))
        return 0;
    return value;
}

} // namespace KVMISC
