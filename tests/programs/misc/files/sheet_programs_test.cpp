/*
 * Runs record_id_assigner and record_id_lister as separate programs in a fresh temporary directory
 * and compares the files they leave with tables built by sheetTableOf. An identifier holds the
 * file type in its low 8 bits and a number above them, so 513, or 2 * 256 + 1, is the second
 * record of type 1. The type itself is entered under its bare value, as 2 for unknown.item. The
 * assigner continues from the table it finds, so several tests seed one or run the tool twice; the
 * lister turns such a table into text.
 */
#include "support/packs.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

using namespace KVTEST;

namespace
{

// Runs the assigner in dir with the table at out/sheet_id.bin, where the previous call left it, so
// a second call continues from the first. The argument is a directory to number or a mode such as
// -e or -k, which then takes the place of the directory.
CRunResult assign(const CTempDir &dir, const std::string &argument = "sheets")
{
    dir.makeDir("out");
    return runTool("record_id_assigner", {"-oout/sheet_id.bin", argument}, dir.path());
}

} // namespace

TEST(RecordIdAssigner, NumbersByPathAndNeverRenumbers)
{
    const CTempDir dir;
    for (const char *name : {"1/b.creature", "2/a.creature", "2/b.creature", "c.item", "_x.item", ".#y.item", "README"})
        dir.write(std::string("sheets/") + name, "");
    // Type 1 goes to creature and type 2 to item. Numbers rise within a type in the order of the
    // paths, so 1/b.creature gets 1 * 256 + 1 = 257 and 2/a.creature 2 * 256 + 1 = 513. The second
    // b.creature gets no entry, as a name counts without its directory.
    std::vector<std::pair<uint32, std::string>> table = {{0, "unknown.unknown"}, {1, "unknown.creature"},
                                                         {2, "unknown.item"},    {257, "b.creature"},
                                                         {258, "c.item"},        {513, "a.creature"}};
    // The second run finds the table of the first and has to leave it the same, byte for byte.
    for (const char *report : {"3 files added", "0 files added"})
    {
        const CRunResult run = assign(dir);
        EXPECT_EQ(run.Status, 0);
        EXPECT_TRUE(run.says(report) && run.says("2 files discarded") && run.says("1 files skipped")) << run.Output;
        EXPECT_EQ(dir.readBytes("out/sheet_id.bin"), sheetTableOf(table));
    }
    EXPECT_TRUE(dir.readText("out/sheets.txt").ends_with(" id: 258 file: c.item\n id: 513 file: a.creature\n"));

    // The removed a.creature keeps 513, and 0.creature, though first by path, gets the next
    // number: 3 * 256 + 1 = 769. C.item differs from c.item only in case and gets no identifier.
    dir.remove("sheets/2/a.creature");
    dir.write("sheets/0.creature", "");
    dir.write("sheets/C.item", "");
    EXPECT_TRUE(assign(dir).says("Trying to add C.item but the file c.item is already known"));
    table.emplace_back(769, "0.creature");
    EXPECT_EQ(dir.readBytes("out/sheet_id.bin"), sheetTableOf(table));
}

TEST(RecordIdAssigner, ListsExtensionsCleansAndSkipsHeldTypes)
{
    const CTempDir dir;
    // 257 is 1 * 256 + 1, so bare holds type 1 without having an extension. The first new
    // extension, item, therefore has to start at type 2.
    dir.write("out/sheet_id.bin", sheetTableOf({{257, "bare"}}));
    dir.write("sheets/a.item", "");
    dir.write("sheets/b.race", "");
    ASSERT_EQ(assign(dir).Status, 0);
    EXPECT_EQ(assign(dir, "-e").Status, 0);
    EXPECT_EQ(dir.readText("out/sheet_ext.txt"), "item\nrace\nunknown\n");

    // A cleaning without a list of extensions to keep is not done.
    const Bytes numbered = dir.readBytes("out/sheet_id.bin");
    const CRunResult unfiltered = assign(dir, "-k");
    EXPECT_TRUE(unfiltered.failedCleanly() && unfiltered.says("the input will not be cleaned")) << unfiltered.Output;
    EXPECT_EQ(dir.readBytes("out/sheet_id.bin"), numbered);

    // With only item allowed, the entries of race and unknown go, while bare stays although it has
    // no extension. What is left keeps its identifiers.
    dir.write("record_id_assigner.cfg", "ExtensionsAllowed = { \"item\" };\n");
    EXPECT_EQ(assign(dir, "-k").Status, 0);
    EXPECT_EQ(dir.readBytes("out/sheet_id.bin"), sheetTableOf({{2, "unknown.item"}, {257, "bare"}, {258, "a.item"}}));
    EXPECT_EQ(dir.readText("out/sheets.txt"),
              " id: 2 file: unknown.item\n id: 257 file: bare\n id: 258 file: a.item\n");
}

TEST(RecordIdAssigner, ADamagedOrFullTableIsLeftUntouched)
{
    // The first two tables hold one entry after a count of 2 and of 0. In the third, 0xFFFFFF01
    // has the highest number that fits above the type, 0xFFFFFF, so there is no next one for
    // new.item.
    for (const Bytes &table :
         {CBytes().u32(2, 1).str("unknown.item").bytes(), CBytes().u32(0, 1).str("unknown.item").bytes(),
          sheetTableOf({{0xFFFFFF01, "last.item"}})})
    {
        const CTempDir dir;
        dir.write("sheets/new.item", "");
        dir.write("out/sheet_id.bin", table);
        EXPECT_TRUE(assign(dir).failedCleanly());
        EXPECT_EQ(dir.readBytes("out/sheet_id.bin"), table);
    }
}

TEST(RecordIdAssigner, FailsWhenADirectoryCannotBeListedYetNumbersTheOthers)
{
    const CTempDir dir;
    dir.write("sheets/a.item", "");
    dir.makeDir("out");
    // The missing directory comes first, which shows that the run goes on to sheets after the
    // failure and still saves the table.
    const CRunResult run = runTool("record_id_assigner", {"-oout/sheet_id.bin", "gone", "sheets"}, dir.path());
    EXPECT_TRUE(run.failedCleanly() && run.says("Can't list all of directory 'gone'")) << run.Output;
    EXPECT_EQ(dir.readBytes("out/sheet_id.bin"),
              sheetTableOf({{0, "unknown.unknown"}, {1, "unknown.item"}, {257, "a.item"}}));
}

TEST(RecordIdAssigner, LeavesOutTheFilesOfANewExtensionWhenEveryTypeIsHeld)
{
    // Takes up all 256 values of the 8-bit type, so the extension new finds none free, while t7
    // already has its own.
    std::vector<std::pair<uint32, std::string>> table;
    for (uint32 type = 0; type < 256; ++type)
        table.emplace_back(type, "unknown.t" + std::to_string(type));

    const CTempDir dir;
    dir.write("out/sheet_id.bin", sheetTableOf(table));
    dir.write("sheets/a.new", "");
    dir.write("sheets/b.t7", "");
    const CRunResult run = assign(dir);
    EXPECT_TRUE(run.failedCleanly());
    EXPECT_TRUE(run.says("MORE THAN 256 FILE TYPES!!!!") && run.says("1 files added")) << run.Output;

    // Number 1 of type 7: 1 * 256 + 7 = 263.
    table.emplace_back(263, "b.t7");
    std::ranges::sort(table);
    EXPECT_EQ(dir.readBytes("out/sheet_id.bin"), sheetTableOf(table));
}

TEST(RecordIdAssigner, LeavesOutAndFailsOnANameThatTheListingWouldSplit)
{
    // Listed, the first would also give sword.item the identifier 7, and the second name the file "b".
    const CTempDir dir;
    for (const char *name : {"a.creature\n id: 7 file: sword.item", "b\r.creature", "sword.item"})
        dir.write(std::string("sheets/") + name, "");
    const CRunResult run = assign(dir);
    EXPECT_TRUE(run.failedCleanly() && run.says("1 files added")) << run.Output;
    EXPECT_TRUE(run.says("Can't add b\r.creature: the listing sheets.txt holds one name a line")) << run.Output;
    // A refused name must not take up a type either: creature has no entry, so item is type 1 and
    // sword.item 257.
    EXPECT_EQ(dir.readBytes("out/sheet_id.bin"),
              sheetTableOf({{0, "unknown.unknown"}, {1, "unknown.item"}, {257, "sword.item"}}));
    EXPECT_EQ(dir.readText("out/sheets.txt"),
              " id: 0 file: unknown.unknown\n id: 1 file: unknown.item\n id: 257 file: sword.item\n");
}

TEST(RecordIdAssigner, RefusesATableNamedAsTheListingItWrites)
{
    const Bytes table = sheetTableOf({{0, "unknown.unknown"}, {1, "unknown.item"}, {257, "a.item"}});
    // Numbering and -k write sheets.txt, and -e writes sheet_ext.txt. The names are compared
    // without regard to case, so Sheets.TXT is refused too.
    for (const auto &[tableFile, mode] : {std::pair{"out/sheets.txt", "sheets"},
                                          {"out/Sheets.TXT", "-k"},
                                          {"out/sheet_ext.txt", "-e"},
                                          {"out/SHEET_EXT.txt", "-e"}})
    {
        const CTempDir dir;
        dir.write("sheets/b.item", "");
        // Without this list, -k could stop for want of extensions to keep instead of for the name
        // of the table.
        dir.write("record_id_assigner.cfg", "ExtensionsAllowed = { \"item\" };\n");
        dir.write(tableFile, table);
        const CRunResult run = runTool("record_id_assigner", {std::string("-o") + tableFile, mode}, dir.path());
        EXPECT_TRUE(run.failedCleanly() && run.says("would be replaced by its listing")) << tableFile << run.Output;
        EXPECT_EQ(dir.readBytes(tableFile), table) << tableFile;
    }
}

TEST(RecordIdLister, ListsByLowerCaseNameFromAFolderOrAnArchive)
{
    const CTempDir dir;
    // Identifiers are printed as signed 32-bit values: 0x80000001 less 2^32 is -2147483647. Sorted
    // by its stored name, B.item would come before a.item, as capitals precede small letters in
    // ASCII.
    const Bytes table = sheetTableOf({{1, "unknown.item"}, {257, "B.item"}, {0x80000001, "a.item"}});
    dir.write("data/sheet_id.bin", table);
    dir.write("data.vpa", archiveOf({{"sheet_id.bin", std::string(table.begin(), table.end())}}));
    for (const char *source : {"data", "data.vpa"})
    {
        EXPECT_EQ(runTool("record_id_lister", {source}, dir.path()).Status, 0);
        EXPECT_EQ(dir.readText("sheetid.txt"), "a.item : -2147483647\nb.item : 257\nunknown.item : 1\n");
        // Removed so that the run on the archive has to write a listing of its own.
        dir.remove("sheetid.txt");
    }

    // Listed, it would also show the line "b.item : 7".
    dir.write("split/sheet_id.bin", sheetTableOf({{257, "B.item"}, {258, "a.item\nb.item : 7"}}));
    const CRunResult split = runTool("record_id_lister", {"split"}, dir.path());
    EXPECT_TRUE(split.failedCleanly() && split.says("Can't list a.item\nb.item : 7: sheetid.txt holds one name a line"))
        << split.Output;
    EXPECT_EQ(dir.readText("sheetid.txt"), "b.item : 257\n");
    dir.remove("sheetid.txt");

    // One byte short, the last entry can't be read whole.
    dir.write("cut/sheet_id.bin", Bytes(table.begin(), table.end() - 1));
    dir.makeDir("empty");
    // A table in the working directory is not the one asked for.
    dir.write("sheet_id.bin", sheetTableOf({{1, "unknown.other"}}));
    for (const char *source : {"cut", "missing", "empty"})
    {
        const CRunResult run = runTool("record_id_lister", {source}, dir.path());
        EXPECT_TRUE(run.failedCleanly()) << source << run.Output;
    }
    // The earlier listing was removed above, so this shows that none of the three failures leaves
    // one behind, not even the cut table with its readable first entries.
    EXPECT_FALSE(dir.has("sheetid.txt"));
}
