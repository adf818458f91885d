/*
 * Fixes the behaviour of the string class at its edges, mostly through one-line cases whose
 * expected result sets the rule. Searching, number reading, block matching, quoting, XML encoding,
 * splitting and file access are covered in turn. Where two methods undo each other, random texts
 * are also sent there and back.
 */
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/text/sstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace KVMISC;
using namespace KVTEST;
using S = CSString;

namespace
{

TEST(SString, SearchesTrimsAndChecks)
{
    // The vertical tab is not among the characters that strip removes, so it also shields what
    // comes before it.
    EXPECT_EQ(S("\t\x1A a\v\r\n").strip(), "a\v");
    // The match would begin at the last character and run past the end. An empty text is never
    // found, whereas std::string would find it at 0.
    EXPECT_EQ(S("xa").find("ab"), S::npos);
    EXPECT_EQ(S("xa").find(""), S::npos);
    EXPECT_EQ(S("xabc").findNoCase("ABC"), 1u);
    // Matches are taken from the left without overlap: the first two letters become b and the
    // third stays.
    EXPECT_EQ(S("aaa").replace("aa", "b"), "ba");
    EXPECT_EQ(S("abc")[9], '\0');
    EXPECT_TRUE(S("\"my file\"").isValidFileName() && S("\"\"").isValidFileName() && S("_a1").isValidKeyword() &&
                S("\x1A\xE9").isValidText());
    EXPECT_FALSE(S("my file").isValidFileName() || S("\"").isValidFileName() || S("1a").isValidKeyword() ||
                 S("a\x01").isValidText());
}

TEST(SString, IntegersAreStrict)
{
    // The whole unsigned range is accepted and wraps, so the largest value reads as -1.
    EXPECT_EQ(S("4294967295").asInt(), -1);
    EXPECT_EQ(S("-2147483648").asInt(), -2147483647 - 1);
    EXPECT_EQ(S("18446744073709551615").asInt64(), -1);
    // 4294967297 is 2 to the 32nd plus 1 and would read as 1 if it were merely cut to 32 bits.
    // Zero shows that it was refused.
    for (const char *text : {"4294967297", "-2147483649", " 1", "1 ", "-", ""})
        EXPECT_EQ(S(text).asInt(), 0) << text;
    EXPECT_EQ(S("2147483648").asSignedInt(), 0);
    EXPECT_EQ(S("+5").asUnsignedInt(), 0u);
}

TEST(SString, RealsAreReadAsTheCLibraryReadsThem)
{
    // Unlike the integers, reals allow leading blanks and trailing text.
    EXPECT_EQ(S(" 1.5abc").asDouble(), 1.5);
    EXPECT_EQ(S("0x10").asDouble(), 16);
    EXPECT_EQ(S("-inf").asDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(S("nan").asDouble()));
    EXPECT_EQ(S("abc").asDouble(), 0);
}

TEST(SString, FindsTheEndOfABlock)
{
    // Crossed brackets give 0, the position of the opening one, while an unclosed block gives the
    // length of the text.
    EXPECT_EQ(S("(a[b)c]").findBlockEnd(false, true, true), 0u);
    // The bracket at 2 is inside quotes and does not count, so the block ends at 4.
    EXPECT_EQ(S("(\")\")").findBlockEnd(false, true, true), 4u);
    EXPECT_EQ(S("(abc").findBlockEnd(false, true, true), 4u);
    EXPECT_EQ(S("<a>").findBlockEnd(true, true, true), 2u);
    // The last flag makes a doubled quote part of the string. Without it, the same text is two
    // strings side by side.
    EXPECT_TRUE(S(R"("a""b")").isOneBlock(false, false, true));
    EXPECT_FALSE(S(R"("a""b")").isOneBlock(false, false, false) || S("(a)(b)").isOneBlock() || S("\"").isOneBlock());
    // Nesting this deep would exhaust the stack if each level took a recursive call.
    EXPECT_TRUE(S(std::string(500000, '(') + std::string(500000, ')')).isOneBlock());
}

TEST(SString, QuotesAndEncodes)
{
    EXPECT_EQ(S("a\x01\"\xE9").quote(true, false), R"("a\x01\"\xe9")");
    EXPECT_EQ(S("a\"b").quote(false, true), R"("a""b")");
    // Octal 101 and hexadecimal 41 are both the letter A, and an unknown escape such as \q gives
    // the bare character.
    EXPECT_EQ(S(R"("A\101B\x41z\q")").unquote(), "AABAzq");
    EXPECT_EQ(S("c:/x.y").quoteUnlessPlain() + S("1.5").quoteUnlessPlain(), "c:/x.y\"1.5\"");
    EXPECT_EQ(S("<&\t\xE9").encodeXML(true), "&lt;&amp;&#x09;&#xE9;");
    // Entities it does not know, or that have no digits, stay as they are. A code above 255 keeps
    // its low byte, so 0x141 becomes 0x41, the letter A.
    EXPECT_EQ(S("&#x41;&#X42;&lt;&apos;&#x;&#x141;").decodeXML(), "AB<&apos;&#x;A");
    EXPECT_FALSE(S("a&b").isXMLEncoded() || S("a&#xZZ;").isXMLEncoded() || S("abc").hasXMLEntities());
    EXPECT_TRUE(S("a&amp;b").hasXMLEntities());

    CRandom random;
    for (int round = 0; round < 200; ++round)
    {
        S text;
        // Odd rounds use any byte. Even rounds draw from ten characters that can form escapes and
        // entities by chance, such as "&#x41;", which would come back as A if the ampersand were
        // not encoded.
        for (int count = round % 20; count > 0; --count)
            text += round % 2 ? static_cast<char>(random.next()) : "\"\\&;#x41'\n"[random.next() % 10];
        EXPECT_EQ(text.quote().unquote(), text);
        EXPECT_EQ(text.encodeXML(true).decodeXML(), text);
        EXPECT_TRUE(text.encodeXML(true).isXMLEncoded(true)) << text;
    }
}

TEST(SString, TakesPartsFromTheFront)
{
    S text = "k=ab::a(b c)d e";
    EXPECT_EQ(text.splitAt('=', true), "k");
    EXPECT_EQ(text.splitAt("::", true), "ab");
    // A block starts a new token, and the blank inside it does not end that token. Once the text
    // is used up, the token is empty.
    for (const char *token : {"a", "(b c)d", "e", ""})
        EXPECT_EQ(text.takeToken(" ", true), token);

    EXPECT_EQ(S("f(a,b),c").upToOutsideBlocks(','), "f(a,b)");
    EXPECT_EQ(S("\"//\" a // b").splitAtLineComment(), "\"//\" a ");
    // An operator counts as a word of its own: x, + and y.
    EXPECT_EQ(S(" x+y\n").wordCount(), 3u);
    EXPECT_EQ(S("one \"two words\"").wordOrQuotedAt(1), "two words");
    // Blank lines are not counted, and the line loses its leading blanks but keeps the trailing
    // one.
    EXPECT_EQ(S("a\n \n  b \nc").lineAt(1), "b ");
}

TEST(SString, SplitsIntoListsAndJoins)
{
    S::TList lines, parts, kept, words;
    S("a\r\n\nb\n").splitIntoLines(lines);
    // The empty line in the middle is kept, but the final line break does not begin another line.
    EXPECT_EQ(lines, (S::TList{"a", "", "b"}));
    EXPECT_TRUE(S("a,,(b,c),").splitByChar(',', parts));
    // A separator at the very end adds no empty part, and a comma inside brackets does not split.
    EXPECT_EQ(parts, (S::TList{"a", "", "(b,c)"}));
    EXPECT_FALSE(S("a,(]").splitByChar(',', parts));
    S("a,;b").splitByAnyOf(",;", kept, false, true, true, true);
    // The separators are kept as items, with no empty part between neighbours.
    EXPECT_EQ(kept, (S::TList{"a", ",", ";", "b"}));
    S("a 'b c' ").splitIntoWordsOrQuoted(words);
    // Here the trailing blank does give an empty last word.
    EXPECT_EQ(words, (S::TList{"a", "b c", ""}));
    EXPECT_EQ(S().join({"", "b", "c"}, ", "), "b, c");
}

TEST(SString, MovesWholeFiles)
{
    const CTempDir dir;
    const CLogCapture log;
    // The length is passed because the text contains a zero byte, where a C string would end.
    const S bytes("a\0\r\n", 4);
    S read = "old";
    EXPECT_FALSE(read.readFromFile(dir / "f"));
    // A failed read empties the string, so old content cannot be taken for the file's.
    EXPECT_EQ(read, "");

    // As long as the bytes to be written, so comparing sizes alone would wrongly skip the first
    // write. The second write finds equal content and logs the one IGNORED line.
    dir.write("f", "same");
    EXPECT_TRUE(bytes.writeToFileIfDifferent(dir / "f") && bytes.writeToFileIfDifferent(dir / "f"));
    EXPECT_EQ(log.count("IGNORED"), 1);
    EXPECT_TRUE(read.readFromFile(dir / "f"));
    EXPECT_EQ(read, bytes);

    // Writing does not create the missing folder.
    EXPECT_FALSE(bytes.writeToFile(dir / "no/f"));
    EXPECT_TRUE(log.contains("Failed to open file for writing: "));
}

} // namespace
