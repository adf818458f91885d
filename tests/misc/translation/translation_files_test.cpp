/*
 * Checks the readers and writers of worksheets, string files and phrase files, and the dictionary
 * search over worksheets. Most tests write a text, read it back and compare, since a value must
 * survive any number of such rounds. Hash values travel with the entries, in a column of a sheet
 * or in a comment line of the other formats, and are recomputed when that is asked for or when no
 * usable one is stored. Readers append to the container they are given, so several files can be
 * joined and labels repeated across them are noticed. Malformed input makes a reader return false
 * and log a message that names the place.
 */
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wyx/misc/translation/i18n.h"
#include "wyx/misc/translation/phrase_file.h"
#include "wyx/misc/translation/string_file.h"
#include "wyx/misc/translation/words_dictionary.h"
#include "wyx/misc/translation/worksheet.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstddef>
#include <string>

using namespace KVMISC;
using namespace KVTEST;
using namespace STRING_MANAGER;
using testing::HasSubstr;
using TTexts = std::vector<std::string>;

TEST(Worksheet, AppendsRowsAndReportsRepeatedKeys)
{
    const CLogCapture log;
    TWorksheet sheet;
    // The first heading starts with an asterisk, so the key is taken from the next column. The
    // blank line is dropped, and the quoted cell holds a tab and one quote.
    EXPECT_TRUE(readExcelSheet("*note\tid\r\n\r\n\"a\t\"\"b\"\tk\r\n", sheet));
    // The repeated key makes the call return false, yet the row is still appended. Its third cell
    // widens the sheet, so the older rows are filled up with an empty cell.
    EXPECT_FALSE(readExcelSheet("\tk\twide", sheet));
    EXPECT_EQ(log.count("identifier 'k' exist twice"), 1);
    EXPECT_FALSE(loadExcelSheet("missing.txt", sheet));
    EXPECT_EQ(formatWorksheet(sheet).toUtf8(), "*note\tid\t\r\n\"a\t\"\"b\"\tk\t\r\n\tk\twide\r\n");
}

TEST(Worksheet, RefusesAHeaderThatWouldPadShortRowsIntoHugeMemory)
{
    // Builds a heading of empty cells followed by rows with just a key. The text stays small while
    // each short row would have to be filled up to the full width.
    const auto sheetOf = [](size_t columns, size_t rows)
    {
        std::string text = std::string(columns - 1, '\t') + "\r\n";
        for (size_t row = 0; row < rows; ++row)
            text += "k" + std::to_string(row) + "\r\n";
        return text;
    };
    const CLogCapture log;
    TWorksheet sheet;
    ASSERT_TRUE(readExcelSheet("id\tname\r\nk\tword", sheet));
    // Two thousand columns over two thousand rows would be four million cells from a sheet of 14 kB.
    EXPECT_FALSE(readExcelSheet(sheetOf(2000, 2000), sheet, false));
    // A refused sheet must leave the earlier contents, width included, as they were.
    EXPECT_EQ(log.count("refusing the sheet"), 1);
    EXPECT_EQ(sheet.ColCount, 2u);
    EXPECT_EQ(formatWorksheet(sheet).toUtf8(), "id\tname\r\nk\tword\r\n");

    EXPECT_TRUE(readExcelSheet(sheetOf(50, 2000), sheet, false));
    EXPECT_EQ(sheet.ColCount, 50u);
    // Two rows held before, one heading and 2000 new rows. At 50 columns that is about 100,000
    // cells, which is accepted.
    EXPECT_EQ(sheet.Data.size(), 2003u);

    // A wider sheet appended to a large one widens every row that the worksheet held.
    TWorksheet words;
    ASSERT_TRUE(readExcelSheet(ucstring(sheetOf(2, 100000)), words, false));
    EXPECT_TRUE(readExcelSheet(ucstring(sheetOf(14, 1)), words, false));
    // The large sheet has 100,001 rows and the second adds two. Widening all of them from 2 to 14
    // columns gives about 1.4 million cells, which is not refused.
    EXPECT_EQ(words.ColCount, 14u);
    EXPECT_EQ(words.Data.size(), 100003u);
}

TEST(Worksheet, QuotesAFirstCellThatBeginsWithAQuoteOrHoldsATab)
{
    TWorksheet sheet;
    sheet.ColCount = 2;
    // A first cell that starts with a quote would be read as a quoted cell, and a raw tab would
    // split it in two, so both are quoted and their quotes doubled. A quote further inside, or at
    // the start of the second cell, is written as it is.
    sheet.Data = {{u"id", u"name"}, {u"\"big\" sword", u"x"}, {u"\"open", u"y"}, {u"a\"b", u"\"z"}, {u"t\tab", u"w"}};
    const ucstring written = formatWorksheet(sheet);
    EXPECT_EQ(written.toUtf8(),
              "id\tname\r\n\"\"\"big\"\" sword\"\tx\r\n\"\"\"open\"\ty\r\na\"b\t\"z\r\n\"t\tab\"\tw\r\n");

    TWorksheet again;
    EXPECT_TRUE(readExcelSheet(written, again));
    EXPECT_EQ(again.ColCount, 2u);
    EXPECT_TRUE(again.Data == sheet.Data);

    TWorksheet list;
    list.ColCount = 1;
    // In a sheet of one column an empty cell would become a blank line, which the reader drops, so
    // it is written as a pair of quotes.
    list.Data = {{u"id"}, {u""}, {u"k"}};
    EXPECT_EQ(formatWorksheet(list).toUtf8(), "id\r\n\"\"\r\nk\r\n");
    TWorksheet listAgain;
    EXPECT_TRUE(readExcelSheet(formatWorksheet(list), listAgain, false));
    EXPECT_TRUE(listAgain.Data == list.Data);
}

TEST(Worksheet, KeepsItsHashesInTheHashColumn)
{
    const std::string hash = CI18N::hashToHexString(CI18N::hashText("kword"));
    // The hash covers the key and the word but neither the DIFF column nor the hash column itself,
    // hence "kword" in both cases. The first sheet gains a hash column at the front, and the
    // second keeps its own and has the old value replaced.
    const struct
    {
        std::string Read, Written;
    } cases[] = {{"id\tDIFF x\tname\r\nk\t?\tword", "*HASH_VALUE\tid\tDIFF x\tname\r\n_" + hash + "\tk\t?\tword\r\n"},
                 {"id\t*HASH_VALUE\tname\r\nk\t_0\tword", "id\t*HASH_VALUE\tname\r\nk\t_" + hash + "\tword\r\n"}};
    for (const auto &[read, written] : cases)
    {
        TWorksheet sheet;
        readExcelSheet(read, sheet);
        rehashWorksheet(sheet, true);
        EXPECT_EQ(formatWorksheet(sheet).toUtf8(), written);

        TWorksheet again;
        readExcelSheet(written, again);
        // Without forcing, a sheet that already carries its hashes must come through unchanged.
        rehashWorksheet(again, false);
        EXPECT_TRUE(again.Data == sheet.Data);
    }
}

TEST(StringFile, ReadsBackWhatItWrites)
{
    const ucstring text = u"[Меч]\\n\nb";
    // The text mixes both marks, a backslash followed by the letter n, and a real line break,
    // which must stay distinct after escaping. The INDEX and DIFF lines are leftovers of earlier
    // tools and must not survive.
    std::vector<TStringEntry> entries = {{"sword", text, {}, u"// да\r\n// INDEX 9\r\n// DIFF 1\r\n", 0x200000001}};
    const ucstring written = formatStringFile(entries, true);
    // The backslash is doubled, so its n stays a letter, while the real break becomes an escaped n
    // followed by a line end and a tab for layout. The entry gets index 0 and its hash is written
    // low half first.
    EXPECT_EQ(written.toUtf8(),
              "// да\r\n// HASH_VALUE 0000000100000002\r\n// INDEX 0\r\nsword\t[\\[Меч\\]\\\\n\\n\r\n\tb]\r\n\r\n");

    const CTempDir dir;
    // A comment after the last entry belongs to no label, so it comes back as a second entry with
    // an empty identifier.
    CI18N::saveTextFile(dir / "en.uxt", written + "// DIFF SWAP 0 1\r\n");
    for (const bool rehash : {false, true})
    {
        std::vector<TStringEntry> read;
        EXPECT_TRUE(loadStringFile(dir / "en.uxt", read, rehash));
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].Text.toUtf8(), text.toUtf8());
        // Rehashing computes the value from the text, otherwise the one stored in the comment is
        // kept.
        EXPECT_EQ(read[0].HashValue, rehash ? CI18N::hashText(text) : 0x200000001);
        EXPECT_EQ(read[1].Identifier, "");
    }
}

TEST(StringFile, WritesNoLineThatTheReaderTakesForADirective)
{
    const CTempDir dir;
    dir.write("other.uxt", "stranger [from elsewhere]\r\n");
    std::vector<TStringEntry> entries;
    // Each middle line would stand at the start of a file line if the writer broke the text before
    // it, and the preprocessor would act on it. The writer therefore leaves out the layout break
    // there, as the expected text for t1 shows. Had the include been followed, the "stranger"
    // entry would turn up and the sizes would differ.
    for (const char *line : {"#include \"other.uxt\"", " #ifdef X", "#endif", "#1 best seller"})
        entries.push_back({"t" + std::to_string(entries.size()), ucstring("top\n") + line + "\nend", {}, {}, 0});
    const ucstring written = formatStringFile(entries, false, true);
    EXPECT_THAT(written.toUtf8(), HasSubstr("t1\t[top\\n #ifdef X\\n\r\n\tend]\r\n"));

    const CLogCapture log;
    CI18N::saveTextFile(dir / "en.uxt", written);
    std::vector<TStringEntry> read;
    EXPECT_TRUE(loadStringFile(dir / "en.uxt", read, false));
    ASSERT_EQ(read.size(), entries.size());
    for (size_t index = 0; index < read.size(); ++index)
        EXPECT_EQ(read[index].Text.toUtf8(), entries[index].Text.toUtf8());
    // An empty log also rules out a complaint about "#1 best seller" as an unknown directive.
    EXPECT_EQ(log.text(), "");
}

TEST(StringFile, TakesAHashCommentOnlyWithAllItsDigits)
{
    // Sixteen digits are required, so the second case with fifteen is not a hash. A note that
    // merely mentions the marker is passed over and the search goes on to the real line.
    const struct
    {
        ucstring Comments;
        bool Found;
        uint64 Hash;
    } cases[] = {
        {u"// HASH_VALUE 0000000100000002", true, 0x200000001},
        {u"// HASH_VALUE 000000010000000", false, 7},
        {u"// INDEX 3\r\n", false, 7},
        {u"// the HASH_VALUE line below is the tool's\r\n// HASH_VALUE 0000000100000002\r\n", true, 0x200000001},
        {u"// HASH_VALUE stale\r\n", false, 7}};
    for (const auto &[comments, found, hash] : cases)
    {
        // When nothing is found the value must stay as it was, which the 7 makes visible.
        uint64 read = 7;
        EXPECT_EQ(readHashComment(comments, read), found) << comments.toUtf8();
        EXPECT_EQ(read, hash) << comments.toUtf8();
    }

    // A note that names the marker keeps neither the hash line from being written nor its hash from being read.
    const CTempDir dir;
    for (const ucstring note : {u"// the HASH_VALUE line below is the tool's\r\n", u"// HASH_VALUE stale\r\n"})
    {
        std::vector<TStringEntry> entries = {{"sword", u"Sword", {}, note, 0x200000001}};
        CI18N::saveTextFile(dir / "en.uxt", formatStringFile(entries, false));
        std::vector<TStringEntry> strings;
        ASSERT_TRUE(loadStringFile(dir / "en.uxt", strings, false));
        EXPECT_EQ(strings.at(0).HashValue, 0x200000001u) << note.toUtf8();

        std::vector<TPhraseEntry> written = {{"GREET", {}, note, {{"", {}, u"Hello", {}}}, 0x200000001}};
        std::vector<TPhraseEntry> phrases;
        ASSERT_TRUE(readPhraseFileFromString(formatPhraseFile(written, false), "p", phrases, false));
        EXPECT_EQ(phrases.at(0).HashValue, 0x200000001u) << note.toUtf8();
    }
}

TEST(StringFile, NamesItsFaults)
{
    // The preprocessor's marker is line 1.
    const CTempDir dir;
    for (const auto &[text, message] : {std::pair{"a [1][2]\n!", "line 3: Invalid label after 'a'"},
                                        {"a\n[1\n2", "line 3: Invalid text value for label a"},
                                        {"a [1] b", "line 2: Invalid text2 value label a"},
                                        {"a [1][2] a [3][4]", "loadStringFile : identifier 'a' exist twice"}})
    {
        // A new capture for each case, so that a message cannot be credited to the wrong text.
        const CLogCapture log;
        std::vector<TStringEntry> entries;
        EXPECT_FALSE(loadStringFile(dir.write("bad.uxt", text), entries, false, '[', ']', true));
        EXPECT_THAT(log.text(), HasSubstr(message));
    }
}

TEST(PhraseFile, ReadsBackWhatItWrites)
{
    // Parentheses inside the parameter list and inside a condition are escaped, because a bare one
    // would end them early. The clause has a comment, two conditions, an identifier and a text
    // over two lines, and a second clause has a text alone.
    const std::string text = "// да\r\n// HASH_VALUE 0000000100000002\r\nHIT (item f\\(i\\))\r\n{\r\n"
                             "\t// why\r\n\t(i = \\(1\\)) (b) \r\n\t\tone\t[\\[a\\n\r\n\t\t\tb\\\\]\r\n\r\n"
                             "\t\t\t[c]\r\n\r\n}\r\n\r\n";
    std::vector<TPhraseEntry> phrases;
    ASSERT_TRUE(readPhraseFileFromString(ucstring::makeFromUtf8("// DIFF 1\r\n" + text), "p", phrases, false));
    EXPECT_EQ(phrases.at(0).HashValue, 0x200000001u);
    EXPECT_EQ(formatPhraseFile(phrases, true).toUtf8(), text);

    phrases.clear();
    ASSERT_TRUE(readPhraseFileFromString(ucstring::makeFromUtf8(text), "p", phrases, true));
    // The hash runs over the parameters, then the conditions, identifier and text of each clause
    // in file order, all with their escapes removed. The comment "why" is not part of it, so
    // editing a comment does not change the hash.
    EXPECT_EQ(phrases.at(0).HashValue, CI18N::hashText("item f(i)(i = (1)) (b) one[a\nb\\c"));
    EXPECT_EQ(phrases.at(0).Comments.toUtf8(), "// да\r\n");
}

TEST(PhraseFile, NamesItsFaults)
{
    // Clauses are counted from one, so a broken condition after the finished "[a]" is in clause 2.
    // An unreadable name at the very start has no phrase before it and is reported as coming after
    // "nothing".
    for (const auto &[text, message] : {std::pair{"!", "line 1: Error parsing phrase identifier after nothing"},
                                        {"P\n{", "line 2: Error parsing parameter list for phrase P"},
                                        {"P ()", "block opening '{' in phase P"},
                                        {"P () { ", "DT: Found end of file in non closed block for phrase P"},
                                        {"P () {[a] (b", "conditional expression in phrase P, clause 2"},
                                        {"P () {(b)", "in 'p': Found end of file"},
                                        {"P () {c}", "clause 1 (c) in  phrase P"},
                                        {"P () {[a]", "Missing block closing tag '}' in phrase P"},
                                        {"P () {} P () {}", "readPhraseFile : identifier 'P' exist twice"}})
    {
        const CLogCapture log;
        std::vector<TPhraseEntry> phrases;
        EXPECT_FALSE(readPhraseFileFromString(text, "p", phrases, false));
        EXPECT_THAT(log.text(), HasSubstr(message));
    }
}

TEST(TranslationFiles, AppendFilesThatEachEndWithCommentsAndStillFindRepeatedLabels)
{
    const CTempDir dir;
    const CLogCapture log;
    std::vector<TStringEntry> entries;
    EXPECT_TRUE(loadStringFile(dir.write("a.uxt", "a [1]\r\n// DIFF SWAP 0 1\r\n"), entries, false));
    EXPECT_TRUE(loadStringFile(dir.write("b.uxt", "b [2]\r\n// DIFF SWAP 0 1\r\n"), entries, false));
    // Each file gives its label and a nameless entry for the comment at its end. The two nameless
    // entries share an empty identifier but must not be reported as a repetition.
    EXPECT_EQ(entries.size(), 4u);
    EXPECT_FALSE(loadStringFile(dir.write("c.uxt", "a [3]\r\n"), entries, false));

    std::vector<TPhraseEntry> phrases;
    EXPECT_TRUE(readPhraseFileFromString(u"A () {}\r\n// end of a\r\n", "a", phrases, false));
    EXPECT_TRUE(readPhraseFileFromString(u"B () {}\r\n// end of b\r\n", "b", phrases, false));
    EXPECT_EQ(phrases.size(), 4u);
    EXPECT_FALSE(readPhraseFileFromString(u"B () {}", "c", phrases, false));

    // Both totals must be two: one repetition of "a", one of "B" and none from the nameless
    // entries.
    EXPECT_EQ(log.count("exist twice"), 2);
    EXPECT_EQ(log.count("identifier 'a' exist twice") + log.count("identifier 'B' exist twice"), 2);
}

TEST(TranslationFiles, TakeNoHashCommentFromABlockCommentThatSetsAnEntryAside)
{
    const std::string aside = "/*\r\n// HASH_VALUE 1111111111111111\r\nold [x]\r\nOLD () {}\r\n*/\r\n";
    const std::string own = "// HASH_VALUE 0000000100000002\r\n";

    const CTempDir dir;
    std::vector<TStringEntry> entries;
    ASSERT_TRUE(
        loadStringFile(dir.write("en.uxt", aside + own + "live [y]\r\n" + aside + "other [z]"), entries, false));
    // The old entry lies inside the block comment and must not be read as a third one.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].HashValue, 0x200000001u);
    // The hash line within the block belongs to the entry that was set aside, so "other" has none
    // of its own and gets one computed from its text.
    EXPECT_EQ(entries[1].HashValue, CI18N::hashText("z"));

    const ucstring phraseText = ucstring::makeFromUtf8(aside + own + "LIVE () {}\r\n" + aside + "NEXT (n) {}");
    std::vector<TPhraseEntry> phrases;
    ASSERT_TRUE(readPhraseFileFromString(phraseText, "p", phrases, false));
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(phrases[0].HashValue, 0x200000001u);
    EXPECT_EQ(phrases[1].HashValue, hashPhrase(phrases[1]));

    // A new hash replaces the phrase's own comment, and the block stays whole, or it would hide the rest of the file.
    phrases.clear();
    ASSERT_TRUE(readPhraseFileFromString(phraseText, "p", phrases, true));
    // The phrase's own hash line is gone, but the one inside the block stays, as it is part of the
    // block's text.
    EXPECT_EQ(phrases.at(0).Comments.toUtf8(), aside);
    std::vector<TPhraseEntry> again;
    ASSERT_TRUE(readPhraseFileFromString(formatPhraseFile(phrases, false), "p", again, false));
    ASSERT_EQ(again.size(), 2u);
    for (size_t index = 0; index < again.size(); ++index)
        EXPECT_EQ(again[index].HashValue, phrases[index].HashValue) << again[index].Identifier;
}

TEST(TranslationFiles, KeepWholeTheCommentLinesThatOpenOrCloseABlockComment)
{
    // Entries set aside by a '/*' typed before their first comment line and a '*/' after their last.
    const ucstring strings = u"/*// HASH_VALUE 1111111111111111\r\n// INDEX 0\r\nold\t[x]\r\n// INDEX 0 */\r\n"
                             u"// HASH_VALUE 2222222222222222\r\n// INDEX 1\r\nlive\t[y]\r\n";
    const CTempDir dir;
    CI18N::saveTextFile(dir / "en.uxt", strings);
    std::vector<TStringEntry> entries;
    ASSERT_TRUE(loadStringFile(dir / "en.uxt", entries, false));
    CI18N::saveTextFile(dir / "en.uxt", formatStringFile(entries, true));
    entries.clear();
    EXPECT_TRUE(loadStringFile(dir / "en.uxt", entries, false));
    ASSERT_EQ(entries.size(), 1u);
    // The lines that hold the opening and closing signs look like generated ones, but dropping the
    // first would bring "old" back to life and dropping the last would swallow "live". The INDEX
    // line wholly inside the block is removed, and the live entry is numbered 0 because it is the
    // first one left.
    EXPECT_EQ(entries[0].Comments.toUtf8(), "/*// HASH_VALUE 1111111111111111\r\nold\t[x]\r\n// INDEX 0 */\r\n"
                                            "// HASH_VALUE 2222222222222222\r\n// INDEX 0\r\n");

    // Many blocks in one entry's comments, each of them met once.
    ucstring manyBlocks;
    ucstring keptBlocks;
    for (int block = 0; block < 50000; ++block)
    {
        manyBlocks += u"/**/\r\n// INDEX 1\r\n";
        keptBlocks += u"/**/\r\n";
    }
    std::vector<TStringEntry> many = {{"a", u"x", {}, manyBlocks, 0}};
    // The writer tidies the comments of the entries it is given in place, so the result is looked
    // up there and the returned text is not needed. The INDEX lines between the blocks go and the
    // blocks themselves stay.
    formatStringFile(many, false, true);
    EXPECT_TRUE(many[0].Comments == keptBlocks);

    const ucstring phrases = u"/*// DIFF x\r\nOLD () {}\r\n// DIFF y */\r\nLIVE () {}\r\n";
    std::vector<TPhraseEntry> read;
    ASSERT_TRUE(readPhraseFileFromString(phrases, "p", read, false));
    // The same rule for phrases: had either DIFF line been dropped along with its comment sign,
    // OLD would reappear or LIVE would vanish when the text is read again.
    const ucstring written = formatPhraseFile(read, true);
    read.clear();
    EXPECT_TRUE(readPhraseFileFromString(written, "p", read, false));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].Identifier, "LIVE");
}

TEST(PhraseFile, WritesTheBlockCommentOfAClauseAsItWasRead)
{
    const std::string comments = "// note\r\n/* first\r\n   second\r\n*/\r\n";
    ucstring text = ucstring::makeFromUtf8("P ()\r\n{\r\n" + comments + "\t\t\t[t]\r\n}\r\n");
    // The second round reads what the first wrote, so indentation that was added on writing and
    // not removed on reading would show as a difference.
    for (int write = 0; write < 2; ++write)
    {
        std::vector<TPhraseEntry> phrases;
        ASSERT_TRUE(readPhraseFileFromString(text, "p", phrases, false));
        EXPECT_EQ(phrases.at(0).Clauses.at(0).Comments.toUtf8(), comments) << write;
        text = formatPhraseFile(phrases, false);
    }
    // A tab goes in front of each comment but not in front of the later lines of a block. Those
    // lines are text, and a tab added there would pile up with every write.
    EXPECT_THAT(text.toUtf8(), HasSubstr("{\r\n\t// note\r\n\t/* first\r\n   second\r\n*/\r\n\t\t\t[t]"));

    ucstring manyBlocks;
    for (int block = 0; block < 50000; ++block)
        manyBlocks += u"/**/\r\n";
    std::vector<TPhraseEntry> many = {{"P", {}, {}, {{"", {}, u"t", manyBlocks}}, 0}};
    // One tab for each block and three in front of the text of the clause.
    EXPECT_EQ(std::ranges::count(formatPhraseFile(many, false), u'\t'), 50000 + 3);
}

TEST(WordsDictionary, LoadsTheSelectedSheetsAndSearchesThem)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    // The hash column is marked with an asterisk, so the key comes from "item ID". The key "abab"
    // contains the searched text twice and "AB" is in capitals.
    dir.write("words/item_words_en.txt", "*HASH_VALUE\titem ID\tname\n_0\tabab\tOne\n_0\tAB\tcab\n");
    dir.write("words/place_words_fr.txt", "id\tname\ntown\tcit\xE9\n");
    dir.write("words/extra.txt", "id\tlabel\nx\ty\n");
    // Builds a new dictionary for every call, so the settings of one search cannot carry over to
    // the next. The relative path "words" is found because the temporary directory is the working
    // directory.
    const auto search = [&](const std::string &config, const std::string &text)
    {
        CWordsDictionary dictionary;
        EXPECT_TRUE(dictionary.init(dir.write("words.cfg", "WordsPath = \"words\";\n" + config)));
        TTexts results;
        dictionary.search(text, results);
        return results;
    };

    // A dollar sign ties the match to the end, and case is ignored. "abab" matches at its second
    // "ab", not its first, while "AB: cab" is listed twice because both its key and its name
    // match.
    EXPECT_EQ(search("", "ab$"), (TTexts{"abab: One", "AB: cab", "AB: cab"}));
    // With both anchors the whole key or name must be equal. "abab" starts and ends with "ab" but
    // is longer, and "cab" does not start with it.
    EXPECT_EQ(search("", "^ab$"), TTexts{"AB: cab"});
    EXPECT_EQ(search("", "^o"), TTexts{"abab: One"});
    // Anchors with nothing between them find nothing instead of everything. "town" and "y" exist
    // only in sheets that these settings do not load.
    for (const char *nothing : {"", "^", "$", "^$", "town", "y"})
        EXPECT_EQ(search("", nothing), TTexts{}) << nothing;
    // The sheet stores its last letter as the single byte E9, which is not valid UTF-8 there, and
    // the result comes back as proper UTF-8. The match is in the middle of "town".
    EXPECT_EQ(search("LanguageCode = \"fr\"; Filter = \"place\"; Utf8 = 1;", "OW"), TTexts{"town: cité"});
    EXPECT_EQ(search("AdditionalFiles = {\"extra\"}; AdditionalFileColumnTitles = {\"label\"};", "y"), TTexts{"x: y"});
}
