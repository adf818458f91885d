/*
 * Checks the exception type and the text and number helpers of the runtime, mostly through tables
 * of input and expected output. The cases sit on both sides of a limit: where a unit changes,
 * where a value stops fitting its integer type, or where a buffer is full. Malformed numbers are
 * expected to give a value rather than an exception, whereas a power of two that does not fit
 * throws. Tests of logged text read it back through a capture.
 */
#include "support/log_capture.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/translation/i18n.h"

#include <gmock/gmock.h>

#include <limits>

using namespace KVMISC;
using namespace KVTEST;
using testing::ElementsAre;

namespace
{

template <class In, class Out>
using TCases = std::vector<std::pair<In, Out>>;

TEST(Exception, LogsItsReasonAndNeverReadsDataAsAFormat)
{
    const CLogCapture log;
    EXPECT_STREQ(Exception().what(), "Unknown Exception");
    EXPECT_STREQ(Exception("100%s%n").what(), "100%s%n");
    // The capture holds a single line, so the exception built without a reason logged nothing.
    EXPECT_THAT(log.lines(), ElementsAre("Exception will be launched: 100%s%n"));
    // A formatted reason is cut to 2047 characters.
    EXPECT_EQ(Exception("%s", std::string(3000, 'x').c_str()).what(), std::string(2047, 'x'));
}

TEST(Common, PowersOfTwo)
{
    // Values round up to the next power: 5 gives 8 with exponent 3. Zero is treated like 1. Just
    // above 1u << 31 the answer would be 2 to the 32nd, which does not fit, hence the exceptions
    // below.
    for (const auto &[value, exponent] : TCases<uint32, uint32>{{0, 0}, {1, 0}, {5, 3}, {8, 3}, {1u << 31, 31}})
    {
        EXPECT_EQ(getPowerOf2(value), exponent);
        EXPECT_EQ(nextPowerOf2(value), 1u << exponent);
    }
    EXPECT_THROW(nextPowerOf2((1u << 31) + 1), Exception);
    EXPECT_THROW(getPowerOf2(~0u), Exception);
    static_assert(isPowerOf2(0) && isPowerOf2(64) && !isPowerOf2(6) && !isPowerOf2(-2));
}

TEST(Common, IntegersInAnyBase)
{
    EXPECT_EQ(atoiInt64("7fffFFFFffffffff", 16), std::numeric_limits<sint64>::max());
    // The digit 9 keeps its value even in base 8: 1 * 8 + 9 = 17.
    EXPECT_EQ(atoiInt64("19", 8), 17);
    // Reading stops at the first character that is no digit, and leading spaces are not skipped. A
    // plus may come before the minus.
    for (const auto &[text, value] : TCases<const char *, sint64>{{"12z", 12}, {"+-5", -5}, {"-", 0}, {" 1", 0}})
        EXPECT_EQ(atoiInt64(text), value) << text;

    // The longest text is the smallest number in base 2: a sign, 64 digits and the terminator make
    // 66.
    char text[66];
    int64ToText(-255, text, 16);
    EXPECT_STREQ(text, "-ff");
    int64ToText(std::numeric_limits<sint64>::min(), text, 2);
    EXPECT_EQ(text, "-1" + std::string(63, '0'));
    int64ToText(5, text, 1);
    EXPECT_STREQ(text, "");
}

TEST(Common, SizesAndDurations)
{
    // A unit is kept up to 8191 and the rest is cut off, so 8388607 bytes are 8191KB. Terabytes
    // are the last unit and grow without a limit.
    for (const auto &[bytes, text] : TCases<uint64, const char *>{
             {0, "0B"}, {8191, "8191B"}, {8192, "8KB"}, {8388607, "8191KB"}, {uint64{1} << 60, "1048576TB"}})
        EXPECT_EQ(formatByteCount(bytes), text);
    // Each larger unit takes over once it counts 3, so 179 minutes and 59 seconds still show as
    // 179mn.
    for (const auto &[seconds, text] :
         TCases<uint32, const char *>{{179, "179s"}, {180, "3mn"}, {10799, "179mn"}, {10800, "3h"}, {259200, "3d"}})
        EXPECT_EQ(formatSeconds(seconds), text);
    // Units are case sensitive here, so 3kB counts as 3 bytes. The last case exceeds 64 bits and
    // gives 0, where wrapping around would give 1GB.
    for (const auto &[text, bytes] : TCases<const char *, uint64>{{"1KB", 1024},
                                                                  {"12B", 12},
                                                                  {"KB", 0},
                                                                  {"3kB", 3},
                                                                  {" 1", 0},
                                                                  {"4GB", uint64{1} << 32},
                                                                  {"17179869183GB", ~uint64{0} << 30},
                                                                  {"17179869185GB", 0}})
        EXPECT_EQ(parseByteCount(text), bytes) << text;
    for (const auto &[text, shown] : TCases<const char *, const char *>{{"8192", "8KB"},
                                                                        {"9223372036854775808", "8388608TB"},
                                                                        {"18446744073709551615", "16777215TB"},
                                                                        {"18446744073709551616", "0B"},
                                                                        {"-1", "0B"},
                                                                        {"x", "0B"}})
        EXPECT_EQ(formatByteCountText(text), shown) << text;
    // The result has 32 bits: 49710 days are 4294944000 seconds and fit, one day more does not and
    // gives 0. 4gb is exactly 2 to the 32nd, so it gives 0 too.
    for (const auto &[text, value] : TCases<const char *, uint32>{{"30mn", 1800},
                                                                  {"2d", 172800},
                                                                  {"10kb", 10240},
                                                                  {"b", 0},
                                                                  {"-1h", 0},
                                                                  {"", 0},
                                                                  {"49710d", 4294944000},
                                                                  {"49711d", 0},
                                                                  {"4gb", 0}})
        EXPECT_EQ(parseSizeOrTime(text), value) << text;
}

TEST(Common, ThousandsAreGroupedFromFiveCharacters)
{
    // The separator is looked up rather than written out, so the test holds whatever text the
    // translation gives.
    const std::string separator = CI18N::get("uiThousandsSeparator").toUtf8();
    EXPECT_EQ(formatThousands("1234"), "1234");
    EXPECT_EQ(formatThousands("123456"), "123" + separator + "456");
    EXPECT_EQ(formatThousands("1234567"), "1" + separator + "234" + separator + "567");
}

TEST(Common, TextsStayWithinTheirBounds)
{
    // The percent sign is replaced as well as the line feed and the byte above ASCII.
    EXPECT_EQ(bytesToPrintableText(std::vector<uint8>{0x41, 0x25, 0x0A, 0xE9}), "A???");
    EXPECT_EQ(bytesToPrintableText(std::vector<uint8>(1001, 'x')).size(), 1036u);
    EXPECT_EQ(bytesToPrintableText(std::vector<uint8>(1001, 'x'), false).size(), 1001u);

    char buffer[4];
    EXPECT_EQ(formatIntoBuffer(buffer, 4, "%d", 123), 3);
    // Four digits leave no room for the terminator: the call returns -1, but the buffer holds the
    // first three, terminated.
    EXPECT_EQ(formatIntoBuffer(buffer, 4, "%d", 4567), -1);
    EXPECT_STREQ(buffer, "456");
}

TEST(Common, SplittingKeepsEmptyPiecesUnlessAsked)
{
    std::vector<std::string> pieces;
    // Each call replaces the contents of pieces. A separator at the end leaves an empty last
    // piece, and an empty text gives one empty piece.
    splitByString("a::::b::", "::", pieces);
    EXPECT_THAT(pieces, ElementsAre("a", "", "b", ""));
    splitByString("a,,b,", ",", pieces, true);
    EXPECT_THAT(pieces, ElementsAre("a", "b"));
    splitByString("", ",", pieces);
    EXPECT_THAT(pieces, ElementsAre(""));
}

TEST(Common, CaretStandsUnderItsBit)
{
    CLog log;
    const CLogCapture shown(log);
    // 0x85 in ten digits is 0010000101. Bit 0 is the rightmost, in column 9 counted from 0, so the
    // caret for bit 2 follows seven spaces.
    displayByteBits(0x85, 10, 2, true, log);
    EXPECT_THAT(shown.lines(), ElementsAre("0010000101", "       ^ beginpos=2"));
}

} // namespace
