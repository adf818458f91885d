/*
 * Writes small configuration texts into a temporary directory, reads them through CConfigFile and
 * checks the resulting values, errors, log lines, saved text and callbacks. Each test gets its own
 * directory, log capture and configuration from the fixture, and relative file names resolve in
 * that directory. Most checks compare a variable as one string, its type letter followed by its
 * values, so a wrong type fails as clearly as a wrong number. Where a file is saved, a second
 * CConfigFile often reads it back to show that nothing was lost.
 */
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/text/string_utils.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace KVMISC;
using namespace KVTEST;
using CVar = CConfigFile::CVar;

namespace
{

/// The type's letter and the values, as in "I 1 2".
std::string describe(const CVar &variable)
{
    // The type's number picks the letter, so the order of the letters must follow the order of
    // CVar's types.
    std::string text(1, "UISR"[variable.Type]);
    // A variable without values gives the letter alone, which is why "a = {};" is expected as "U".
    for (uint32 index = 0; index < variable.size(); ++index)
        text += ' ' + variable.asString(static_cast<sint32>(index));
    return text;
}

std::string repeated(const std::string &text, int count)
{
    std::string all;
    for (int time = 0; time < count; ++time)
        all += text;
    return all;
}

// Only Error is caught: an exception of another type leaves the function and fails the test. When
// nothing is thrown, the fixed text differs from the expected message and shows up in the failure.
template <class Error>
std::string messageOf(const auto &action)
{
    try
    {
        action();
    }
    catch (const Error &error)
    {
        return error.what();
    }
    return "nothing thrown";
}

// The order of the members matters. Working needs the path of Dir, and destruction runs backwards,
// so Config goes while the log capture and the directory still exist.
class ConfigFile : public testing::Test
{
protected:
    // Loading again in the same test overwrites main.cfg, so a test can change the file between
    // two readings.
    void load(const std::string &text) { Config.load(Dir.write("main.cfg", text)); }
    std::string value(const char *name) const { return describe(Config.getVar(name)); }

    CTempDir Dir;
    CWorkingDir Working{Dir.path()};
    CLogCapture Log;
    CConfigFile Config;
};

TEST_F(ConfigFile, EvaluatesExpressionsAndLists)
{
    // The left operand or the first list element sets the type, and the others are converted to
    // it: 2 * 1.9 is 2 * 1 = 2, and 1.e30 in an integer list is clamped to 2147483647. Integer
    // sums wrap and quotients are cut towards zero, so -7 / 2 is -3. A leading zero does not mean
    // octal. Text to the right of * or / leaves the number as it was, an unknown name is text, and
    // a list used in a sum gives its first value. Inside a block comment, both // and quotes hide
    // a closing mark.
    const std::pair<std::string, std::string> cases[] = {
        {"a = 010;", "I 10"},
        {"a = 0xFFFFFFFF;", "I -1"},
        {"a = {1., .5e-1, 2.E+1};", "R 1.000000 0.050000 20.000000"},
        {"a = {7 / 2, -7 / 2, 2 * 1.9, 1 + 2 * 3, 9 - 3 - 2, -(2 - 5), --1};", "I 3 -3 2 7 4 3 1"},
        {"a = {2147483647 + 1, -2147483648, 0, 1.e30};", "I -2147483648 -2147483648 0 2147483647"},
        {"a = 7.0 / 2;", "R 3.500000"},
        {R"(a = {5 + "3x", 5 * "3", 5 / "0"};)", "I 8 5 5"},
        {R"(a = {"x" + 1, "x" + 1.5, "x" - 1, -"x", 2, unknown, "\n"};)", R"(S x1 x1.500000 x x 2 unknown \n)"},
        {R"(a = {1, 2.7, "3",};)", "I 1 2 3"},
        {"a = {};", "U"},
        {"b = {5, 6}; n = {}; a = b + n;", "I 5"},
        {"a = 1 /* b = 2; */ ; /* a = 3;", "I 1"},
        {"a = 1; /* // */ a = 2;\n\"*/\" a = 3; */", "I 1"},
        {"a = {1, 2}; a += {3}; a += {\"x\"};", "I 1 2 3"},
        {"a = .5; a += {1.5, 2.};", "R 0.500000 1.500000 2.000000"},
        {"a = \"x\"; a += {\"y\"};", "S x y"},
        {"a = {}; a += {1}; a += {};", "I 1"},
        {"a = \"\xC3\xA9" + std::string(5000, 'x') + "\";", "S \xC3\xA9" + std::string(5000, 'x')},
        {"a = " + std::string(100001, '-') + std::string(500, '(') + '1' + std::string(500, ')') + ';', "I -1"},
    };
    for (const auto &[text, expected] : cases)
    {
        // Without this, an "a" left by the case before could pass for one that this case failed to
        // set.
        Config.clear();
        load(text);
        // The message is cut to 80 characters because the longest case has more than 100,000. Its
        // odd number of minus signs makes the 1 negative.
        EXPECT_EQ(value("a"), expected) << text.substr(0, 80);
    }
}

TEST_F(ConfigFile, FindsEachOfThousandsOfVariablesByName)
{
    // Each value names the one before it, so that one variable found wrong, or not at all, shows in all the rest.
    constexpr int count = 3000;
    std::string text = "v0 = 1;\n";
    // v0 is 1 and each step adds 1, so v2999 is 3000. The list starts at v1 and so holds 2 to
    // 3000.
    for (int index = 1; index < count; ++index)
        text += toString("v%d = v%d + 1; list += {v%d};\n", index, index - 1, index);
    // Setting v10 to 0 this late must not change v11 and those after it, since each took its value
    // when its own statement was read. "after" copies v5, which is 6, through the variable that
    // the callback adds.
    text += "v10 = 0; again = v10; missing = {nowhere}; after = added;\n";
    // A callback that adds a variable in the middle of the parse: the statements after it find that one too.
    Config.setCallback("v2000", [&](CVar &) { Config.insertVar("added", Config.getVar("v5")); });
    load(text);

    EXPECT_EQ(value("v2999"), "I 3000");
    EXPECT_EQ(value("again"), "I 0");
    EXPECT_EQ(value("missing"), "S nowhere");
    EXPECT_EQ(value("after"), "I 6");
    const CVar &list = Config.getVar("list");
    // This must stop the test on failure, as the loop below reads every index up to count - 2.
    ASSERT_EQ(list.size(), uint32(count - 1));
    for (int index = 1; index < count; ++index)
        EXPECT_EQ(list.asInt(index - 1), index + 1) << index;
    // The five besides the v's are list, again, missing, added and after.
    EXPECT_EQ(Config.getVarCount(), uint32(count + 5));
}

TEST_F(ConfigFile, AnErrorTellsItsLineAndCauseAndKeepsEarlierStatements)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a = 1e3;", "(2) : expected ';' but found 'e3'"},
        {"a = 0X1F;", "(2) : expected ';' but found 'X1F'"},
        {"a = 1 // no end\n\nb = 2;", "(4) : expected ';' but found 'b'"},
        {"a = {,};", "(2) : expected a value"},
        {"a = {1,\n", "(3) : expected a value but found the end of the file"},
        {"a = 1 / 0.5;", "(2) : division by zero"},
        {"a = 0x80000000 / -1;", "(2) : the quotient does not fit"},
        {"a = 4294967296;", "(2) : the number does not fit"},
        {"a = " + std::string(100000, '('), "(2) : parentheses are nested too deeply"},
        // Each use of a name is a copy: 70 uses of a 1 MB text would build 70 MB from a file of 1 MB.
        {"s = \"" + std::string(1 << 20, 'x') + "\"; a = {s" + repeated(", s", 69) + "};", "(2) : the texts grow"},
        {"s = \"xxxx\";" + repeated(" s = s + s;", 24), "(2) : the texts grow"},
    };
    for (const auto &[text, expected] : cases)
    {
        Config.clear();
        Log.clear();
        EXPECT_THROW(load("first = 1;\n" + text), EParseError) << expected;
        EXPECT_TRUE(Log.contains("main.cfg" + expected)) << Log.text();
        // Statements read before the error keep their effect, while the one that failed leaves no
        // variable behind.
        EXPECT_TRUE(Config.exists("first"));
        EXPECT_FALSE(Config.exists("a"));
    }
}

TEST_F(ConfigFile, AChainBuildsNoMoreTextThanOneFileMay)
{
    // Each file on its own builds 16 MB, and stays within the bounds.
    const auto doubling = [](const char *name)
    { return toString("%s = \"xxxxxxxx\";", name) + repeated(toString(" %s = %s + %s;", name, name, name), 21); };
    Dir.write("root.cfg", doubling("r"));
    // The text of all files in the chain counts together: main.cfg passes, and its root file is
    // the one that goes over the bound, so the log names root.cfg.
    EXPECT_THROW(load("RootConfigFilename = \"root.cfg\";" + doubling("a")), EParseError);
    EXPECT_TRUE(Log.contains("root.cfg(1) : the texts grow")) << Log.text();
    EXPECT_EQ(Config.getVar("a").asString().size(), size_t(1) << 24);
    // Read alone, the same root file loads in full, which shows that the sum was refused and not
    // the file.
    CConfigFile root;
    root.load("root.cfg");
    EXPECT_EQ(root.getVar("r").asString().size(), size_t(1) << 24);
}

TEST_F(ConfigFile, AnErrorInAnIncludedFileNamesIt)
{
    Dir.write("part.cfg", "b = 1;\n\nc = ;\n");
    const auto loadMain = [&] { load("a = 1;\n#include \"part.cfg\"\n"); };
    // The exception names the file that was loaded but gives the line within the included file.
    // The log line below names part.cfg itself.
    const std::string expected = "Parse error on the \"" + Dir / "main.cfg" + "\" file, line 3";
    EXPECT_EQ(messageOf<EParseError>(loadMain), expected);
    EXPECT_TRUE(Log.contains("CF: Parsing error in file part.cfg line 3, look in 'debug_main.cfg'"));
    // After an error the text with its includes expanded is left in debug_main.cfg, where
    // #fileline marks tell which file and line each piece came from.
    EXPECT_NE(Dir.readText("debug_main.cfg").find("#fileline \"part.cfg\" 1\nb = 1;"), std::string::npos);

    // A directory of the same name keeps the debug file from being written. That second failure
    // must not replace the parse error.
    Dir.remove("debug_main.cfg");
    Dir.makeDir("debug_main.cfg");
    EXPECT_EQ(messageOf<EParseError>(loadMain), expected);
}

TEST_F(ConfigFile, AChainObeysPrecedenceAndStopsAtACycle)
{
    // Both the included file and the root file are named without their directory, and are found
    // beside the file that names them although the working directory is one level up.
    Dir.write("sub/one.cfg", "#include \"part.cfg\"\nRootConfigFilename = \"two.cfg\"; a = 1; x = {1, 2};");
    Dir.write("sub/part.cfg", "i = 1;");
    Dir.write("sub/two.cfg", "RootConfigFilename = \"three.cfg\"; a = 2; i = 2; b = 2; c = 2; x += {3};");
    // This names the first file again and closes the circle. The reading logs that once and stops
    // there.
    Dir.write("sub/three.cfg", "RootConfigFilename = \"one.cfg\"; b = 3; x += {};");
    Config.load("sub/one.cfg");

    EXPECT_EQ(Config.FileNames, (std::vector{Dir / "sub/one.cfg", Dir / "sub/two.cfg", Dir / "sub/three.cfg"}));
    // The loaded file wins over its root files, also for i, which it only includes. Between root
    // files the later one wins, so b is 3. A root file's "+=" puts its values in front, so x is 3
    // 1 2, and adding an empty list changes nothing.
    EXPECT_EQ(value("a") + value("i") + value("b") + value("c") + value("x"), "I 1I 1I 3I 2I 3 1 2");
    EXPECT_EQ(Log.count("already in the chain"), 1);
}

TEST_F(ConfigFile, AReadingAfterAFailedOneKeepsTheLoadedFilesOwnValues)
{
    // The first statement is read before the second fails, so x stays behind as a root file's
    // variable.
    Dir.write("root.cfg", "x = {1};\nbroken\n");
    EXPECT_THROW(load("RootConfigFilename = \"root.cfg\";"), EParseError);
    // The failed root file's x is an earlier file's, so the loaded file's "+=" makes it its own, in front.
    Dir.write("main.cfg", "RootConfigFilename = \"root.cfg\"; x += {5};");
    Dir.write("root.cfg", "x = {1};");
    // Nothing is cleared in between, so this reading meets the x of the failed one. Its 1 stays
    // behind the new 5, and the root file's plain "=" does not replace them.
    Config.reparse();
    EXPECT_EQ(value("x"), "I 5 1");
    EXPECT_FALSE(Config.getVar("x").FromRootFile);
}

TEST_F(ConfigFile, ReadsTheFileNamedUnlessAskedToLookItUp)
{
    // Two files share the name x.cfg, one on the search path with 1 and one outside it with 2, so
    // the value tells which was read.
    Dir.write("path/x.cfg", "a = 1;");
    CPath::addSearchPath(Dir / "path");
    Config.load(Dir.write("own/x.cfg", "a = 2;"));
    EXPECT_EQ(value("a"), "I 2");
    // The search path knows x.cfg, but a plain load looks only in the working directory. As the
    // name is known there, the search path logs nothing either.
    EXPECT_EQ(messageOf<EFileNotFound>([&] { Config.load("x.cfg"); }), "File \"" + Dir / "x.cfg" + "\" not found");
    EXPECT_FALSE(Log.contains("PATH: File"));
    // A file that the search path does not know either is reported by both.
    EXPECT_THROW(Config.load("Y.cfg"), EFileNotFound);
    const std::vector<std::string> lines = Log.lines();
    const auto missing = std::find(lines.begin(), lines.end(), "PATH: File (y.cfg) not found (" + Dir / "Y.cfg" + ")");
    // The next check reads the line after the one found, so that line has to exist.
    ASSERT_LT(missing + 1, lines.end());
    EXPECT_EQ(missing[1],
              "CF: Config file '" + Dir / "Y.cfg" + "' not found in the path '" + CPath::getCurrentPath() + "'");
    // With true as second argument the name goes through the search path. A name it does not know
    // then throws EPathNotFound instead of EFileNotFound.
    Config.load("x.cfg", true);
    EXPECT_EQ(value("a"), "I 1");
    EXPECT_THROW(Config.load("y.cfg", true), EPathNotFound);
    // The search path belongs to the whole program, so the entry must not stay for later tests.
    CPath::clearMap();
}

TEST_F(ConfigFile, SavesRealsWithTheDigitsThatGiveThemBack)
{
    load("r = 0.5;\n");
    const std::vector<double> reals = {1e-12, 0.1234567891234, -1e-300, 5e-324, 0.25, 1e-7};
    Config.getVar("r").setAsDouble(reals);
    ASSERT_TRUE(Config.save());
    // Ten decimals are written when they give the number back, as for 0.25. Otherwise as many
    // digits as needed are used: 1e-12 would become 0 with ten decimals. The mantissa keeps a dot
    // because the reader takes an exponent only after one.
    EXPECT_THAT(Dir.readText("main.cfg"),
                testing::HasSubstr("1.0e-12, 0.1234567891234, -1.0e-300, 4.9e-324, 0.2500000000, 0.0000001000 "));
    CConfigFile copy;
    copy.load("main.cfg");
    // The comparison is exact on purpose, as the written digits must lead back to the same double.
    for (uint32 index = 0; index < reals.size(); ++index)
        EXPECT_EQ(copy.getVar("r").asDouble(sint32(index)), reals[index]) << index;
}

TEST_F(ConfigFile, SavesItsOwnVariablesAndReadsThemBack)
{
    Dir.write("root.cfg", "hidden = 1;");
    // The file has CR LF line ends, and no carriage return may reach the standard output while it
    // is read.
    testing::internal::CaptureStdout();
    load("RootConfigFilename = \"root.cfg\";\r\nr = 0.5;\r\nl = {1,2,3,4,5,6,7};\r\ne = {}; s = a; s += b;\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout().find('\r'), std::string::npos);
    ASSERT_TRUE(Config.save());
    // Names are padded to 20 columns, a list breaks after six values, and an empty list keeps its
    // braces. The root file's "hidden" is not written, and line ends become plain LF.
    EXPECT_EQ(Dir.readText("main.cfg"), "RootConfigFilename   = \"root.cfg\";\n"
                                        "r                    = 0.5000000000;\n"
                                        "l                    = {\n\t1, 2, 3, 4, 5, 6, \n\t7 \n};\n"
                                        "e                    = {\n};\n"
                                        "s                    = {\n\t\"a\", \"b\" \n};\n");
    CConfigFile copy;
    copy.load("main.cfg");
    ASSERT_EQ(copy.getVarCount(), Config.getVarCount());
    for (uint32 position = 0; position < copy.getVarCount(); ++position)
        EXPECT_EQ(describe(copy.getVarAt(position)), describe(Config.getVarAt(position)));

    // The directory "gone" does not exist, so the file cannot be created and save reports it by
    // its result and in the log.
    Config.FileNames[0] = Dir / "gone/main.cfg";
    EXPECT_FALSE(Config.save());
    EXPECT_TRUE(Log.contains("CF: Couldn't create"));
}

TEST_F(ConfigFile, SavesItsOwnValuesOfTheVariablesThatARootFileTook)
{
    // The root file lies in roots, yet the base.cfg it names is found in the working directory.
    Dir.write("roots/root.cfg", "RootConfigFilename = \"base.cfg\"; b = 2; x += {0}; y += {};");
    Dir.write("base.cfg", "c = 3;");
    load("RootConfigFilename = {\"roots/root.cfg\"}; a = 1; x = {1, 2}; y = 4;");
    // The root file's 0 stands in front of the loaded file's 1 2 in memory, but only 1 2 may be
    // saved. Otherwise each saving and reading would add another 0.
    EXPECT_EQ(value("x") + value("y"), "I 0 1 2I 4");
    ASSERT_TRUE(Config.save());
    EXPECT_EQ(Dir.readText("main.cfg"), "RootConfigFilename   = {\n\t\"roots/root.cfg\" \n};\n"
                                        "a                    = 1;\n"
                                        "x                    = {\n\t1, 2 \n};\n"
                                        "y                    = 4;\n");
    CConfigFile copy;
    copy.load(Dir / "main.cfg");
    EXPECT_EQ(copy.FileNames, Config.FileNames);
    EXPECT_EQ(describe(copy.getVar("c")) + describe(copy.getVar("x")), "I 3I 0 1 2");

    // Once set by the program, the variable is the loaded file's again, with all its values.
    Config.getVar("x").setAsInt(3, 0);
    ASSERT_TRUE(Config.save());
    EXPECT_THAT(Dir.readText("main.cfg"), testing::HasSubstr("\t3, 1, 2 \n"));
}

TEST_F(ConfigFile, AFailedReadingOfTheLoadedFileKeepsForSavingItsValuesThatRootFilesTook)
{
    Dir.write("root.cfg", "RootConfigFilename = \"base.cfg\"; x += 2;");
    Dir.write("base.cfg", "b = 3;");
    load("a = 1;\nRootConfigFilename = \"root.cfg\";\nx = 1;\n");
    // The error is on the first line, so neither the root file's name nor x is read this time.
    // Saving must rely on what the earlier reading kept: x is 2 1 in memory, but 1 in the loaded
    // file.
    Dir.write("main.cfg", "a = 1 +;\nRootConfigFilename = \"root.cfg\";\nx = 1;\n");
    EXPECT_THROW(Config.reparse(), EParseError);
    ASSERT_TRUE(Config.save());
    EXPECT_EQ(Dir.readText("main.cfg"), "a                    = 1;\n"
                                        "RootConfigFilename   = \"root.cfg\";\n"
                                        "x                    = 1;\n");
}

TEST_F(ConfigFile, SavesOnlyWhatReadsBack)
{
    // A real divided by zero gives an infinity or NaN, whereas an integer division by zero is a
    // parse error. Saving writes these values as the same divisions, since the file has no other
    // notation for them.
    load("r = {1.0 / 0, -1.0 / 0, 0.0 / 0, 0.5}; s = \"x\";\n");
    ASSERT_TRUE(Config.save());
    EXPECT_THAT(Dir.readText("main.cfg"), testing::HasSubstr("\t1.0 / 0, -1.0 / 0, 0.0 / 0, 0.5000000000 \n"));
    CConfigFile copy;
    copy.load("main.cfg");
    const CVar &reals = copy.getVar("r");
    ASSERT_EQ(reals.Type, CVar::Real);
    ASSERT_EQ(reals.size(), 4u);
    EXPECT_EQ(reals.asDouble(0), HUGE_VAL);
    EXPECT_EQ(reals.asDouble(1), -HUGE_VAL);
    // NaN compares unequal even to itself, so it needs isnan.
    EXPECT_TRUE(std::isnan(reals.asDouble(2)));

    // The file has no escapes, so these would end the text, or the name, early; and a text that is not UTF-8 would
    // have the whole file read as Latin-1.
    const std::string saved = Dir.readText("main.cfg");
    CVar integer;
    integer.retypeAsInt(1);
    for (const std::string text : {"say \"hi\"", "two\nlines", "caf\xE9"})
    {
        Config.getVar("s").setAsString(text, 0);
        EXPECT_FALSE(Config.save()) << text;
    }
    // With a valid text back in s, the refusals that follow can only come from the names.
    Config.getVar("s").setAsString("x", 0);
    for (const std::string name : {"a b", "", "1a", "a-b"})
    {
        Config.insertVar(name, integer);
        EXPECT_FALSE(Config.save()) << name;
        // The refused variable is last, as it was just inserted. Renaming it to a valid name
        // leaves the next round with one bad name only.
        Config.getVarAt(Config.getVarCount() - 1).Name = "fine_" + toString(int(Config.getVarCount()));
    }
    // A refused save must leave the earlier file as it was, not empty or half written. The seven
    // log lines are three texts and four names.
    EXPECT_EQ(Dir.readText("main.cfg"), saved);
    EXPECT_EQ(Log.count("CF: Couldn't save " + Dir / "main.cfg" + " file: the variable"), 7);
    Config.getVar("s").setAsString("caf\xC3\xA9", 0);
    EXPECT_TRUE(Config.save());
    copy.load("main.cfg");
    EXPECT_EQ(copy.getVar("s").asString(), "caf\xC3\xA9");
}

TEST_F(ConfigFile, DisplaysOneLineForEachVariable)
{
    load("i = 1; r = {0.5}; e = {};");
    Config.setCallback("i", [](CVar &) {});
    // Setting a callback for a name that is not in the file creates a variable without a type. It
    // counts as the fourth and is shown as <Unknown>.
    Config.setCallback("u", [](CVar &) {});
    // A log of its own keeps other messages out of the lines compared below.
    CLog log;
    CLogCapture shown(log);
    Config.display(log);
    const std::vector<std::string> expected = {"Config file " + Dir / "main.cfg" +
                                                   " have 4 variables and 0 root config file:",
                                               "Root config files: ",
                                               std::string(54, '-'),
                                               "CB      i                    '1'",
                                               "        r                    { `0.500000` }",
                                               "        e                    { }",
                                               "CB      u                    <Unknown>"};
    EXPECT_EQ(shown.lines(), expected);
}

TEST_F(ConfigFile, ATouchedRootFileIsReadAgainAndCallsBackForWhatChanged)
{
    std::string calls;
    for (const char *name : {"a", "b"})
        Config.setCallback(name, [&](CVar &variable) { calls += variable.Name + variable.asString(); });
    Config.setCallback([&] { calls += '.'; });
    const auto changeRoot = [&](const char *text, uint32 date)
    {
        // The date is set by hand, so each change is seen at once without waiting for the clock to
        // move on.
        CFile::setFileModificationDate(Dir.write("root.cfg", text), date);
        CConfigFile::checkConfigFiles();
        // The second check meets the same date and must not read again, not even after a failure:
        // the broken text is logged once.
        CConfigFile::checkConfigFiles();
    };

    // The interval is shared by all configurations. Zero lets both checks look at the files at
    // once, and it is raised again at the end.
    CConfigFile::setCheckInterval(0);
    changeRoot("b = 2;", 1000);
    load("RootConfigFilename = \"root.cfg\"; a = 1;");
    changeRoot("b = 3;", 2000);
    changeRoot("b = ;", 3000);
    CConfigFile::setCheckInterval(1000);
    // Loading gives "a1b2.", the new root file gives "b3." because a did not change, and the
    // broken one gives nothing.
    EXPECT_EQ(calls, "a1b2.b3.");
    EXPECT_EQ(Log.count("CF: Exception will re-read modified config file"), 1);
}

TEST_F(ConfigFile, ACallbackMayReplaceItselfOrEmptyTheConfiguration)
{
    std::string calls;
    const std::string first = "first ";
    Config.setCallback("x",
                       [&, first](CVar &)
                       {
                           // Replacing the callback while it runs must not destroy it under its
                           // own feet: the next line still reads the copy of "first" that this
                           // closure holds.
                           Config.setCallback("x", [&](CVar &) { calls += "second "; });
                           calls += first;
                       });
    // Emptied and filled again with as many variables, the configuration holds w at the place where y stood.
    CVar zero;
    zero.retypeAsInt(0);
    Config.setCallback("y",
                       [&](CVar &)
                       {
                           // This removes the variables while the reading is still working through
                           // them, so it may not rely on a place it remembered before the call.
                           Config.clear();
                           for (const char *name : {"z", "w"})
                               Config.insertVar(name, zero);
                       });
    Config.setCallback(
        [&, first]
        {
            Config.setCallback([&] { calls += "read again "; });
            calls += "read " + first;
        });
    load("x = 1; y = 2; z = 3;");
    // Both closures still read their own text after being replaced. The callback of the whole
    // reading also outlives the clear.
    EXPECT_EQ(calls, "first read first ");
    // x went with the clear, y still has its 2, and z holds the file's 3 instead of the inserted
    // 0.
    EXPECT_EQ(value("y") + value("z") + value("w"), "I 2I 3I 0");
    EXPECT_EQ(Config.getVarCount(), 3u);
    Config.reparse();
    // x is set again here, but its second callback was dropped by the clear, so "second" does not
    // appear.
    EXPECT_EQ(calls, "first read first read again ");
}

TEST_F(ConfigFile, ACallbackCannotReadItsConfigurationAgainInTheMiddleOfAReading)
{
    Dir.write("other.cfg", "o = 1;");
    Dir.write("root.cfg", "r = 2;");
    Config.setCallback("a",
                       [&](CVar &)
                       {
                           // Both calls return without reading and log the refusal once each,
                           // hence the count of 2. The list of files stays that of the running
                           // reading.
                           Config.reparse();
                           Config.load("other.cfg");
                       });
    load("RootConfigFilename = \"root.cfg\"; a = 1;");
    EXPECT_EQ(Log.count("CF: Can't read the config file '" + Dir / "main.cfg" + "' again while it is being read"), 2);
    EXPECT_FALSE(Config.exists("o"));
    EXPECT_EQ(value("a"), "I 1");
    EXPECT_THAT(Config.FileNames, testing::ElementsAre(Dir / "main.cfg", Dir / "root.cfg"));
}

TEST_F(ConfigFile, VariablesConvertAndRefuseWrongAccess)
{
    load(R"(v = 7; r = {-2.7, 1.9}; s = {"12abc", "True", "true", "1"};)");
    CVar &integer = Config.getVar("v");
    const CVar &text = Config.getVar("s");
    EXPECT_EQ(Config.getVar("r").asInt(), -2);
    EXPECT_EQ(text.asInt(), 12);
    EXPECT_TRUE(Config.getVar("r").asBool(1) && text.asBool(2));
    // Neither the integer 7 nor the texts "True" and "1" count as true, while 1.9 and exactly
    // "true" do.
    EXPECT_FALSE(integer.asBool() || text.asBool(1) || text.asBool(3));

    EXPECT_EQ(messageOf<EBadSize>([&] { integer.asInt(1); }),
              "Trying to access to the index 1 but the variable \"v\" size is 1");
    EXPECT_EQ(messageOf<EBadType>([&] { integer.setAsString("x"); }),
              "Bad variable type, variable \"v\" is a Integer and not a String");
    // An index equal to the size appends, one beyond it would leave a gap and is refused. With one
    // value, 1 is accepted and 2 is not.
    EXPECT_THROW(integer.setAsInt(5, 2), EBadSize);
    integer.setAsInt(5, 1);
    EXPECT_EQ(value("v"), "I 7 5");
    // Setting keeps the type and throws on a wrong one, while retyping replaces type and values
    // together.
    integer.retypeAsString("x");
    EXPECT_EQ(value("v"), "S x");

    Config.resetVarTypes();
    // The variables stay but lose their types: exists still finds them, while getVar treats them
    // as unknown.
    EXPECT_TRUE(Config.exists("r"));
    EXPECT_EQ(messageOf<EUnknownVar>([&] { Config.getVar("v"); }),
              "variable \"v\" not found in file \"" + Dir / "main.cfg" + '"');
}

} // namespace
