#include "support/bytes.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/text/string_mapper.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/misc/text/ucstring.h"

#include <gtest/gtest.h>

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
    T value = 1;
    if (fromString(text, value))
        return value;
    EXPECT_EQ(value, T{}) << text;
    return std::nullopt;
}

TEST(StringUtils, NumbersAreReadFromTheStartAndWithinRange)
{
    EXPECT_EQ(parsed<uint32>("  +42abc"), 42u);
    EXPECT_EQ(parsed<uint32>("4294967295"), 4294967295u);
    EXPECT_EQ(parsed<sint32>("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(parsed<double>(" -1.5e1x"), -15);
    for (const char *text : {"4294967296", "4-2", "-0", "", "abc"})
        EXPECT_FALSE(parsed<uint32>(text)) << text;
    EXPECT_FALSE(parsed<sint32>("2147483648") || parsed<sint32>("+-1") || parsed<uint8>("256") || parsed<uint8>("-1"));
}

TEST(StringUtils, OnlyToStringCutsALongText)
{
    const std::string text(3000, 'x');
    EXPECT_EQ(toString("%s", text.c_str()), text.substr(0, 2047));
    EXPECT_EQ(formatText("%s", text.c_str()), text);
}

TEST(StringUtils, WildcardsSplittingAndLineEnds)
{
    for (const char *pattern : {"*", "a*c", "a?c", "abc**", "a*?", "*b*c"})
        EXPECT_TRUE(matchWildcard("abc", pattern)) << pattern;
    for (const char *pattern : {"", "abc?", "A*", "*b", "a*??c"})
        EXPECT_FALSE(matchWildcard("abc", pattern)) << pattern;
    EXPECT_TRUE(matchWildcard("*ax", "*x"));

    std::vector<std::string> parts = {"old"};
    splitString("::a::::b:c::", "::", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b:c"}));
    EXPECT_EQ(addCarriageReturns("\na\nb\r\n"), "\na\r\nb\r\n");
}

TEST(UcString, Utf8CoversEveryUnitAndFallsBackToLatin1)
{
    EXPECT_EQ(ucstring(u"A\u07FF\u0800").toUtf8(), "A\xDF\xBF\xE0\xA0\x80");
    EXPECT_EQ(ucstring(u"a\u00FF\u0100").toString(), "a\xFF?");
    EXPECT_EQ(ucstring::makeFromUtf8("\xC3\xA9\xC3"), u"\u00C3\u00A9\u00C3");
    EXPECT_EQ(ucstring::makeFromUtf8("\xFC\x80\x80\x80\x80\x81"), u"\x01");

    ucstring all;
    for (uint32 unit = 0; unit <= 0xFFFF; ++unit)
        all.push_back(static_cast<char16_t>(unit));
    EXPECT_TRUE(ucstring::makeFromUtf8(all.toUtf8()) == all);
}

TEST(StringMappers, IdentifiersSurviveRepeatedCompression)
{
    CStaticStringMapper mapper;
    EXPECT_EQ((std::vector{mapper.add("b"), mapper.add("a"), mapper.add("b"), mapper.add("")}),
              (std::vector<uint32>{1, 2, 1, 0}));
    mapper.memoryUncompress();
    mapper.memoryCompress();
    mapper.memoryCompress();
    EXPECT_EQ(std::string(mapper.get(0), 5), std::string("\0b\0a\0", 5));
    mapper.memoryUncompress();
    EXPECT_EQ(mapper.add("c"), 3u);
    EXPECT_STREQ(mapper.get(2), "a");
    EXPECT_EQ(mapper.get(4), nullptr);
}

TEST(StringMappers, StreamsHoldTheTexts)
{
    const Bytes stored = CBytes().u32(2).str("x").str("").str("y").str("");
    CStaticStringMapper mapper;
    CStringIdMap interned;
    std::vector<TStaticStringId> numbers = {7, 7, 7};
    TStringId named = nullptr;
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
    EXPECT_EQ(named, interned.map("y"));
    EXPECT_EQ(empty, nullptr);

    CMemStream output;
    serialAll(output);
    EXPECT_EQ(Bytes(output.bytes().begin(), output.bytes().end()), stored);
}

} // namespace
