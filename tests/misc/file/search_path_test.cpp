/*
 * Checks how a bare file name is turned into a location, whether the file lies in a folder, in a
 * .vpa archive or in an .xml_pack bundle, and how those containers and the sheet table are read. A
 * test writes its files to a temporary working folder, adds paths to the process-wide lookup
 * table, and reads through the locations that it returns. A location joins an archive to its
 * member with '@' and a bundle with "@@". The table, the archive reader, the bundle reader and the
 * sheet ids outlive a test, so the fixture resets them all. Many rules show only in the log, which
 * is captured and counted.
 */
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "support/packs.h"
#include "support/temp_dir.h"
#include "wyx/misc/file/big_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/sheet_id.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/file/xml_pack.h"
#include "wyx/misc/text/string_utils.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <iterator>

using namespace KVMISC;
using namespace KVTEST;
using testing::ElementsAre;

namespace
{

// The readers and the table are shared by the whole process, so the destructor body resets them
// while the folder and the log capture still exist. The members are then destroyed in reverse
// order: the working folder is left before the temporary folder is removed.
class SearchPaths : public testing::Test
{
protected:
    ~SearchPaths() override
    {
        CSheetId::uninit();
        CPath::releaseInstance();
        CBigFile::getInstance().removeAll();
        CXMLPack::releaseInstance();
    }

    // The two false arguments turn off the exception and the warning, so a name that is not found
    // comes back as an empty string that tests can compare or join.
    static std::string find(const std::string &name) { return CPath::lookup(name, false, false); }

    CTempDir Dir;
    CWorkingDir Inside{Dir.path()};
    CLogCapture Log;
};

using Archives = SearchPaths;
using Bundles = SearchPaths;
using SheetIds = SearchPaths;

} // namespace

TEST_F(SearchPaths, LookupsAgreeInEveryFormOfTheTableAndEveryCase)
{
    // The folder has the archive extension in the middle of its name and must still be searched as
    // a folder.
    Dir.write("data/A.VPA.d/Rock.DDS", "rock");
    Dir.write("data/Pack.vpa", archiveOf({{"Member.txt", "member"}, {"patched.txt", "old"}, {"x@2.dds", "x"}}));
    Dir.write("data/forms.xml_pack", bundleOf({{"Form.DDS", "form\n"}}));
    Dir.write("data/sub1/twin.txt", "first");
    Dir.write("data/sub2/twin.txt", "second");
    Dir.write("data/z@home/patched.txt", "new");
    Dir.write("other/12_AB.zone", "zone");
    Dir.write("other/Far.dds", "far");
    Dir.write("names.csv", " Old.txt , TWIN.txt \r\nno comma\n");
    Dir.write("single/Virt.dds", "virt");
    // Enters the file under another extension: single/Virt.dds is found as virt.png.
    CPath::addSearchFile("single/Virt.dds", false, "png");
    CPath::addSearchPath("data", true, false);
    // Added as an alternative folder, by the last argument, while data is added with its
    // subfolders.
    CPath::addSearchPath("other", false, true);
    // The pair is added after the folders, so it also has to reach the files that are already in
    // the table: rock.tga leads to Rock.DDS. The case of the extension does not matter.
    CPath::remapExtension("dds", "TGA", true);
    Dir.write("single/Own.dds", "own");
    Dir.write("single/Both.dds", "both");
    CPath::addSearchFile("single/Own.dds", false, "tga");
    CPath::addSearchFile("single/Both.dds");
    // This file was first added under its own name, for which the pair made a tga entry, and now
    // it is added as tga explicitly. The explicit request has to survive the removal of the pair
    // below.
    CPath::addSearchFile("single/Both.dds", false, "tga");
    // The blanks around both names are cut off, so old.txt leads to the entry of twin.txt. A line
    // without a comma is passed over.
    CPath::loadFileNameRemappings("names.csv");
    EXPECT_EQ(Log.count("already inserted from 'data/sub1/', skip it"), 1);

    const struct
    {
        // The folder in front of a requested name and the blanks behind it are ignored. A plain
        // file replaces the archive member of the same name, as patched.txt shows, while between
        // two plain files the one added first wins.
        const char *Name, *Location, *Content;
    } cases[] = {{"elsewhere\\twin.txt  ", "data/sub1/twin.txt", "first"},
                 {"old.txt", "data/sub1/twin.txt", "first"},
                 {"member.txt", "Pack.vpa@member.txt", "member"},
                 {"x@2.tga", "Pack.vpa@x@2.dds", "x"},
                 {"patched.txt", "data/z@home/patched.txt", "new"},
                 {"rock.tga", "data/A.VPA.d/Rock.DDS", "rock"},
                 {"form.tga", "data/forms.xml_pack@@Form.DDS", "form\n"},
                 {"12_ab.zone", "other/12_AB.zone", "zone"},
                 {"far.tga", "other/Far.dds", "far"},
                 {"virt.png", "single/Virt.dds", "virt"}};
    // Display, compact and expanded form follow one another on the same table, so each form has to
    // give the same answers as the one before.
    for (const auto changeForm : {CPath::display, CPath::memoryCompress, CPath::memoryUncompress})
    {
        changeForm();
        for (const auto &[name, location, content] : cases)
        {
            EXPECT_EQ(find(name), location);
            EXPECT_EQ(find(toUpper(name)), location);
            EXPECT_EQ(readWholeFile(location), content);
        }
        EXPECT_TRUE(CPath::exists("TWIN.txt"));
        // Unlike a lookup, this question does not cut off the folder, so a name with one in front
        // is not found.
        EXPECT_FALSE(CPath::exists("sub1/twin.txt"));
        // Only the blanks at the end are cut off, and without further arguments a name that is not
        // found throws.
        EXPECT_THROW(CPath::lookup(" twin.txt"), EPathNotFound);
        std::vector<std::string> names;
        // The names are chosen by their location: member.txt has the extension, but its location
        // begins with Pack.vpa and does not contain data/.
        CPath::listFilesByPathPart("txt", "data/", names);
        EXPECT_THAT(names, ElementsAre("patched.txt", "twin.txt"));
    }

    // Removing the pair takes out the entries it made, and files added later are entered under their own name only.
    CPath::remapExtension("dds", "tga", false);
    Dir.write("late/Late.dds", "late");
    CPath::addSearchPath("late", false, false);
    EXPECT_EQ(find("rock.tga") + find("far.tga") + find("form.tga"), "");
    // A file that was also added under the virtual extension itself keeps that name.
    EXPECT_EQ(find("own.tga") + find("both.tga"), "single/Own.ddssingle/Both.dds");
    EXPECT_EQ(find("rock.dds"), "data/A.VPA.d/Rock.DDS");
    EXPECT_EQ(find("late.dds"), "late/Late.dds");
    EXPECT_FALSE(CPath::exists("late.tga"));
    CPath::removeBigFiles({"PACK.vpa"});
    // Taking out an archive removes its members and also the entry for the archive file itself,
    // whatever the case of the name given.
    EXPECT_EQ(find("member.txt") + find("pack.vpa"), "");
    EXPECT_FALSE(CBigFile::getInstance().isArchiveAdded("pack.vpa"));
}

TEST_F(SearchPaths, EveryNameIsFoundAfterAnyNumberOfRoundTripsThroughTheCompactForm)
{
    // The bundle's entry, and a member whose name holds a folder, are the entries whose names hold a directory.
    Dir.write("a/x.xml_pack", bundleOf({{"m.xml", "m\n"}}));
    Dir.write("data/p.vpa", archiveOf({{"A/q.txt", "q"}}));
    const char *names[] = {"b.txt", "c.txt", "d.txt", "m.xml", "y.txt", "z.txt", "zz.txt"};
    for (const char *name : names)
        Dir.write(std::string("data/") + name, "text");
    // The loop wrote this file as well. Without it m.xml exists only in the bundle, which makes
    // the last check depend on the bundle's entry.
    Dir.remove("data/m.xml");
    CPath::addSearchPath("a", false, false);
    CPath::addSearchPath("data", false, false);
    // Each change works on the result of the one before, so a name that a conversion loses or puts
    // in the wrong order stays lost. The last round ends in the compact form, which the checks
    // after the loop use.
    for (const auto changeForm : {CPath::memoryCompress, CPath::memoryUncompress, CPath::memoryCompress,
                                  CPath::memoryUncompress, CPath::memoryCompress})
    {
        changeForm();
        for (const char *name : names)
            EXPECT_NE(find(name), "") << name;
        // The folder belongs to the member's own name here, so the question has to include it; the
        // name is compared without regard to case.
        EXPECT_TRUE(CPath::exists("a/q.txt"));
    }
    EXPECT_EQ(find("x.xml_pack"), "a/x.xml_pack");
    EXPECT_EQ(readWholeFile(find("m.xml")), "m\n");
}

TEST_F(SearchPaths, TheLocalFileIsTriedLastAndACompressedTableRefusesChanges)
{
    Dir.write("a.txt", "local");
    EXPECT_EQ(find("a.txt"), "a.txt");
    // The fourth argument turns off the attempt to find the file in the working folder, which is
    // what found it one line earlier.
    EXPECT_EQ(CPath::lookup("a.txt", false, false, false), "");
    EXPECT_EQ(find(""), "");
    EXPECT_EQ(Log.count("empty filename"), 0);
    EXPECT_EQ(CPath::lookup("", false, true), "");
    EXPECT_EQ(Log.count("PATH: Try to lookup for an empty filename. TODO: check why."), 1);
    CPath::addSearchFile(Dir.write("data/a.txt", "data"));
    // Once the table has an entry it comes before the local file, even though a.txt still exists
    // in the working folder.
    EXPECT_EQ(find("a.txt"), Dir / "data/a.txt");
    // A name that already has the form of an archive location is handed back unchanged, although
    // that archive was never added.
    EXPECT_EQ(find("unknown.vpa@a.txt"), "unknown.vpa@a.txt");
    Dir.write("far/b.txt", "far");
    // Each round clears the alternative folders and adds one twice, which gives one message per
    // round. If clearing did not forget the folder, the second round would report it twice and the
    // count would be 3.
    for (int round = 0; round < 2; ++round)
    {
        CPath::clearAlternativeDirectories();
        CPath::addSearchPath("far", false, true);
        CPath::addSearchPath("far", false, true);
    }
    EXPECT_EQ(Log.count("path 'far/' already added"), 2) << Log.text();
    EXPECT_EQ(find("b.txt"), "far/b.txt");

    CPath::memoryCompress();
    // The refusal is an assertion, which this object expects until the end of its scope. The call
    // must then leave the table as it was, so the name is still found.
    const CExpectedAssertion refused("!_MemoryCompressed");
    CPath::clearMap();
    EXPECT_TRUE(CPath::exists("a.txt"));
}

TEST_F(SearchPaths, ArchivesAndBundlesAreReadAnewWhenAddedAgainAfterAClearOrARelease)
{
    // Writes both containers again under their old names with other content, so stale members kept
    // by a reader would show up as old text or as a wrong length.
    const auto fill = [&](const std::string &content)
    {
        Dir.write("data/pack.vpa", archiveOf({{"member.txt", content}}));
        Dir.write("data/forms.xml_pack", bundleOf({{"form.xml", content + "\n"}}));
        // Adding the folder reads both containers in. No message about an archive or bundle that
        // was already added may appear in the three rounds, since clearing and releasing have to
        // forget them.
        CPath::addSearchPath("data", false, false);
    };
    const auto contents = [&] { return readWholeFile(find("member.txt")) + readWholeFile(find("form.xml")); };
    fill("first");
    EXPECT_EQ(contents(), "firstfirst\n");
    CPath::clearMap();
    fill("second");
    EXPECT_EQ(contents(), "secondsecond\n");
    CPath::releaseInstance();
    fill("third");
    EXPECT_EQ(contents(), "thirdthird\n");
    // A single message would mean that a reader had held on to a container from an earlier round.
    EXPECT_EQ(Log.count("already added"), 0);
}

TEST_F(SearchPaths, ARemovalGivesTheNameBackToTheFirstFileThatItShadowed)
{
    Dir.write("a.vpa", archiveOf({{"m.txt", "a"}, {"n.dds", "a"}}));
    Dir.write("b.vpa", archiveOf({{"m.txt", "b"}, {"n.tga", "b"}}));
    Dir.write("c.vpa", archiveOf({{"m.txt", "c"}, {"bar.tga", "c"}}));
    Dir.write("data/Bar.dds", "bar");
    Dir.write("data/Foo.dds", "dds");
    Dir.write("data/foo.tga", "tga");
    Dir.write("more/foo.tga", "more");
    CPath::remapExtension("dds", "tga", true);
    // The order decides who wins: among archives a.vpa comes first, and data follows the archives.
    // The folder data is added twice, and the second time must not enter its files as their own
    // successors.
    for (const char *path : {"a.vpa", "b.vpa", "c.vpa", "data", "more", "data"})
        CPath::addSearchPath(path, false, false);
    // With the pair in force, Foo.dds also takes the name foo.tga and shadows the real
    // data/foo.tga. Bar.dds takes bar.tga away from c.vpa, because a plain file replaces a member.
    EXPECT_EQ(find("m.txt") + find("foo.tga") + find("n.tga") + find("bar.tga"),
              "a.vpa@m.txtdata/Foo.ddsa.vpa@n.ddsdata/Bar.dds");

    CPath::removeBigFiles({"a.vpa"});
    // Removing a.vpa uncovers the next entry for each name: m.txt and n.tga both come from b.vpa.
    // After b.vpa is gone, c.vpa still has m.txt, but nobody has n.tga.
    EXPECT_EQ(find("m.txt") + find("n.tga"), "b.vpa@m.txtb.vpa@n.tga");
    CPath::removeBigFiles({"b.vpa"});
    EXPECT_EQ(find("m.txt") + find("n.tga"), "c.vpa@m.txt");
    CPath::remapExtension("dds", "tga", false);
    // Without the pair, foo.tga goes to data, which was added before more, and bar.tga returns to
    // the archive member that a plain file had replaced.
    EXPECT_EQ(find("foo.tga") + find("bar.tga"), "data/foo.tgac.vpa@bar.tga");
    // Clearing also has to drop the shadowed files, otherwise data/foo.tga could come back ahead
    // of the only folder that is added again.
    CPath::clearMap();
    CPath::addSearchPath("more", false, false);
    EXPECT_EQ(find("foo.tga"), "more/foo.tga");

    // A file on disk that the removed entry shadowed replaces the member that the entry had replaced.
    CPath::clearMap();
    Dir.write("d.vpa", archiveOf({{"x.tga", "member"}}));
    Dir.write("dds/x.dds", "dds");
    Dir.write("tga/x.tga", "tga");
    CPath::remapExtension("dds", "tga", true);
    // The member is entered first, then replaced by x.dds under its tga name, while tga/x.tga is
    // shadowed. When the pair is removed, two candidates remain, and the plain file wins over the
    // older member.
    for (const char *path : {"d.vpa", "dds", "tga"})
        CPath::addSearchPath(path, false, false);
    EXPECT_EQ(find("x.tga"), "dds/x.dds");
    CPath::remapExtension("dds", "tga", false);
    EXPECT_EQ(find("x.tga"), "tga/x.tga");
}

TEST_F(Archives, TheCompactTableKeepsTheNamesThatItBorrowsFromTheReader)
{
    Dir.write("p.vpa", archiveOf({{"Member.txt", "x"}}));
    CPath::addSearchFile("p.vpa");
    CPath::memoryCompress();
    // The archive reader goes away while the compact table is still in use. Names that the table
    // merely pointed to would then be gone, and both questions below would read freed memory.
    CBigFile::releaseInstance();
    CBigFile::closeThreadHandles();
    EXPECT_EQ(find("MEMBER.TXT"), "p.vpa@member.txt");
    EXPECT_TRUE(CPath::exists("member.txt"));
}

TEST_F(Archives, MembersEnterTheTableInTheOrderOfTheArchive)
{
    CPath::remapExtension("dds", "tga", true);
    // Within one archive the first claim to a name stays. Foo.TGA comes before foo.dds, so foo.tga
    // is the real member; Bar.dds comes before bar.tga, so bar.tga leads to the dds member.
    Dir.write("a.vpa", archiveOf({{"Foo.TGA", "tga"}, {"foo.dds", "dds"}, {"Bar.dds", "bar"}, {"bar.tga", "tga"}}));
    CPath::addSearchPath("a.vpa", false, false);
    EXPECT_EQ(find("foo.tga"), "a.vpa@foo.tga");
    EXPECT_EQ(find("foo.dds"), "a.vpa@foo.dds");
    EXPECT_EQ(find("bar.tga"), "a.vpa@bar.dds");
    // Such overlaps inside an archive are settled without a message.
    EXPECT_EQ(Log.count("already inserted"), 0);

    // A name ends at its first zero byte, as the archive's reader keeps it, and one that is then empty is skipped.
    Dir.write("z.vpa", archiveOf({{std::string("\0hidden.txt", 11), "x"}, {std::string("Cut.txt\0.dds", 12), "cut"}}));
    CPath::addSearchPath("z.vpa", false, false);
    EXPECT_EQ(Log.count("PATH: CPath::addSearchBigFile(z.vpa, 0, 0): can't add empty file, skip it"), 1);
    EXPECT_EQ(find("cut.txt"), "z.vpa@cut.txt");
    EXPECT_EQ(readWholeFile("z.vpa@cut.txt"), "cut");
    EXPECT_FALSE(CPath::exists("hidden.txt"));
}

TEST_F(Archives, NamesThatALocationCannotTellApartAreSkipped)
{
    // A member's location is read up to its first '@' for an archive, and up to the "@@" that ends a bundle's path,
    // which may hold "@@" itself, for a bundle.
    Dir.write("data/a@b.vpa", archiveOf({{"inside.txt", "x"}}));
    Dir.write("data/c.vpa", archiveOf({{"@x.txt", "x"}, {"y@@z.txt", "x"}, {"w@.txt", "w"}}));
    Dir.write("data/d.xml_pack", bundleOf({{"p@@q.xml", "x\n"}, {"@r@.xml", "r\n"}}));
    Dir.write("my@@dir/e.xml_pack", bundleOf({{"e.xml", "e\n"}}));
    CPath::addSearchPath("data", false, false);
    CPath::addSearchPath("my@@dir", false, false);
    EXPECT_EQ(Log.count(", skip it"), 4) << Log.text();
    for (const char *name : {"inside.txt", "a@b.vpa", "@x.txt", "y@@z.txt", "p@@q.xml"})
        EXPECT_FALSE(CPath::exists(name)) << name;
    // Signs that leave the location clear are allowed: c.vpa@w@.txt is cut at its first '@', and
    // the "@@" in the folder my@@dir does not end the bundle's path.
    EXPECT_EQ(readWholeFile(find("w@.txt")) + readWholeFile(find("@r@.xml")) + readWholeFile(find("e.xml")), "wr\ne\n");
}

TEST_F(Archives, AMemberIsDatedByItsArchiveWhereverItLies)
{
    const std::string archive = Dir.write("data/p.vpa", archiveOf({{"m.txt", "m"}}));
    CFile::setFileModificationDate(archive, 1000);
    // The archive is known to the reader by its file name alone, so the date is found through
    // P.vpa without the folder data and in another case.
    ASSERT_TRUE(CBigFile::getInstance().add(archive, 0));
    EXPECT_EQ(CFile::getFileModificationDate("P.vpa@m.txt"), 1000u);
    EXPECT_EQ(CFile::getFileModificationDate("q.vpa@m.txt"), 0u);
    EXPECT_EQ(Log.count("Can't get modification date on file 'q.vpa'"), 1) << Log.text();
}

TEST_F(Archives, UncachedMembersKeepTheirOwnPositionsAndEnds)
{
    // The data comes first, then the number of members, then for each a name length, a name, a
    // size and an offset, and last the position of this list, 4. Here a is xy, B is zw, and A, a
    // second spelling of a, would be w.
    const Bytes archive =
        CBytes().text("xyzw").u32(3).u8(1).text("a").u32(2, 0).u8(1).text("B").u32(2, 2).u8(1).text("A").u32(1, 3, 4);
    ASSERT_TRUE(CBigFile::getInstance().add(Dir.write("p.vpa", archive), 0));
    CIFile first("p.vpa@a");
    CIFile second("P.VPA@b");
    std::string interleaved;
    // Both streams read from the same archive, so each has to return to its own place: x from a, z
    // from b, then y and w. An x as the first character also shows that the first of the two
    // members called a is kept.
    for (CIFile *file : {&first, &second, &first, &second})
        interleaved += file->read<char>();
    EXPECT_EQ(interleaved, "xzyw");
    // The archive goes on after y, but the member ends there, and reading must stop at the
    // member's end.
    EXPECT_THROW(first.read<char>(), EReadError);
    EXPECT_FALSE(CBigFile::getInstance().add("p.vpa", 0));

    uint32 size = 0, offset = 0;
    ASSERT_TRUE(CBigFile::getInstance().add(
        Dir.write("q.vpa", CBytes().text("xyzw").u32(2).u8(1).text("a").u32(1, 0).u8(1).text("b").u32(3, 1, 4)), 0));
    ASSERT_TRUE(CBigFile::getInstance().getFileInfo("q.vpa@b", size, offset));
    // Member b has three bytes from offset 1, which is yzw. Size and offset come back in that
    // order.
    EXPECT_EQ(std::pair(size, offset), std::pair(3u, 1u));
    EXPECT_FALSE(CBigFile::getInstance().getFileInfo("q.vpa@c", size, offset));
    EXPECT_EQ(Log.count("BF: Couldn't find 'q.vpa@c' for info"), 1);
}

TEST_F(Archives, DamageIsRefusedWithoutReadingPastTheFile)
{
    const Bytes whole = archiveOf({{"a.txt", "xyz"}});
    // Each cut stops short of the whole archive. Whether adding it succeeds is not checked, only
    // that the member cannot be read from it.
    for (std::size_t size = 0; size < whole.size(); ++size)
    {
        // The name is the same in each round, and an archive that is already added is not read
        // again, so the previous one has to go first.
        CBigFile::getInstance().removeAll();
        CBigFile::getInstance().add(Dir.write("cut.vpa", Bytes(whole.begin(), whole.begin() + size)), 3);
        EXPECT_THROW(readWholeFile("cut.vpa@a.txt"), EStream) << size;
    }
    // The file has eight bytes and claims 4,294,967,295 members. The count must be refused before
    // it is used to reserve memory or to read on.
    EXPECT_FALSE(CBigFile::getInstance().add(Dir.write("count.vpa", CBytes().u32(0xFFFFFFFF, 0)), 3));
    // In 32 bits, 0xFFFFFFF0 plus 32 wraps around to 16, which lies inside this file of 18 bytes.
    // The check of a member's end has to use a wider sum; the archive itself is added, and only
    // opening the member fails.
    ASSERT_TRUE(
        CBigFile::getInstance().add(Dir.write("long.vpa", CBytes().u32(1).u8(1).text("a").u32(0xFFFFFFF0, 32, 0)), 3));
    EXPECT_FALSE(CIFile("long.vpa@a").isOpen());
}

TEST_F(Archives, OneThatCannotBeReadStaysAddedWithoutMembersAndTheThreadClosesItsKeptHandles)
{
    const std::string path = Dir.write("late.vpa", CBytes().u32(0xFFFFFFFF, 0));
    EXPECT_FALSE(CBigFile::getInstance().add(path, CBigFile::KeepHandlesOpen));
    // The failed archive keeps its name in the reader. Writing a good file under that name does
    // not help, because the second attempt is turned away as already added.
    EXPECT_TRUE(CBigFile::getInstance().isArchiveAdded("late.vpa"));
    Dir.write("late.vpa", archiveOf({{"a.txt", "xyz"}}));
    EXPECT_FALSE(CBigFile::getInstance().add(path, CBigFile::KeepHandlesOpen));
    EXPECT_EQ(Log.count("CBigFile::add : bigfile late.vpa already added."), 1);
    // Starts with an entry so that an empty result shows that the list is cleared, also for an
    // archive without members.
    std::vector<std::string> members{"left"};
    CBigFile::getInstance().listMembers("late.vpa", members);
    EXPECT_TRUE(members.empty());
    EXPECT_FALSE(CIFile("late.vpa@a.txt").isOpen());

    // Releasing the instance leaves the thread's handles open; the thread closes them itself.
    const auto openFiles = [] { return std::ranges::distance(std::filesystem::directory_iterator("/proc/self/fd")); };
    const auto before = openFiles();
    ASSERT_TRUE(
        CBigFile::getInstance().add(Dir.write("kept.vpa", archiveOf({{"b.txt", "b"}})), CBigFile::KeepHandlesOpen));
    EXPECT_EQ(openFiles(), before + 1);
    CBigFile::releaseInstance();
    EXPECT_EQ(openFiles(), before + 1);
    CBigFile::closeThreadHandles();
    EXPECT_EQ(openFiles(), before);
}

TEST_F(Bundles, MembersAreTheExactLinesBetweenTheirTags)
{
    // The tags may be indented, carry other attributes and end in either kind of line end, and the
    // last one needs no line end at all.
    Dir.write("b.xml_pack", "  <wyx:packed_xml>\r\n<wyx:xml_file name = \"a\" x>\r\n\t<a/>\r\n </wyx:xml_file>\r\n"
                            "<wyx:xml_file name=\"empty\">\n</wyx:xml_file>\n</wyx:packed_xml>");
    ASSERT_TRUE(CXMLPack::getInstance().add("b.xml_pack"));
    // The content starts after the line of the opening tag and stops before the line of the
    // closing tag, with its tab and line end kept as they are.
    EXPECT_EQ(readWholeFile("b.xml_pack@@a"), "\t<a/>\r\n");
    EXPECT_EQ(readWholeFile("b.xml_pack@@empty"), "");
    // Unlike the members of an archive, those of a bundle are told apart by case.
    EXPECT_FALSE(CIFile("b.xml_pack@@A").isOpen());
}

TEST_F(Bundles, EveryCutIsNamed)
{
    const std::string whole = bundleOf({{"a.xml", "<a/>\n"}});
    // The cut that lacks only the last byte is left out; a bundle without a line end behind its
    // last tag is accepted, as the test above shows.
    for (std::size_t size = 0; size + 1 < whole.size(); ++size)
    {
        Log.clear();
        // A name of its own for each cut, so that the reader cannot take it for a bundle that it
        // has already met.
        const std::string name = std::to_string(size) + ".xml_pack";
        Dir.write(name, whole.substr(0, size));
        EXPECT_FALSE(CXMLPack::getInstance().add(name));
        EXPECT_TRUE(Log.contains("Error : invalid") && Log.contains(name)) << size;
    }
}

TEST_F(Bundles, LinesInsideAnOpeningTagAreCounted)
{
    // The name runs over lines 1 and 2, the '>' stands on line 3, and the empty line 6 is the fault.
    Dir.write("multi.xml_pack", "<wyx:packed_xml>\n<wyx:xml_file name=\"a\nb\"\n>\nx\n</wyx:xml_file>\n\n");
    EXPECT_FALSE(CXMLPack::getInstance().add("multi.xml_pack"));
    EXPECT_TRUE(Log.contains("Error : invalid pack file content at line 6 in 'multi.xml_pack'")) << Log.text();
    // The member was complete before the faulty line, so it stays readable although adding the
    // bundle reported failure. Its name keeps the line break.
    EXPECT_EQ(readWholeFile("multi.xml_pack@@a\nb"), "x\n");
}

TEST_F(Bundles, AFolderOfTheBundlesPathMayHoldTheSeparator)
{
    // The member is looked up, read, and dated by its bundle, wherever the bundle lies.
    Dir.write("x@@y/sub/d.xml_pack", bundleOf({{"a.xml", "<a/>\n"}}));
    CPath::addSearchPath("x@@y/sub/d.xml_pack");
    const std::string location = find("a.xml");
    EXPECT_EQ(location, "x@@y/sub/d.xml_pack@@a.xml");
    EXPECT_EQ(readWholeFile(location), "<a/>\n");
    // Additional signs between the bundle and its member are passed over, so this reads the same
    // member.
    EXPECT_EQ(readWholeFile("x@@y/sub/d.xml_pack@@@@a.xml"), "<a/>\n");
    // A member has no date of its own. The folder's "@@" must not be taken for the end of the
    // bundle's path, or the date would be asked of a file x.
    EXPECT_EQ(CFile::getFileModificationDate(location), CFile::getFileModificationDate("x@@y/sub/d.xml_pack"));
    EXPECT_EQ(Log.count("Can't"), 0) << Log.text();
}

TEST_F(SheetIds, NamesAndValuesComeFromTheTable)
{
    Dir.write("sheet_id.bin",
              sheetTableOf({{0, "unknown.creature"}, {256, "A.Creature"}, {257, "b.item"}, {512, "a.creature"}}));
    CSheetId::init(false);
    const std::pair<const char *, uint32> cases[] = {
        {"a.CREATURE", 256},      {"#777", 777},           {"#0777", 0}, {"c.item", 0},
        {"Step.sound", 256 + 80}, {"STEP.sound", 256 + 80}};
    for (const auto &[name, value] : cases)
        EXPECT_EQ(CSheetId(name).asInt(), value) << name;

    EXPECT_EQ(CSheetId("b", "item").asInt(), 257u);
    EXPECT_EQ(CSheetId(256).toString(), "a.creature");
    // A name handed out at run time keeps the spelling of its first use, while names from the
    // table come back in lower case.
    EXPECT_EQ(CSheetId(256 + 80).toString(), "Step.sound");
    // Number 2 of the sounds was never handed out, so the id has no name and is shown as 512 + 80
    // = 592.
    EXPECT_EQ(CSheetId(512 + 80).toString(true), "#592");
    EXPECT_EQ(CSheetId::typeFromFileExtension("ITEM"), 1u);
    CSheetId assigned(257);
    // An unknown name resets the id to 0 and does not leave the old value, 257, in place.
    assigned = "c.item";
    EXPECT_EQ(assigned.asInt(), 0u);

    writeFile("ids",
              [](IStream &stream)
              {
                  CSheetId id(257);
                  id.serial(stream);
                  // The one form writes the number, the other the full name with its extension, so
                  // the second does not depend on how the table numbers its sheets.
                  id.serialString(stream, "item");
              });
    EXPECT_EQ(Dir.readBytes("ids"), CBytes().u32(257).str("b.item").bytes());
}

TEST_F(SheetIds, WithoutATableNumbersFollowFirstUse)
{
    // The table announces two entries and ends inside the first, which has to throw rather than
    // load a part.
    Dir.write("sheet_id.bin", CBytes().u32(2, 0).str("cut"));
    EXPECT_THROW(CSheetId::init(false), EStream);

    CSheetId::initWithoutSheet();
    // Types are numbered from 1 in the order of first use, so x is 1 and y is 2. Within a type the
    // numbers also start at 1: a.x is 256 + 1 and b.x is 512 + 1. The name unknown always has
    // number 0, which makes unknown.y simply 2.
    const std::pair<const char *, uint32> cases[] = {{"a.x", 257}, {"b.x", 513}, {"unknown.y", 2}, {"A.X", 257}};
    for (const auto &[name, value] : cases)
        EXPECT_EQ(CSheetId(name).asInt(), value) << name;
    EXPECT_EQ(CSheetId(1).toString(), "unknown.x");
}

TEST_F(SheetIds, AReloadKeepsTheNumbersGivenAtRunTime)
{
    // Without a table, and for the sounds of a table that has none, numbers are handed out at run time by types that
    // a reload must leave as they are.
    CSheetId::initWithoutSheet();
    EXPECT_EQ(CSheetId("a.x").asInt(), 257u);
    Dir.write("sheet_id.bin", sheetTableOf({{0, "unknown.creature"}, {256, "b.creature"}}));
    // Stands for a changed file while no table is in use. It must not be loaded, because its types
    // would clash with those already given out.
    CSheetId::cbFileChange("sheet_id.bin");
    EXPECT_EQ(CSheetId("a.x").asInt(), 257u);
    // The count continues as before: y becomes type 2 and c its first name, 256 + 2.
    EXPECT_EQ(CSheetId("c.y").asInt(), 258u);
    EXPECT_EQ(CSheetId(256).toString(true), "#256") << "no entry of the file is taken";

    CSheetId::uninit();
    CSheetId::init(false);
    EXPECT_EQ(CSheetId("a.sound").asInt(), 256u + 80);
    // Now a table is in use and is read again. Type 80 and the sound that was given out must
    // survive, so that b.sound becomes the second one, 512 + 80, and does not take the number of
    // a.sound.
    CSheetId::cbFileChange("sheet_id.bin");
    EXPECT_EQ(CSheetId::typeFromFileExtension("sound"), 80u);
    EXPECT_EQ(CSheetId::fileExtensionFromType(80), "sound");
    EXPECT_EQ(CSheetId("b.sound").asInt(), 512u + 80);
    EXPECT_EQ(CSheetId(256 + 80).toString(), "a.sound");
}

TEST_F(SearchPaths, FindsWhereALookupPassedOverWhatDoesNotOpen)
{
    // Folders that bear the names of files: a search comes across them, but they cannot be opened
    // for reading.
    Dir.makeDir("far/Wall.shape");
    Dir.makeDir("far/Sky.dds");
    Dir.write("far/fine.shape", "fine");
    Dir.makeDir("here.ig");
    CPath::addSearchPath("far", false, true);
    CPath::remapExtension("dds", "tga", true);

    const struct
    {
        const char *Name;
        // Says whether the working folder counts as a place to look, which is the only difference
        // between the two cases of here.ig.
        bool Local;
        // Empty for a file that opens, for one that is nowhere and for an empty name; only an
        // entry that exists and cannot be read is reported. The tga name leads to the dds folder
        // through the pair.
        std::optional<std::string> Found;
    } cases[] = {{"elsewhere/wall.SHAPE", true, "far/Wall.shape"},
                 {"sky.tga", true, "far/Sky.dds"},
                 {"fine.shape", true, std::nullopt},
                 {"absent.shape", true, std::nullopt},
                 {"here.ig", true, "here.ig"},
                 {"here.ig", false, std::nullopt},
                 {"", true, std::nullopt}};
    for (const auto &[name, local, found] : cases)
    {
        // For these names an ordinary lookup has to pass over the folder and find nothing, which
        // is what the second question then explains.
        if (found)
        {
            EXPECT_EQ(find(name), "") << name;
        }
        EXPECT_EQ(CPath::findUnreadable(name, local), found) << name;
    }
}
