/*
 * Drives a file of primitives through XML, through its binary stream form and through edits of its
 * tree, and checks that the aliases stay right. Text goes in and out through memory streams, so
 * whole texts can be compared. A second check walks the tree and compares the aliases found there
 * with the table that the file keeps. An edit scope makes the file and its configuration current,
 * which new alias primitives depend on.
 */
#include "plor_fixture.h"

#include "support/expected_assertion.h"

#include "wyx/misc/stream/o_xml.h"
#include "wyx/plor/prim_alias.h"
#include "wyx/plor/prim_edit_context.h"
#include "wyx/plor/prim_region_data.h"
#include "wyx/plor/primitives.h"

#include <limits>
#include <map>
#include <random>

using namespace KVMISC;
using namespace KVPLOR;
using namespace KVTEST;

namespace
{

// Laid out exactly as the writer does it, since a test compares the two texts in full. The alias
// value -2 is the signed form of 0xFFFFFFFE, whereas LAST_GENERATED is written unsigned and here
// exceeds a signed 32-bit number.
constexpr const char *SampleFile = R"(<?xml version="1.0"?>
<PRIMITIVES VERSION="1">
  <ROOT_PRIMITIVE TYPE="CPrimNode">
    <ALIAS LAST_GENERATED="4000000000"/>
    <CHILD TYPE="CPrimZone">
      <PT X="1.500000" Y="2.000000" Z="-3.000000" SELECTED="true"/>
      <!--the yard-->
      <PROPERTY TYPE="string">
        <NAME>name</NAME>
        <STRING>salt &amp; &lt;pepper&gt;</STRING>
      </PROPERTY>
      <PROPERTY TYPE="string_array">
        <NAME>tags</NAME>
        <STRING>a</STRING>
        <STRING></STRING>
      </PROPERTY>
      <PROPERTY TYPE="color">
        <NAME>tint</NAME>
        <COLOR R="255" G="0" B="7" A="128"/>
      </PROPERTY>
      <CHILD TYPE="CPrimAlias">
        <ALIAS VALUE="-2"/>
      </CHILD>
    </CHILD>
    <CHILD TYPE="CPrimPoint">
      <PT X="0.000000" Y="0.000000" Z="1.000000"/>
      <ANGLE VALUE="0.250000"/>
    </CHILD>
    <CHILD TYPE="CPrimPath"/>
  </ROOT_PRIMITIVE>
</PRIMITIVES>
)";

class PrimitiveFile : public CPlorTest
{
protected:
    bool read(const std::string &text)
    {
        CMemStream source(CBytes().text(text).bytes());
        CIXml xml;
        xml.init(source);
        return File.read(xml.getRootNode(), "maps/yard.primitive", Config);
    }

    bool readRoot(const std::string &content)
    {
        return read("<PRIMITIVES VERSION='0'><ROOT_PRIMITIVE>\n" + content + "</ROOT_PRIMITIVE></PRIMITIVES>");
    }

    IPrimitive &root() { return *File.RootNode; }

    // Declared before File and given its address early, so the scope is already in place when File
    // is built and still there when File is destroyed.
    CPrimEditScope Scope{&Config, &File};
    CPrimitives File;
};

std::string xmlOf(const CPrimitives &file)
{
    CMemStream destination;
    COXml xml;
    xml.init(destination);
    file.write(xml.getDocument(), "yard.primitive");
    xml.flush();
    return {destination.bytes().begin(), destination.bytes().end()};
}

/// The primitives of a branch, each checked to know its place.
void collect(IPrimitive &primitive, std::vector<IPrimitive *> &all)
{
    all.push_back(&primitive);
    for (uint32 i = 0; i < primitive.getChildCount(); ++i)
    {
        IPrimitive &child = childOf(primitive, i);
        uint32 index = 0;
        EXPECT_TRUE(primitive.findChildIndex(index, &child) && index == i && child.getParentPrimitive() == &primitive);
        collect(child, all);
    }
}

// Gathers the aliases from the tree on its own. An alias primitive names its parent, so the parent
// is what both maps hold.
void expectTableToMatchTree(const CPrimitives &file)
{
    std::vector<IPrimitive *> all;
    collect(*file.RootNode, all);
    std::map<uint32, IPrimitive *> inTree;
    for (IPrimitive *primitive : all)
    {
        if (const auto *alias = dynamic_cast<CPrimAlias *>(primitive))
        {
            // False when two primitives share a full alias; without this check the map would
            // silently keep the first of them.
            EXPECT_TRUE(inTree.emplace(alias->getFullAlias(), alias->getParentPrimitive()).second);
        }
    }
    std::map<uint32, IPrimitive *> inTable;
    file.buildPrimitiveWithAliasList(inTable);
    EXPECT_EQ(inTable, inTree);
}

} // namespace

TEST_F(PrimitiveFile, WritesBackTheFileThatItRead)
{
    ASSERT_TRUE(read(SampleFile));
    EXPECT_EQ(xmlOf(File), SampleFile);
    EXPECT_EQ(xmlOf(CPrimitives(File)), SampleFile);

    IPrimitive &zone = childOf(root(), 0);
    EXPECT_EQ(zone.getNameProperty(), "salt & <pepper>");
    EXPECT_EQ(zone.getVertices()->z, -3);
    EXPECT_EQ(File.findPrimitiveByFullAlias(0xFFFFFFFE), &zone);
    EXPECT_EQ(addChild<CPrimAlias>(root()).getAlias(), 4000000001U);

    // XML allows neither two hyphens in a row nor one at the end of a comment, so the writer puts
    // a space after each hyphen that would break this.
    zone.setCommentText("a--b-");
    ASSERT_TRUE(read(xmlOf(File)));
    EXPECT_EQ(childOf(root(), 0).getCommentText(), "a- -b- ");

    root().setCommentText("kept");
    ASSERT_TRUE(readRoot(""));
    EXPECT_EQ(root().getCommentText(), "kept") << "an element without a comment leaves it as it was";
}

TEST_F(PrimitiveFile, WritesCoordinatesWithTheDigitsThatGiveThemBack)
{
    ASSERT_TRUE(read(SampleFile));
    // With six decimals, 1e-7 would be written as 0.000000 and the second value would lose digits.
    // The expected texts read back as the same floats.
    constexpr float Coordinates[] = {1e-7F, 0.1234567891234F, std::numeric_limits<float>::max()};
    CPrimVertex &vertex = *childOf(root(), 0).getVertices();
    vertex.x = Coordinates[0];
    vertex.y = Coordinates[1];
    vertex.z = Coordinates[2];
    const std::string text = xmlOf(File);
    EXPECT_THAT(text, testing::HasSubstr(R"(<PT X="1e-07" Y="0.12345679" Z="3.4028235e38")"));

    ASSERT_TRUE(read(text));
    const CPrimVertex &back = *childOf(root(), 0).getVertices();
    EXPECT_EQ(back.x, Coordinates[0]);
    EXPECT_EQ(back.y, Coordinates[1]);
    EXPECT_EQ(back.z, Coordinates[2]);
}

TEST_F(PrimitiveFile, EmptyPropertiesTakeTheClassDefaultAndAreNotWritten)
{
    ASSERT_TRUE(readClasses("<PRIMITIVE CLASS_NAME='root' TYPE='node'><PARAMETER NAME='size' TYPE='string'>"
                            "<DEFAULT_VALUE VALUE='9'/></PARAMETER></PRIMITIVE>"));
    // The property is present in the file but empty, and the child has none at all; both answer
    // with the default, and neither writes it out.
    ASSERT_TRUE(readRoot("<PROPERTY TYPE='string'><NAME>size</NAME><STRING/></PROPERTY><CHILD TYPE='node'/>"));
    EXPECT_EQ(textOf(root(), "size"), "9");
    EXPECT_EQ(textOf(childOf(root(), 0), "size"), "9");
    EXPECT_THAT(xmlOf(File), testing::Not(testing::HasSubstr("PROPERTY")));
}

TEST_F(PrimitiveFile, RefusesAFileWhoseManyPrimitivesFillTooMuchInAll)
{
    // Each primitive kept within its own limit: these three hundred kilobytes of primitives made 180 megabytes.
    ASSERT_TRUE(readClasses("<PRIMITIVE CLASS_NAME='door' TYPE='node'><PARAMETER NAME='p' TYPE='string'>"
                            "<DEFAULT_VALUE VALUE='" +
                            std::string(60000, 'x') + "'/></PARAMETER></PRIMITIVE>"));
    // 3000 doors with a default of 60000 characters each come to 180,000,000, above the limit of
    // 134,217,728.
    std::string doors;
    for (int i = 0; i < 3000; ++i)
        doors +=
            "<CHILD TYPE='node'><PROPERTY TYPE='string'><NAME>class</NAME><STRING>door</STRING></PROPERTY></CHILD>";
    EXPECT_THAT([&] { readRoot(doors); },
                testing::ThrowsMessage<Exception>(testing::HasSubstr(
                    "In File (maps/yard.primitive) the class defaults of the primitives come to more than 134217728")));

    // The limit is the file's: the next read starts again.
    ASSERT_TRUE(readRoot(doors.substr(0, doors.size() / 10)));
    // The elements have one length, so a tenth of the text is 300 whole doors. Their 18,000,000
    // characters would be refused if the first read still counted.
    EXPECT_EQ(textOf(childOf(root(), 299), "p").size(), 60000U);
}

TEST_F(PrimitiveFile, RefusesAMalformedFileWithItsNameAndLine)
{
    EXPECT_FALSE(read("<OTHER/>"));
    EXPECT_FALSE(read("<PRIMITIVES VERSION='1'/>"));
    for (const char *version : {"2", "-1"})
    {
        EXPECT_FALSE(read(std::string("<PRIMITIVES VERSION='") + version + "'><ROOT_PRIMITIVE/></PRIMITIVES>"));
        EXPECT_TRUE(Log.contains(std::string("Unknown file version (") + version + ')')) << Log.text();
    }

    const std::pair<const char *, const char *> cases[] = {
        {"<PROPERTY TYPE='string'/>", "(PROPERTY), line (2) : Can't find XML node named (NAME)"},
        {"<PROPERTY TYPE='int'><NAME/></PROPERTY>", "(PROPERTY), line (2) : IPrimitive::read : Unknown property type"},
        {"<CHILD TYPE='CPropertyColor'/>", "(CHILD), line (2) : IPrimitive::read : Unknown primitive type"}};
    for (const auto &[content, message] : cases)
    {
        EXPECT_FALSE(readRoot(content)) << content;
        EXPECT_TRUE(Log.contains(std::string("In File (maps/yard.primitive) node ") + message)) << Log.text();
    }

    // A child that fails keeps its place, and so do those after it, but the file is damaged.
    EXPECT_FALSE(readRoot("<CHILD TYPE='node'><CHILD TYPE='point'/></CHILD><CHILD TYPE='zone'><PT X='1'/></CHILD>"
                          "<CHILD TYPE='node'/>"));
    EXPECT_TRUE(Log.contains("node (CHILD), line (2) : Can't find XML node named (PT)")) << Log.text();
    ASSERT_EQ(root().getChildCount(), 3U);
    EXPECT_EQ(childOf(root(), 0).getChildCount(), 1U);
    EXPECT_EQ(dynamic_cast<CPrimZone &>(childOf(root(), 1)).Vertices.size(), 1U);
}

TEST_F(PrimitiveFile, RefusesANumberThatItsThirtyTwoBitsCannotHold)
{
    // Cut to 32 bits, each would have been read as 1, 2, 1 and 200.
    EXPECT_FALSE(read("<PRIMITIVES VERSION='4294967297'><ROOT_PRIMITIVE/></PRIMITIVES>"));
    EXPECT_TRUE(Log.contains("node (PRIMITIVES), line (1) : The XML node property (VERSION) = (4294967297) is out of "
                             "range"))
        << Log.text();
    EXPECT_FALSE(readRoot("<CHILD TYPE='CPrimAlias'><ALIAS VALUE='-4294967294'/></CHILD>"));
    EXPECT_TRUE(Log.contains("The XML node property (VALUE) = (-4294967294) is out of range")) << Log.text();
    EXPECT_EQ(File.findPrimitiveByFullAlias(2), nullptr);

    // A counter out of range is logged but does not fail the read, and the next alias is 1, as if
    // no counter had been given.
    ASSERT_TRUE(read("<PRIMITIVES VERSION='1'><ROOT_PRIMITIVE><ALIAS LAST_GENERATED='4294967297'/>"
                     "</ROOT_PRIMITIVE></PRIMITIVES>"));
    EXPECT_TRUE(Log.contains("The XML node property (LAST_GENERATED) = (4294967297) is out of range")) << Log.text();
    EXPECT_EQ(addChild<CPrimAlias>(root()).getAlias(), 1U);

    ASSERT_TRUE(readClasses("<PRIMITIVE CLASS_NAME='root' TYPE='node'>"
                            "<PARAMETER NAME='size' TYPE='string' WIDGET_HEIGHT='4294967496'/></PRIMITIVE>"));
    EXPECT_TRUE(Log.contains("Out of range (WIDGET_HEIGHT) parameter (4294967496), should be a 32-bit integer"))
        << Log.text();
    EXPECT_EQ(Config.findClass("root")->Parameters.at(0).WidgetHeight, 100);

    // The widest that the writer gives, and text that is no number, still read.
    Log.clear();
    // The counter 4294967294 leaves exactly one higher value, which the new alias then takes, and
    // -2147483648 is the signed spelling of 0x80000000.
    ASSERT_TRUE(read("<PRIMITIVES VERSION=' +1'><ROOT_PRIMITIVE><ALIAS LAST_GENERATED='4294967294'/>"
                     "<CHILD TYPE='CPrimAlias'><ALIAS VALUE='-2147483648'/></CHILD></ROOT_PRIMITIVE></PRIMITIVES>"));
    EXPECT_EQ(File.findPrimitiveByFullAlias(0x80000000), &root());
    EXPECT_EQ(addChild<CPrimAlias>(root()).getAlias(), 4294967295U);
    ASSERT_TRUE(read("<PRIMITIVES VERSION='none'><ROOT_PRIMITIVE/></PRIMITIVES>"));
    EXPECT_FALSE(Log.contains("out of range")) << Log.text();
}

TEST_F(PrimitiveFile, StreamFormReplacesTheTreeAndItsAliases)
{
    // A primitive is stored with its properties, its index and child count, then its children, and
    // the fields of its own type come last. So the point's coordinates and angle follow the whole
    // alias primitive inside it.
    CBytes stored;
    // The root keeps the index that it had in the tree it was written from.
    stored.u8(1).u64(1).str("CPrimNode").u32(0, 5, 1);
    stored.u64(2).str("CPrimPoint").u32(1).str("name").u64(3).str("CPropertyString").u8(0).str("well").u32(0, 1);
    stored.u64(4).str("CPrimAlias").u32(0, 0, 0).u32(1);
    stored.f32(1, 2, 3).u8(1).f32(0.5).str("yard.primitive");

    // With 8 dynamic bits the alias fills the low byte and the file's static number the bits
    // above: 2 and 1 make 0x201. The value 0x101 carries another static number and finds nothing.
    Config.updateDynamicAliasBitCount(8);
    Config.registerFileToStaticAliasTranslation("yard.primitive", 2);
    addChild<CPrimAlias>(root());
    CMemStream(stored.bytes()).serial(File);
    EXPECT_EQ(storedBytes(File), stored.bytes());
    EXPECT_EQ(File.findPrimitiveByFullAlias(0x201), &childOf(root(), 0));
    EXPECT_EQ(File.findPrimitiveByFullAlias(0x101), nullptr);

    // Ends with the empty stream, so the failure is tried at each length. However far the load
    // got, the tree and table left behind must still agree.
    for (Bytes cut = stored; !cut.empty();)
    {
        cut.pop_back();
        EXPECT_THROW(CMemStream(cut).serial(File), EStream);
        expectTableToMatchTree(File);
    }
    EXPECT_THROW(CMemStream(CBytes().u8(1).u64(0).str("").bytes()).serial(File), EInvalidDataStream);
}

TEST_F(PrimitiveFile, AliasesAreKeptWhenFreeAndGeneratedOtherwise)
{
    const std::string five = "<CHILD TYPE='alias'><ALIAS VALUE='5'/></CHILD>";
    // Both ask for 5: the first keeps it, and the second gets 1, the first value generated.
    ASSERT_TRUE(readRoot(five + five));
    auto &first = dynamic_cast<CPrimAlias &>(childOf(root(), 0));
    auto &second = dynamic_cast<CPrimAlias &>(childOf(root(), 1));
    EXPECT_EQ(first.getAlias(), 5U);
    EXPECT_EQ(second.getAlias(), 1U);

    // Forcing takes 5 away from its holder, which is given the next generated value, 2.
    File.forceAlias(&second, 5);
    EXPECT_EQ(first.getAlias(), 2U);
    // Unlinking frees 5, but the primitive remembers it and claims it again on insertion.
    root().insertChildAt(root().unlinkChild(&second), 0);
    EXPECT_EQ(second.getAlias(), 5U);
    expectTableToMatchTree(File);
}

TEST_F(PrimitiveFile, ThrowsWhenNoAliasIsLeftOrNoFileIsCurrent)
{
    const CExpectedAssertion assertions;
    // One bit allows the values 0 and 1, and 0 means no alias, so a single alias uses up the whole
    // range.
    Config.updateDynamicAliasBitCount(1);
    EXPECT_EQ(addChild<CPrimAlias>(root()).getAlias(), 1U);
    EXPECT_THROW(addChild<CPrimAlias>(root()), Exception);

    // Hides the fixture's scope for the rest of the test, so the new alias has no file to take a
    // value from.
    const CPrimEditScope noFile(&Config, nullptr);
    EXPECT_THROW(addChild<CPrimAlias>(root()), Exception);
}

TEST_F(PrimitiveFile, GeneratesNoAliasThatReadsBackAsNone)
{
    // A new alias primitive holds 0: one given 0 would be given another alias when read back, copied or moved.
    Config.updateDynamicAliasBitCount(8);
    ASSERT_TRUE(read("<PRIMITIVES VERSION='1'><ROOT_PRIMITIVE><ALIAS LAST_GENERATED='254'/></ROOT_PRIMITIVE>"
                     "</PRIMITIVES>"));
    // Eight bits end at 255, so the counter goes 254, 255 and then past 0 to 1.
    EXPECT_EQ(addChild<CPrimAlias>(root()).getAlias(), 255U);
    EXPECT_EQ(addChild<CPrimAlias>(root()).getAlias(), 1U);

    ASSERT_TRUE(read(xmlOf(File)));
    EXPECT_EQ(File.getLastGeneratedAlias(), 1U);
    File = CPrimitives(File);
    auto &wrapped = dynamic_cast<CPrimAlias &>(childOf(root(), 1));
    root().insertChildAt(root().unlinkChild(&wrapped), 0);
    EXPECT_EQ(wrapped.getAlias(), 1U);
    EXPECT_EQ(dynamic_cast<CPrimAlias &>(childOf(root(), 1)).getAlias(), 255U);
    expectTableToMatchTree(File);
}

TEST_F(PrimitiveFile, GivesAnAliasWiderThanTheMaskAnotherOne)
{
    // Written while more bits were dynamic: 300 would run into the static part and name what 44 names.
    Config.updateDynamicAliasBitCount(8);
    Config.registerFileToStaticAliasTranslation("yard.primitive", 1);
    const CExpectedAssertion assertion("preferedAlias");
    // 300 is 256 + 44, so cut to eight bits it would take 44 before the rightful owner is read.
    // Instead it gets the generated 1.
    ASSERT_TRUE(readRoot("<CHILD TYPE='CPrimAlias'><ALIAS VALUE='300'/></CHILD>"
                         "<CHILD TYPE='CPrimAlias'><ALIAS VALUE='44'/></CHILD>"));
    EXPECT_EQ(dynamic_cast<CPrimAlias &>(childOf(root(), 0)).getAlias(), 1U);
    EXPECT_EQ(dynamic_cast<CPrimAlias &>(childOf(root(), 1)).getAlias(), 44U);
    expectTableToMatchTree(File);
}

TEST_F(PrimitiveFile, TableAndTreeAgreeAfterAnyEdits)
{
    std::minstd_rand random(1);
    for (int step = 0; step < 600 && !HasFailure(); ++step)
    {
        // Gathered afresh at each step, since an edit may destroy primitives or, by assigning the
        // file, the whole tree.
        std::vector<IPrimitive *> all;
        collect(root(), all);
        IPrimitive &chosen = *all[random() % all.size()];
        IPrimitive *parent = chosen.getParentPrimitive();
        auto *alias = dynamic_cast<CPrimAlias *>(&chosen);

        // The root has no parent, so it is never removed or moved. Above 60 primitives, choosing
        // one with a parent removes its branch, which keeps cloning from growing the tree without
        // end. Forced values lie between 0 and 19, so they often hit one that is taken.
        const auto edit = random() % 8;
        if (parent && (edit == 0 || all.size() > 60))
            parent->removeChild(&chosen);
        else if (parent && edit == 1)
            root().insertChildAt(parent->unlinkChild(&chosen), 0);
        else if (edit == 2)
            chosen.insertChildAt(chosen.clone());
        else if (edit == 3)
            File = CPrimitives(File);
        else if (alias && edit == 4)
            File.forceAlias(alias, uint32(random() % 20));
        else
            addChild<CPrimAlias>(chosen);
        expectTableToMatchTree(File);
    }
}

TEST_F(PrimitiveFile, AssignmentKeepsAnAttachedPrimitiveInItsPlace)
{
    IPrimitive &first = addChild(root(), "a");
    IPrimitive &second = addChild(root(), "b");
    addChild(first, "inner");
    IPrimitive &same = first;
    first = same;
    // Here the source contains the target, and in the next line the target contains the source, so
    // the copy must be complete before the old children go.
    second = root();
    first = childOf(first, 0);

    expectTableToMatchTree(File);
    EXPECT_EQ(textOf(first, "class"), "inner");
    EXPECT_EQ(second.getChildCount(), 2U);
    // With two children, index 3 would leave a gap, so the insertion is refused.
    EXPECT_FALSE(root().insertChildAt(std::make_unique<CPrimNode>(), 3));
    EXPECT_FALSE(root().removeChild(&childOf(second, 0)));
    EXPECT_FALSE(root().removeChild(2u));
    EXPECT_TRUE(Log.contains("removeChild : invalid index (index : 2, size 2)")) << Log.text();
    EXPECT_EQ(root().getChildCount(), 2U);
}

TEST_F(PrimitiveFile, ConvertsAnOlderRegion)
{
    CBytes stored;
    stored.str("old").u8(1).str("REGION");
    stored.u32(1).u32(0, 0, 0).f32(1, 2, 3).u8(0).f32(0);
    stored.u32(0);
    stored.u32(1).u32(0, 0, 0).u32(1).f32(4, 5, 6).u8(0);
    auto region = CMemStream(stored.bytes()).read<CPrimRegionData>();
    // Set before the region is stored and read once more, so the flag has to survive the stream as
    // well as the conversion.
    region.HideZones.at(0) = true;
    File.convertRegion(CMemStream(storedBytes(region)).read<CPrimRegionData>());

    // Each list that holds something becomes a group under the root, so the empty one leaves two.
    ASSERT_EQ(root().getChildCount(), 2U);
    IPrimitive &point = childOf(childOf(root(), 0), 0);
    IPrimitive &zone = childOf(childOf(root(), 1), 0);
    EXPECT_EQ(point.getClassName() + zone.getClassName(), "CPrimPointCPrimZone");
    EXPECT_EQ(zone.getVertices()->y, 5);
    EXPECT_TRUE(zone.hasPropertyNamed("hidden") && !point.hasPropertyNamed("hidden"));
}
