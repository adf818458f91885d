/*
 * Pins down how texts turn into numbers, real values into texts that read back exactly, and UTF-8
 * into 16-bit units. Most checks sit on a limit, where one step further gives another result. The
 * string mapper tests trade texts for identifiers and run one serial routine for both reading and
 * writing, so the stored bytes can be compared with those written back.
 */
#include "support/bytes.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/text/real_text.h"
#include "wyx/misc/text/string_mapper.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/misc/text/ucstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

template <class T>
std::optional<T> parsed(const char *text)
{
    // Starts at 1, so the check below can tell a failed read that sets zero from one that leaves
    // the value alone.
    T value = 1;
    if (fromString(text, value))
        return value;
    EXPECT_EQ(value, T{}) << text;
    return std::nullopt;
}

TEST(StringUtils, NumbersAreReadFromTheStartAndWithinRange)
{
    // Leading blanks and a plus sign are skipped, and reading stops at the first character that is
    // no digit.
    EXPECT_EQ(parsed<uint32>("  +42abc"), 42u);
    EXPECT_EQ(parsed<uint32>("4294967295"), 4294967295u);
    // Written as a subtraction because 2147483648 does not fit an int, and the minus would be
    // applied after it.
    EXPECT_EQ(parsed<sint32>("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(parsed<double>(" -1.5e1x"), -15);
    // An unsigned read refuses a minus sign even before zero, and even after a digit as in "4-2",
    // although other trailing text is accepted.
    for (const char *text : {"4294967296", "4-2", "-0", "", "abc"})
        EXPECT_FALSE(parsed<uint32>(text)) << text;
    EXPECT_FALSE(parsed<sint32>("2147483648") || parsed<sint32>("+-1") || parsed<uint8>("256") || parsed<uint8>("-1"));
}

/// The values whose six decimals do not give them back, and some that do, with the texts that do.
const struct
{
    // One literal can need different texts by width. As a float, 123456789.123456789 becomes
    // 123456792, which six decimals hold; as a double it needs 123456789.12345679.
    double Double;
    const char *DoubleText;
    float Float;
    const char *FloatText;
} RealTexts[] = {
    {1.5, "1.500000", 1.5F, "1.500000"},
    {-0.0, "-0.000000", -0.0F, "-0.000000"},
    {1e-7, "1e-07", 1e-7F, "1e-07"},
    {0.1234567891234, "0.1234567891234", 0.1234567891234F, "0.12345679"},
    {123456789.123456789, "123456789.12345679", 123456789.123456789F, "123456792.000000"},
    {1e200, "1e200", 1e30F, "1e30"},
    {std::numeric_limits<double>::max(), "1.7976931348623157e308", std::numeric_limits<float>::max(), "3.4028235e38"},
    {std::numeric_limits<double>::min(), "2.2250738585072014e-308", std::numeric_limits<float>::min(), "1.1754944e-38"},
    {std::numeric_limits<double>::denorm_min(), "5e-324", std::numeric_limits<float>::denorm_min(), "1e-45"},
    {-std::numeric_limits<double>::infinity(), "-inf", std::numeric_limits<float>::infinity(), "inf"},
};

TEST(RealText, ExactTextsReadBackThroughEveryReader)
{
    // fromString takes an infinity for no number; the streams read it apart.
    const auto readsBack = [](auto value, const std::string &text)
    {
        decltype(value) parsed = 0;
        // The C functions return a double, so a float's text must also survive the second rounding
        // made by the cast. Infinities are excused from fromString but not from these two.
        return ((fromString(text, parsed) && parsed == value) || std::isinf(value)) &&
               static_cast<decltype(value)>(std::atof(text.c_str())) == value &&
               static_cast<decltype(value)>(std::strtod(text.c_str(), nullptr)) == value;
    };
    for (const auto &[wide, wideText, narrow, narrowText] : RealTexts)
    {
        EXPECT_EQ(toExactString(wide), wideText);
        EXPECT_EQ(toExactString(narrow), narrowText);
        EXPECT_TRUE(readsBack(wide, wideText)) << wideText;
        EXPECT_TRUE(readsBack(narrow, narrowText)) << narrowText;
        // Negative zero equals zero, so the comparisons above would not notice a lost sign.
        EXPECT_EQ(std::signbit(wide), *wideText == '-');
    }
    // NaN equals nothing, itself included, so it cannot go through the table and is compared as
    // text.
    EXPECT_EQ(toExactString(std::numeric_limits<double>::quiet_NaN()),
              toString(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(toString(1e-7), "0.000000") << "a text for people keeps six decimals";
}

TEST(StringUtils, OnlyToStringCutsALongText)
{
    const std::string text(3000, 'x');
    // The first 2047 of the 3000 characters are kept.
    EXPECT_EQ(toString("%s", text.c_str()), text.substr(0, 2047));
    EXPECT_EQ(formatText("%s", text.c_str()), text);
}

TEST(StringUtils, WildcardsSplittingAndLineEnds)
{
    // A star may match nothing, as in "abc**", while a question mark takes exactly one character:
    // in "a*?" the star takes b and the mark takes c.
    for (const char *pattern : {"*", "a*c", "a?c", "abc**", "a*?", "*b*c"})
        EXPECT_TRUE(matchWildcard("abc", pattern)) << pattern;
    for (const char *pattern : {"", "abc?", "A*", "*b", "a*??c"})
        EXPECT_FALSE(matchWildcard("abc", pattern)) << pattern;
    // A star in the text is an ordinary character. The pattern's star has to take "*a" here, not
    // just the star it resembles.
    EXPECT_TRUE(matchWildcard("*ax", "*x"));

    std::vector<std::string> parts = {"old"};
    // The old content is replaced, empty parts are dropped, and a single colon does not split.
    splitString("::a::::b:c::", "::", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b:c"}));
    // A line end that already has its carriage return does not get a second one.
    EXPECT_EQ(addCarriageReturns("\na\nb\r\n"), "\na\r\nb\r\n");
}

TEST(UcString, Utf8CoversEveryUnitAndFallsBackToLatin1)
{
    // U+07FF is the last character with two bytes and U+0800 the first with three.
    EXPECT_EQ(ucstring(u"A\u07FF\u0800").toUtf8(), "A\xDF\xBF\xE0\xA0\x80");
    // Latin-1 ends at U+00FF, so the next character becomes a question mark.
    EXPECT_EQ(ucstring(u"a\u00FF\u0100").toString(), "a\xFF?");
    // The first two bytes are a valid pair, but the last one starts a sequence that never ends.
    // The whole text is then taken as Latin-1, one unit for each byte.
    EXPECT_EQ(ucstring::makeFromUtf8("\xC3\xA9\xC3"), u"\u00C3\u00A9\u00C3");
    EXPECT_EQ(ucstring::makeFromUtf8("\xFC\x80\x80\x80\x80\x81"), u"\x01");
    // The bytes decode to 0x110001, of which the low 16 bits remain.
    EXPECT_EQ(ucstring::makeFromUtf8("\xF4\x90\x80\x81"), u"\x01") << "beyond the last character";

    // Characters beyond 16 bits go through surrogate pairs and back unchanged.
    const struct
    {
        std::string Utf8;
        std::u16string Units;
    } beyond16Bits[] = {{"\xF0\x90\x80\x80", u"\xD800\xDC00"},
                        {"a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z"},
                        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"}};
    for (const auto &[utf8, units] : beyond16Bits)
    {
        EXPECT_EQ(ucstring::makeFromUtf8(utf8), units);
        EXPECT_EQ(ucstring(units).toUtf8(), utf8);
    }
    EXPECT_EQ(ucstring(u"\xDC00\xD800").toUtf8(), "\xED\xB0\x80\xED\xA0\x80") << "surrogates out of order";

    ucstring all;
    // The counter is wider than 16 bits, as a 16-bit one would wrap and never pass 0xFFFF. On the
    // way DBFF meets DC00 and forms a pair; the other surrogates stand alone and must survive as
    // well.
    for (uint32 unit = 0; unit <= 0xFFFF; ++unit)
        all.push_back(static_cast<char16_t>(unit));
    EXPECT_TRUE(ucstring::makeFromUtf8(all.toUtf8()) == all);
}

TEST(StringMappers, IdentifiersSurviveRepeatedCompression)
{
    CStaticStringMapper mapper;
    // A braced list is evaluated from left to right, so the identifiers follow this order. The
    // empty text has 0, and a repeated text gets its first identifier again.
    EXPECT_EQ((std::vector{mapper.add("b"), mapper.add("a"), mapper.add("b"), mapper.add("")}),
              (std::vector<uint32>{1, 2, 1, 0}));
    // Uncompressing before any compression, and compressing twice, must both change nothing.
    mapper.memoryUncompress();
    mapper.memoryCompress();
    mapper.memoryCompress();
    // Once compressed, the texts lie end to end in one block that starts with the empty text, so
    // five bytes can be read from identifier 0.
    EXPECT_EQ(std::string(mapper.get(0), 5), std::string("\0b\0a\0", 5));
    mapper.memoryUncompress();
    EXPECT_EQ(mapper.add("c"), 3u);
    EXPECT_STREQ(mapper.get(2), "a");
    EXPECT_EQ(mapper.get(4), nullptr);
}

TEST(StringMappers, StreamsHoldTheTexts)
{
    // The count and two texts belong to the list of numbers, and the last two texts to the single
    // identifiers.
    const Bytes stored = CBytes().u32(2).str("x").str("").str("y").str("");
    CStaticStringMapper mapper;
    CStringIdMap interned;
    std::vector<TStaticStringId> numbers = {7, 7, 7};
    TStringId named = nullptr;
    // Starts as a real identifier, so reading the empty text has to reset it to null.
    TStringId empty = interned.map("other");
    const auto serialAll = [&](IStream &stream)
    {
        mapper.serial(stream, numbers);
        interned.serial(stream, named);
        interned.serial(stream, empty);
    };

    CMemStream input{std::span(stored)};
    serialAll(input);
    EXPECT_EQ(numbers, (std::vector<uint32>{1, 0}));
    // Equal texts share one identifier, so comparing the identifiers is enough.
    EXPECT_EQ(named, interned.map("y"));
    EXPECT_EQ(empty, nullptr);

    CMemStream output;
    serialAll(output);
    EXPECT_EQ(Bytes(output.bytes().begin(), output.bytes().end()), stored);
}

} // namespace
