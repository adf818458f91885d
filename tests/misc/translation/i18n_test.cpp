/*
 * Checks how translation text is decoded, saved, preprocessed, parsed and looked up. The fixture
 * makes a fresh temporary directory the working directory, so short relative names such as "f"
 * reach files that the test has just written. Preprocessed output is compared exactly, including
 * the marker lines that tie it back to a source file and line. Faults in the input are expected to
 * come out as logged warnings, which the fixture captures, and not as exceptions.
 */
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/translation/i18n.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

class I18N : public testing::Test
{
protected:
    std::string preprocess(const std::string &text)
    {
        Dir.write("f", text);
        // Starts with old content, so a read that appended to the text or left it alone would show
        // up in every comparison.
        ucstring result = "stale";
        CI18N::readTextFile("f", result, true, false, true);
        return result.toUtf8();
    }

    // The line that the preprocessor puts in front of text to say which file and line comes next.
    // It appears at the start of a file and again wherever a directive or an include broke the
    // sequence.
    static std::string marker(int line, const std::string &name = "f")
    {
        return "#fileline \"" + name + "\" " + std::to_string(line) + '\n';
    }

    // The order of these members matters: the working directory is left again before the temporary
    // directory is destroyed.
    CTempDir Dir;
    CWorkingDir Working{Dir.path()};
    CLogCapture Log;
};

TEST_F(I18N, DecodesByTheMarkAndNeverGuesses)
{
    // A mark decides the encoding and is not part of the text. Without one, each byte becomes one
    // character, so C3 A9 reads as two characters unless UTF-8 is forced, which makes it a single
    // U+00E9.
    const struct
    {
        Bytes Stored;
        bool ForceUtf8;
        std::u16string Text;
    } cases[] = {{{0xFF, 0xFE}, false, u""},
                 {{0xFF, 0xFE, 0xAC, 0x20}, false, u"\u20AC"},
                 {{0xFE, 0xFF, 0x20, 0xAC}, false, u"\u20AC"},
                 {{0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, false, u"\u00E9"},
                 {{0xC3, 0xA9}, false, u"\u00C3\u00A9"},
                 {{0xC3, 0xA9}, true, u"\u00E9"}};
    ucstring text;
    for (const auto &[stored, forceUtf8, expected] : cases)
    {
        CI18N::readTextBuffer(stored, text, forceUtf8);
        EXPECT_EQ(text, expected);
    }
    // Three bytes cannot be whole 16-bit units. The read must raise this assertion and also clear
    // the text left by the last case.
    const CExpectedAssertion oddSize("(size & 1) == 0");
    CI18N::readTextBuffer(Bytes{0xFF, 0xFE, 0x41}, text);
    EXPECT_TRUE(text.empty());
}

TEST_F(I18N, SavesWithAMarkAndConvertsLineEnds)
{
    CI18N::saveTextFile("wide", u"\u20AC", false);
    EXPECT_EQ(Dir.readBytes("wide"), (Bytes{0xFF, 0xFE, 0xAC, 0x20}));
    CI18N::saveTextFile("ends", "\r\n\ra\n");
    EXPECT_EQ(Dir.readText("ends"), "\xEF\xBB\xBF\r\n\ra\n");

    ucstring text;
    // A CR LF pair is one line end and a lone CR or LF is one too, so "\r\n\ra\n" holds three of
    // them.
    CI18N::readTextFile("ends", text, false, false, false, CI18N::LineFormatLf);
    EXPECT_EQ(text.toString(), "\n\na\n");
    CI18N::readTextFile("ends", text, false, false, false, CI18N::LineFormatCrLf);
    EXPECT_EQ(text.toString(), "\r\n\r\na\r\n");
    CI18N::readTextFile("missing", text, false, true, false, CI18N::LineFormatAsIs, false);
    EXPECT_EQ(text.toString(), "\r\n\r\na\r\n") << "a name that the search paths lack leaves the text as it was";
    CI18N::readTextFile("missing", text, false, false);
    EXPECT_TRUE(text.empty() && Log.contains("file 'missing' does not exist"));
}

TEST_F(I18N, PreprocessesConditionsAndIncludes)
{
    EXPECT_EQ(preprocess(""), marker(1));
    EXPECT_EQ(preprocess("#define A\n # ifdef A\n x\n#endif\ny"), marker(1) + marker(2) + marker(3) + " x\ny");
    EXPECT_EQ(preprocess("#ifdef B\n#ifndef C\n#include \"no\"\n#endif\nx\n#endif\ny"),
              marker(1) + marker(2) + marker(7) + "y");

    // The nested include names "beside" without a directory, so it has to be looked for next to
    // the file that includes it and not in the working directory.
    Dir.write("d@1/\xC3\xA9", "#include \"beside\"\n");
    Dir.write("d@1/beside", "z\n");
    EXPECT_EQ(preprocess("#include \"d@1/\xC3\xA9\"\n#optional \"no\"\n"),
              marker(1) + marker(1, "d@1/\xC3\xA9") + marker(1, "d@1/beside") + "z\n" + marker(2, "d@1/\xC3\xA9") +
                  marker(2) + marker(3));
    EXPECT_FALSE(Log.contains("Error") || Log.contains("Cannot include file"));

    // A line end has to be added after the included text, or the next marker would become part of
    // the comment on its last line.
    Dir.write("unended", "a = 1; // no line end");
    EXPECT_EQ(preprocess("#include \"unended\"\nb"),
              marker(1) + marker(1, "unended") + "a = 1; // no line end\n" + marker(2) + "b");
}

TEST_F(I18N, AnIncludedFileIsReadWhereItWasFoundEvenWithTheSearchPaths)
{
    Dir.write("inc", "local\n");
    Dir.write("data/inc", "elsewhere\n");
    Dir.write("f", "#include \"inc\"\n");
    // Both directories now offer an "inc", and the one in the working directory, beside the
    // including file, must win.
    CPath::addSearchPath("data", false, false);
    ucstring result;
    CI18N::readTextFile("f", result, true, true, true);
    EXPECT_EQ(result.toUtf8(), marker(1) + marker(1, "inc") + "local\n" + marker(2));
    // The search path would otherwise stay in force for the tests that follow.
    CPath::releaseInstance();
}

TEST_F(I18N, PreprocessorFaultsAreWarnings)
{
    const std::pair<const char *, const char *> cases[] = {
        {"\n#endif", "Preprocess: In file f(2) : Error found '#endif' without matching #if"},
        {"#else", "f(1) : Error unrecognized preprocessor command"},
        {"#ifndef", "f(1) : Error parsing #ifndef command"},
        {"#include <a>", "f(1) : Error parsing include file command"},
        {"#include \"no\"", "f(1) : Cannot include file 'no'"},
        {"#ifdef A\n#ifdef B", "Preprocess: Missing 2 closing #endif after parsing f"},
        {"#include \"f\"\n#include \"f\"\n", "nested too deeply"}};
    // The log is not cleared between cases, so each expected text has to be one that no earlier
    // case produces.
    for (const auto &[text, warning] : cases)
    {
        preprocess(text);
        EXPECT_TRUE(Log.contains(warning)) << warning;
    }
    Log.clear();
    // The definition made by the outer reading is seen by the inner one, which then skips its
    // block, so the recursion ends at the second level.
    preprocess("#ifndef GUARD\n#define GUARD\n#include \"f\"\n#endif\n");
    EXPECT_FALSE(Log.contains("nested too deeply"));
}

TEST_F(I18N, AFileInACycleOfIncludesIsReadDownToTheDepthLimitOnlyOnce)
{
    std::string includesOfF;
    std::string includesOfG;
    // With thirty includes in each file, reading every one down to the depth limit would multiply
    // the work by thirty at each level.
    for (int line = 0; line < 30; ++line)
    {
        includesOfF += "#include \"f\"\n";
        includesOfG += "#include \"./g\"\n";
    }
    // Creates the directory that "sub/../f" passes through. The cycle is spelled in roundabout
    // ways, so it can be recognised only if different spellings count as the same file.
    Dir.write("sub/unused", "");
    Dir.write("g", "#include \"sub/../f\"\n" + includesOfG);
    const std::pair<std::string, std::string> cycles[] = {{"itself", includesOfF}, {"through another", includesOfG}};
    for (const auto &[cycle, text] : cycles)
    {
        const std::string output = preprocess(text);
        int reads = 0;
        for (size_t found = output.find(" 1\n"); found != std::string::npos; found = output.find(" 1\n", found + 1))
            ++reads;
        EXPECT_LE(reads, 70) << cycle;
        EXPECT_TRUE(Log.contains("nested too deeply")) << cycle;
    }

    // A file beside the cycle is still read.
    Dir.write("cycle", "#include \"cycle\"\n");
    Dir.write("beside", "kept\n");
    Dir.write("both", "#include \"cycle\"\n#include \"beside\"\n");
    EXPECT_NE(preprocess("#include \"both\"\n").find("kept"), std::string::npos);
}

TEST_F(I18N, FilesThatIncludeOthersTwiceStopAtABoundedText)
{
    // Each level includes the next twice: 2^14 inclusions, and as many lines "x", if nothing stops them.
    constexpr int Levels = 14;
    const auto level = [](int number) { return "level" + std::to_string(number); };
    for (int number = 0; number < Levels; ++number)
        Dir.write(level(number), "#include \"" + level(number + 1) + "\"\n#include \"" + level(number + 1) + "\"\n");
    Dir.write(level(Levels), "x\n");
    const std::string doubled = preprocess("#include \"" + level(0) + "\"\n");
    int lines = 0;
    // Starting again one character later lets the line end after one "x" serve as the one before
    // the next.
    for (size_t found = doubled.find("\nx\n"); found != std::string::npos; found = doubled.find("\nx\n", found + 1))
        ++lines;
    EXPECT_GT(lines, 1000);
    EXPECT_LE(lines, 4096);
    EXPECT_TRUE(Log.contains("Includes make the text too long"));

    // Few inclusions of a long file: 20 million units if nothing stops them.
    Log.clear();
    Dir.write("long", std::string(size_t{1} << 20, 'a') + '\n');
    std::string includes;
    for (int copy = 0; copy < 20; ++copy)
        includes += "#include \"long\"\n";
    // Each copy adds a little over 2^20 units, so a result below 18 times 2^20 holds fewer than
    // eighteen of the twenty copies.
    EXPECT_LT(preprocess(includes).size(), size_t{18} << 20);
    EXPECT_TRUE(Log.contains("Includes make the text too long"));
}

TEST_F(I18N, MarkedStringsReadBackAndReportFaults)
{
    CRandom random;
    ucstring text;
    // The ten characters include both marks, the backslash, letters that mean something after a
    // backslash, and slashes that can look like the start of a comment.
    for (int count = 0; count < 500; ++count)
        text += "[]\\\n\tndt /"[random.next() % 10];
    ucstring marked = CI18N::buildMarkedString('[', ']', text);
    CI18N::stripComments(marked);
    ucstring parsed;
    CI18N::TPosition position = marked.cbegin();
    EXPECT_TRUE(CI18N::parseMarkedString('[', ']', position, marked.cend(), parsed));
    EXPECT_EQ(parsed, text);

    // In order: no opening mark, an opening mark inside the text, an unknown escape (113 is the
    // code of q), and an end in the middle of an escape.
    const std::pair<ucstring, const char *> faults[] = {{"a]", "Malformed or non existent"},
                                                        {"[a[]", "non escaped openmark ["},
                                                        {"[\\q]", "escape code \\q (char value : 113)"},
                                                        {"[a\\", "Missing end"}};
    for (const auto &[faulty, warning] : faults)
    {
        position = faulty.cbegin();
        EXPECT_FALSE(CI18N::parseMarkedString('[', ']', position, faulty.cend(), parsed));
        EXPECT_TRUE(Log.contains(warning)) << warning;
    }
}

TEST_F(I18N, SkipBlanksCollectsComments)
{
    const ucstring text = " /* a */ // b\n/*/ c */x";
    ucstring comments;
    CI18N::TPosition position = text.cbegin();
    CI18N::skipBlanks(position, text.cend());
    EXPECT_EQ(*position, u'/');
    CI18N::skipBlanks(position, text.cend(), &comments);
    EXPECT_EQ(*position, u'x');
    EXPECT_EQ(comments.toString(), "/* a */\r\n// b\n/*/ c */\r\n");
}

TEST_F(I18N, TranslatesWithAFallbackAndAPlaceholder)
{
    // Real line ends and tabs inside the brackets only lay out the file, and the break in the text
    // comes from the escaped n. The slashes within the brackets are text, and the first of the two
    // "hi" entries is kept.
    Dir.write("fr.uxt", "LanguageName [Francais] // name\n/* c */ hi [a\\n\r\n\t b\\] //] hi [again]");
    Dir.write("en.uxt", "LanguageName [English] bye [Bye]");
    CI18N::loadLanguage("fr", "en");
    EXPECT_EQ(CI18N::currentLanguageName().toString(), "Francais");
    EXPECT_EQ(CI18N::get("hi").toString(), "a\n b] //");
    EXPECT_TRUE(Log.contains("the label hi exists twice !"));
    // Four lookups of two missing labels must leave just two warnings, one for each label.
    for (int time = 0; time < 2; ++time)
    {
        EXPECT_EQ(CI18N::get("bye").toString(), "Bye");
        EXPECT_EQ(CI18N::get("none").toString(), "<NotExist:none>");
    }
    EXPECT_TRUE(CI18N::get("").empty());
    EXPECT_EQ(Log.count("did not exist in language fr"), 2);

    // The second entry is never closed, so the whole file is refused, including the entry before
    // it that could be read.
    CI18N::loadFromFilename(Dir.write("broken.uxt", "extra [x] cut [y"), true);
    EXPECT_FALSE(CI18N::hasLabel("extra"));
    CI18N::loadFromFilename(Dir.write("more.uxt", "hi [new]"), false);
    EXPECT_EQ(CI18N::get("hi").toString(), "new");
    EXPECT_TRUE(Log.contains("the label hi exist twice !"));
}

TEST_F(I18N, TheStoredHashHasItsLowHalfFirst)
{
    EXPECT_EQ(CI18N::hashText("abc"), 0x6088288820A82487u);
    EXPECT_EQ(CI18N::hashText(""), 0u);
    // The 32-bit halves change places: 60882888 20A82487 is written as 20A82487 60882888. Reading
    // swaps them back and accepts small letters.
    EXPECT_EQ(CI18N::hashToHexString(0x6088288820A82487), "20A8248760882888");
    EXPECT_EQ(CI18N::stringToHash("20a8248760882888"), 0x6088288820A82487u);
}

} // namespace
