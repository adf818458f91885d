/*
 * Runs archive_packer and markup_bundler as processes in temporary folders and checks the files
 * they leave, their exit status and their messages. Expected contents come from archiveOf and
 * bundleOf, which build them from a list of members. Several tests also read packed members back
 * through CPath, so that packer and reader must agree; its map is static, so they clear it
 * afterwards. Failing runs are also checked for what they must leave alone, such as an earlier
 * archive, bundle or unpacked file.
 */
#include "support/packs.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace KVMISC;
using namespace KVTEST;
using namespace std::string_literals;
using testing::ElementsAre;

namespace
{

CRunResult pack(const CTempDir &dir, const std::vector<std::string> &arguments)
{
    return runTool("archive_packer", arguments, dir.path());
}

// Works from inside data, unlike pack, so the bundle is named after that folder:
// data/data.xml_pack.
CRunResult bundle(const CTempDir &dir, const std::vector<std::string> &arguments)
{
    return runTool("markup_bundler", arguments, dir / "data");
}

} // namespace

TEST(ArchivePacker, PacksATreeFlatInLowerCaseOrderAndUnpacksIt)
{
    const CTempDir dir;
    // The order tells lower case from upper case comparison: '_' is 0x5F, before 'a' at 0x61 but
    // after 'A' at 0x41. The 70,000 bytes need a size of more than 16 bits.
    const TMembers members = {
        {"_empty", ""}, {"a.txt", "1"}, {"B.txt", std::string(70'000, 'b')}, {"icon@2x.png", "png"}};
    // a.txt lies one folder deeper, yet is expected under its bare name.
    for (const auto &[name, content] : members)
        dir.write((name == "a.txt" ? "data/z/" : "data/") + name, content);
    dir.write("data/skipped.log", "x");

    ASSERT_EQ(pack(dir, {"/p", "data"}).Status, 0);
    EXPECT_EQ(dir.readBytes("data.vpa"), archiveOf(members));
    EXPECT_EQ(pack(dir, {"-L", "./data"}).Output, "_empty\na.txt\nB.txt\nicon@2x.png\n");

    dir.write("out/copy.VPA", dir.readBytes("data.vpa"));
    ASSERT_EQ(pack(dir, {"/u", "out\\copy.VPA"}).Status, 0);
    CPath::addSearchPath(dir / "data.vpa");
    for (const auto &[name, content] : members)
    {
        EXPECT_EQ(dir.readText("out/copy/" + name), content);
        EXPECT_EQ(readWholeFile(CPath::lookup(name)), content);
    }
    CPath::clearMap();
}

TEST(ArchivePacker, ArgumentsChooseTheFilesAndTheArchiveWhichNeverHoldsItself)
{
    const TMembers all = {{"A.tga", "1"}, {"b.TGA", "2"}, {"c.dds", "3"}};
    // -if with no pattern takes all the files, and a pattern that matches none still gives an
    // empty archive with status 0. In the fifth case *.TGA takes both A.tga and b.TGA, whatever
    // their letter case, and a* then drops A.tga, which leaves b.TGA.
    const struct
    {
        std::vector<std::string> Arguments;
        const char *Archive;
        TMembers Members;
    } cases[] = {{{"/p", "data", "."}, "data.vpa", all},
                 {{"/p", "data", "-if"}, "data.vpa", all},
                 {{"/p", "data", "data", "pack"}, "data/pack.vpa", all},
                 {{"/p", "data", ".", "pack.bin", "-ifnot", "*.tga"}, "pack.bin", {all[2]}},
                 {{"/p", "data", "-if", "*.TGA", "-ifnot", "a*"}, "data.vpa", {all[1]}},
                 {{"/p", "data", "-if", "none"}, "data.vpa", {}}};
    for (const auto &[arguments, archive, members] : cases)
    {
        const CTempDir dir;
        for (const auto &[name, content] : all)
            dir.write("data/" + name, content);
        // In the third case both of these files lie inside the folder being packed, so neither the
        // old archive nor the temporary may turn up among the members.
        dir.write(archive, "earlier");
        dir.write(archive + ".tmp0"s, "left by a killed run");
        EXPECT_EQ(pack(dir, arguments).Status, 0);
        EXPECT_EQ(dir.readBytes(archive), archiveOf(members)) << arguments.back();
    }
}

TEST(ArchivePacker, FailuresLeaveTheEarlierArchive)
{
    const CTempDir dir;
    dir.write("data.vpa", "earlier");
    // 2^32 bytes is one more than a 32-bit size can hold, and packing is expected to fail;
    // resize_file sets the length without the test having to write the content.
    std::filesystem::resize_file(dir.write("data/huge", ""), 1ull << 32);
    for (const std::vector<std::string> &arguments : {std::vector<std::string>{"/p", "data"},
                                                      {"/p", "missing"},
                                                      {"/p"},
                                                      {"/x", "data"},
                                                      {"/l", "data"},
                                                      {"/u", "data"}})
    {
        const CRunResult run = pack(dir, arguments);
        EXPECT_TRUE(run.Status == 255 || run.Status == 1) << run.Output;
        EXPECT_FALSE(run.Output.empty());
    }
    EXPECT_EQ(dir.readText("data.vpa"), "earlier");
    EXPECT_FALSE(dir.has("data.vpa.tmp0"));
}

TEST(ArchivePacker, HostileOrCutMembersAreNotWritten)
{
    const CTempDir dir;
    // Three names lead out of the folder and one holds a NUL, which the s suffix keeps in the
    // string. The sound member is still unpacked although the status is 255.
    dir.write("in/bad.vpa", archiveOf({{"../up", "x"}, {"..\\up", "x"}, {"..", "x"}, {"a\0b"s, "x"}, {"good", "x"}}));
    EXPECT_EQ(pack(dir, {"/u", "in/bad"}).Status, 255);

    // The archive ends after its table, so the content of a cannot be read, and the file that
    // already has its name must stay as it was.
    dir.write("in/cut.vpa", CBytes().u32(1).u8(1).text("a").u32(100, 0, 0));
    dir.write("in/cut/a", "earlier");
    EXPECT_TRUE(pack(dir, {"/u", "in/cut"}).says("in/cut/a read error"));
    EXPECT_EQ(dir.readText("in/cut/a"), "earlier");
    EXPECT_THAT(dir.files("in"), ElementsAre("bad.vpa", "bad/good", "cut.vpa", "cut/a"));

    // An archive whose name leaves no folder of its own to unpack into, or names the one above.
    const CTempDir unnamed;
    unnamed.write("in/.vpa", archiveOf({{"here", "x"}}));
    // Without its extension this name is "..", so unpacking into in/.. would put the member beside
    // the folder in.
    unnamed.write("in/...vpa", archiveOf({{"above", "x"}}));
    for (const char *archive : {"in/.vpa", "in/.."})
        EXPECT_NE(pack(unnamed, {"/u", archive}).Status, 0) << archive;
    EXPECT_THAT(unnamed.files("in"), ElementsAre("...vpa", ".vpa"));
    EXPECT_FALSE(unnamed.has("above"));
}

// A member is read as "archive@member", and as a bundle's member when the first '@' is followed by another.
TEST(ArchivePacker, LeavesOutWhatCouldNotBeReadFromTheArchive)
{
    const CTempDir dir;
    // Behind the archive's name and its '@', @x.txt would read as data.vpa@@x.txt, which has the
    // form of a bundle's member.
    for (const char *name : {"@x.txt", "a@@b.txt", "c@.txt", "d@e.txt"})
        dir.write("data/"s + name, name);
    const CRunResult run = pack(dir, {"/p", "data"});
    EXPECT_EQ(run.Status, 255);
    EXPECT_TRUE(run.says("a@@b.txt has a name that could not be read from the archive")) << run.Output;
    // The members that can be read back are packed all the same, even though the status reports a
    // failure.
    EXPECT_EQ(dir.readBytes("data.vpa"), archiveOf({{"c@.txt", "c@.txt"}, {"d@e.txt", "d@e.txt"}}));
    CPath::addSearchPath(dir / "data.vpa");
    for (const char *name : {"c@.txt", "d@e.txt"})
        EXPECT_EQ(readWholeFile(CPath::lookup(name)), name);
    CPath::clearMap();

    dir.write("my@data/f.txt", "f");
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"/p", "my@data"}, {"/p", "data", ".", "a@b.vpa"}})
        EXPECT_TRUE(pack(dir, arguments).says("holds '@' in its name")) << arguments.back();
    EXPECT_FALSE(dir.has("my@data.vpa"));
    EXPECT_FALSE(dir.has("a@b.vpa"));
}

TEST(MarkupBundler, PacksEachDirectoryAndUnpacksIt)
{
    const CTempDir dir;
    dir.write("data/a.xml", "<a>\r\n\0</a>"s);
    dir.write("data/empty.xml", "");
    dir.write("data/skipped.bin", "x");
    dir.write("data/none/sub/b.xml", "<b/>\n");
    ASSERT_EQ(bundle(dir, {"-p", "-r"}).Status, 0);
    // Line ends become \n and a missing last one is added, so the empty file turns into a single
    // line end; the NUL passes through. Unpacking further down gives this form, not the original
    // bytes.
    EXPECT_EQ(dir.readText("data/data.xml_pack"), bundleOf({{"a.xml", "<a>\n\0</a>\n"s}, {"empty.xml", "\n"}}));
    EXPECT_EQ(dir.readText("data/.xml_pack_index"), "a.xml\nempty.xml\n");
    EXPECT_FALSE(dir.has("data/none/none.xml_pack"));

    CPath::addSearchPath(dir / "data/none/sub/sub.xml_pack");
    EXPECT_EQ(readWholeFile(CPath::lookup("b.xml")), "<b/>\n");
    CPath::clearMap();

    dir.remove("data/a.xml");
    dir.remove("data/none/sub/b.xml");
    ASSERT_EQ(bundle(dir, {"-r", "-u"}).Status, 0);
    EXPECT_EQ(dir.readText("data/a.xml"), "<a>\n\0</a>\n"s);
    EXPECT_EQ(dir.readText("data/none/sub/b.xml"), "<b/>\n");
}

TEST(MarkupBundler, RepacksOnlyAfterAChange)
{
    const CTempDir dir;
    const auto repacks = [&] { return !bundle(dir, {"-p"}).says("is up to date, no repack"); };
    // Dates far in the past make the sources older than the bundle, so the second call finds
    // nothing to do.
    for (const char *name : {"data/a.xml", "data/b.xml"})
        CFile::setFileModificationDate(dir.write(name, "x\n"), 1000);
    EXPECT_TRUE(repacks());
    EXPECT_FALSE(repacks());

    // The file that remains is older than the bundle, so the removal has to be noticed by the
    // names and not by a date.
    dir.remove("data/b.xml");
    EXPECT_TRUE(repacks());
    // Equal dates count as a change: source and bundle both stand at 1000 now.
    CFile::setFileModificationDate(dir / "data/data.xml_pack", 1000);
    EXPECT_TRUE(repacks());

    // With no source left the bundle is deleted, and the run still reports that it is up to date.
    dir.remove("data/a.xml");
    EXPECT_FALSE(repacks());
    EXPECT_FALSE(dir.has("data/data.xml_pack"));

    // A name is compared as it stands, blanks around it included.
    CFile::setFileModificationDate(dir.write("data/ c.xml ", "x\n"), 1000);
    EXPECT_TRUE(repacks());
    EXPECT_FALSE(repacks());
    // A rename keeps the modification date, so the name is the one thing that differs.
    std::filesystem::rename(dir / "data/ c.xml ", dir / "data/c.xml");
    EXPECT_TRUE(repacks());
    EXPECT_EQ(dir.readText("data/data.xml_pack"), bundleOf({{"c.xml", "x\n"}}));
}

TEST(MarkupBundler, TakesABundleAndIndexInAnyLetterCaseForThemselves)
{
    const CTempDir dir;
    CFile::setFileModificationDate(dir.write("data/a.xml", "<a/>\n"), 1000);
    ASSERT_EQ(bundle(dir, {"-p"}).Status, 0);
    // Where the file system tells letter case apart, a second pair of files would appear if the
    // tool knew just its own spelling; the listing at the end rules that out.
    std::filesystem::rename(dir / "data/data.xml_pack", dir / "data/DATA.XML_PACK");
    std::filesystem::rename(dir / "data/.xml_pack_index", dir / "data/.XML_PACK_INDEX");
    dir.write("data/b.xml", "<b/>\n");

    ASSERT_EQ(bundle(dir, {"-p"}).Status, 0);
    EXPECT_EQ(dir.readText("data/DATA.XML_PACK"), bundleOf({{"a.xml", "<a/>\n"}, {"b.xml", "<b/>\n"}}));
    EXPECT_EQ(dir.readText("data/.XML_PACK_INDEX"), "a.xml\nb.xml\n");
    EXPECT_THAT(dir.files("data"), ElementsAre(".XML_PACK_INDEX", "DATA.XML_PACK", "a.xml", "b.xml"));
}

TEST(MarkupBundler, RefusesWhatABundleCannotHold)
{
    // A member is read as "bundle@@name", so neither name may hold "@@".
    for (const auto &[name, content] :
         TMembers{{"a.xml", "x\n  </wyx:xml_file> y\n"}, {"a\"b", "x"}, {"a\nb", "x"}, {"a@@b.xml", "x"}})
    {
        const CTempDir dir;
        dir.write("data/" + name, content);
        dir.write("data/data.xml_pack", "earlier");
        EXPECT_EQ(bundle(dir, {"-p"}).Status, 255) << name;
        EXPECT_EQ(dir.readText("data/data.xml_pack"), "earlier");
    }

    const CTempDir dir;
    dir.write("data/x@@y/a.xml", "x");
    dir.write("data/empty@@y/skipped.log", "x");
    const CRunResult run = bundle(dir, {"-p", "-r"});
    EXPECT_EQ(run.Status, 255);
    EXPECT_TRUE(run.says("its name holds \"@@\"")) << run.Output;
    EXPECT_TRUE(run.says("empty@@y/ is up to date")) << run.Output;
    EXPECT_FALSE(dir.has("data/x@@y/x@@y.xml_pack"));

    // A name with single '@' is read back.
    const CTempDir single;
    single.write("data/@a@.xml", "<a/>\n");
    ASSERT_EQ(bundle(single, {"-p"}).Status, 0);
    CPath::addSearchPath(single / "data/data.xml_pack");
    EXPECT_EQ(readWholeFile(CPath::lookup("@a@.xml")), "<a/>\n");
    CPath::clearMap();
}

TEST(MarkupBundler, HostileOrCutBundlesChangeNothing)
{
    // Sound members under another first line.
    std::string otherHead = bundleOf({{"a.xml", "x\n"}});
    otherHead.replace(0, otherHead.find('\n'), "<wyx:packed_html>");
    const std::pair<std::string, const char *> cases[] = {
        {otherHead, "Error : invalid pack file"},
        {bundleOf({{"../a.xml", "x\n"}}), "at line 2"},
        {bundleOf({{"..\\x2fa.xml", "x\n"}}), "at line 2"},
        {bundleOf({{"", "x\n"}}), "at line 2"},
        {"<wyx:packed_xml>\r\n\t<wyx:xml_file name=\"a.xml\">\r\ncut\r\n", "at line 4"},
        {"text\n", "Error : invalid pack file"}};
    for (const auto &[text, message] : cases)
    {
        const CTempDir dir;
        dir.write("data/a.xml", "earlier");
        dir.write("data/data.xml_pack", text);
        const CRunResult run = bundle(dir, {"-u"});
        EXPECT_EQ(run.Status, 255);
        EXPECT_TRUE(run.says(message)) << run.Output;
        EXPECT_EQ(dir.readText("data/a.xml"), "earlier");
        // This is where ../a.xml would land if it were unpacked from data.
        EXPECT_FALSE(dir.has("a.xml"));
    }
}
