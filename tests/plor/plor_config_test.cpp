/*
 * Feeds small class files, settings and indexes to the configuration and checks what it loads,
 * reports or refuses, then what primitives get from it. Each test starts with a new fixture, whose
 * `Folder` holds the files written, whose `Config` reads them and whose `Log` collects the
 * reports. Primitives are filled only after the classes are read and their `class` property is
 * set, since their defaults come from that class. The later tests build large inputs in loops, to
 * hold the limits on declarations, characters and listed files and to keep lookups fast.
 */
#include "plor_fixture.h"

#include "support/expected_assertion.h"

#include <fstream>
#include <functional>

using namespace KVMISC;
using namespace KVPLOR;
using namespace KVTEST;
using testing::ElementsAre;

using PlorConfig = CPlorTest;

namespace
{

/// How far the peak of the memory that the process holds rises while `run` runs, in kilobytes.
long peakMemoryGrowth(const std::function<void()> &run)
{
    // Linux gives the peak resident size as a line such as "VmHWM:   1234 kB". The label is six
    // characters long, and stol skips the blanks before the number and stops at the unit.
    const auto peak = []
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
        {
            if (line.starts_with("VmHWM:"))
                return std::stol(line.substr(6));
        }
        // Without such a line both readings are 0, so the growth is 0 and a limit on it passes
        // without having measured anything.
        return 0L;
    };
    // Writing 5 sets the recorded peak back to the present size; otherwise a higher peak from an
    // earlier test would hide the growth. The temporary stream closes at the end of the statement,
    // so the write is done before the first reading.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = peak();
    run();
    return peak() - before;
}

} // namespace

TEST_F(PlorConfig, LoadsSettingsAndInheritingClasses)
{
    Folder.write("sounds/deep/Bell.WAV", "-");
    Folder.write("sounds/notes.txt", "-");
    // The first class names itself as its parent and must still load. The second `door` must be
    // reported and leave the first in place, which is why the type checked below is still Zone.
    const std::string classes = Folder.write("classes.xml", R"(<WYX_PLOR_PRIMITIVE_CLASS>
        <PRIMITIVE CLASS_NAME="base" TYPE="node" PARENT_CLASS="base" R="300" G="-4" B="12.9" DELETABLE="false">
          <PARAMETER NAME="a" TYPE="string" READ_ONLY="true"/>
          <PARAMETER NAME="sound" TYPE="const_string" FILE_EXTENSION="Wav">
            <COMBO_VALUES CONTEXT_NAME="default"><CONTEXT_VALUE VALUE="none"/></COMBO_VALUES>
            <COMBO_FILES CONTEXT_NAME="forest" PATH=")" + Folder / "sounds" +
                                                                R"("/>
          </PARAMETER>
        </PRIMITIVE>
        <PRIMITIVE CLASS_NAME="door" TYPE="zone" PARENT_CLASS="base" SHOW_ARROW="False">
          <PARAMETER NAME="a" TYPE="boolean"><DEFAULT_VALUE GEN_ID="true"/></PARAMETER>
        </PRIMITIVE>
        <PRIMITIVE CLASS_NAME="door" TYPE="path"/>
        </WYX_PLOR_PRIMITIVE_CLASS>)");
    const std::string settings = "cell_size = 160; snap = 0.5; zone_snapeshot_res = 128; primitive_class_filename = ";
    ASSERT_TRUE(Config.loadConfigFile(Folder.write("plor.cfg", settings + '"' + classes + "\";"), true));

    EXPECT_EQ(Config.CellSize, 160);
    EXPECT_EQ(Config.ZoneSnapshotRes, 128U);
    EXPECT_THAT(Config.getContexts(), ElementsAre("default", "forest"));
    EXPECT_TRUE(Log.contains("Unknown (SHOW_ARROW) parameter (False), should be false or true"));
    EXPECT_TRUE(Log.contains("Class (door) already defined"));

    const CPrimitiveClass &door = *Config.findClass("door");
    EXPECT_EQ(door.Type, CPrimitiveClass::Zone);
    // The colour is inherited from `base`, with each part brought into 0 to 255: 300 becomes 255,
    // -4 becomes 0 and 12.9 loses its fraction.
    EXPECT_EQ(door.Color, CRGBA(255, 0, 12, 255));
    // "False" is not accepted for "false", so the arrow keeps its value of true, while the ban on
    // deleting comes from the parent.
    EXPECT_TRUE(door.ShowArrow && !door.Deletable);
    ASSERT_EQ(door.Parameters.size(), 2U);
    // The search goes down into `deep`, ignores the case of the extension and gives the name in
    // lower case without it, so Bell.WAV becomes "bell" and notes.txt is left out.
    EXPECT_THAT(door.Parameters[0].ComboValues.at("forest").Values, ElementsAre("bell"));
    // Redefining `a` replaces the inherited parameter as a whole and moves it behind `sound`: it
    // is no longer read-only, because the new definition does not say so.
    EXPECT_FALSE(door.Parameters[1].ReadOnly);
    EXPECT_TRUE(door.Parameters[1].DefaultValue.at(0).GenID);
    // Parameters compare by something other than their place in the list: `a` stands second but
    // sorts before `sound`.
    EXPECT_LT(door.Parameters[1], door.Parameters[0]);
}

TEST_F(PlorConfig, RefusesAFaultyClassFileWithItsLine)
{
    const std::pair<const char *, const char *> cases[] = {
        {"<PRIMITIVE>", "File read error"},
        {"<ALIAS_DYNAMIC_BITS/>", "node (ALIAS_DYNAMIC_BITS), line (2) :\nMissing XML node property (BIT_COUNT)"},
        {"<PRIMITIVE CLASS_NAME='a' TYPE='Node'/>", "Unknown primitive type (Node)"},
        {"<PRIMITIVE CLASS_NAME='b' PARENT_CLASS='z'/>", "Can't find parent class (z) for class (b)"},
        {"<PRIMITIVE CLASS_NAME='c' TYPE='node'><PARAMETER NAME='p' TYPE='int'/></PRIMITIVE>",
         "Unknown primitive parameter type (int)"},
        {"<PRIMITIVE CLASS_NAME='d' TYPE='node'><STATIC_CHILD CLASS_NAME='a'/></PRIMITIVE>", "property (NAME)"},
        {"<CONFIGURATION NAME='e'><MATCH_GROUP><MATCH/></MATCH_GROUP></CONFIGURATION>",
         "Missing match name in configuration (e)"}};
    for (const auto &[elements, message] : cases)
    {
        // Without this, a message left by an earlier case could satisfy the check of a later one.
        Log.clear();
        EXPECT_FALSE(readClasses(elements)) << elements;
        EXPECT_THAT(Log.text(), testing::HasSubstr(message));
    }
    EXPECT_FALSE(Config.readPrimitiveClass(Folder / "absent.xml", false));
}

TEST_F(PlorConfig, TakesStaticPartsFromTheIndexBesideTheClassFile)
{
    const std::string bits = "<ALIAS_DYNAMIC_BITS BIT_COUNT='20'/>";
    ASSERT_TRUE(readClasses(bits));
    // The bit count in the file has no effect until a static file index is named as well; until
    // then all 32 bits are dynamic.
    EXPECT_EQ(Config.getDynamicAliasBitCount(), 32U);

    // Names and parts alternate, so "odd", which has no part after it, is not registered. With 20
    // dynamic bits a static part has 12, and 4101 is cut to 4101 - 4096 = 5.
    Folder.write("data/index.cfg", R"(Files = {"a.primitive", "3", "wide.primitive", "4101", "odd"};)");
    ASSERT_TRUE(readClasses(bits + "<ALIAS_STATIC_FILE_ID FILE_NAME='index.cfg'/>"));
    // The static part sits above the 20 dynamic bits: 3 << 20 is 0x300000, and adding 5 gives
    // 0x300005.
    EXPECT_EQ(Config.buildAlias(3, 5), 0x300005U);
    EXPECT_EQ(Config.formatAlias(0x300005), "(A:3:5)");
    EXPECT_EQ(Config.getFileOfStaticPart(5), "wide.primitive");
    // File names are matched with their case, so "A.primitive" is not "a.primitive".
    EXPECT_FALSE(Config.hasStaticPartForFile("odd") || Config.hasStaticPartForFile("A.primitive"));

    Folder.write("data/index.cfg", R"(Files = {"a.primitive", "4"};)");
    // A failed reload from another name must not disturb the index already in use, which the call
    // without a name reads again.
    EXPECT_FALSE(Config.reloadIndexFile("other.cfg"));
    EXPECT_TRUE(Config.reloadIndexFile());
    EXPECT_TRUE(Log.contains("as changed from 3 to 4"));
    Config.updateDynamicAliasBitCount(16);
    // The reload reports the change to 4 but keeps part 3. Going from 20 to 16 dynamic bits moves
    // it up by four bits, 3 << 4 = 48, so aliases stay the same: 48 << 16 equals 3 << 20.
    EXPECT_EQ(Config.getStaticPartOfFile("a.primitive"), 48U);

    // Part 48 already belongs to a.primitive, so the next call is expected to assert; this object
    // has to exist before it.
    const CExpectedAssertion sharedPart;
    Config.registerFileToStaticAliasTranslation("twin.primitive", 48);
}

TEST_F(PlorConfig, TakesABitCountPast31AsAllBits)
{
    // 4294967308 is 2 to the 32nd plus 12, so a reader that dropped the upper bits would take it
    // for 12. The last number does not fit 64 bits either. Text that is no number counts as 0.
    const std::pair<const char *, uint32> cases[] = {
        {"12", 12}, {"31", 31}, {"40", 32}, {"abc", 0}, {"4294967308", 32}, {"123456789012345678901234567890", 32}};
    for (const auto &[text, bitCount] : cases)
    {
        ASSERT_TRUE(readClasses("<ALIAS_DYNAMIC_BITS BIT_COUNT='" + std::string(text) +
                                "'/><ALIAS_STATIC_FILE_ID FILE_NAME='index.cfg'/>"));
        EXPECT_EQ(Config.getDynamicAliasBitCount(), bitCount) << text;
    }
}

TEST_F(PlorConfig, ParsesEveryAliasThatItFormats)
{
    // At 32 there is no static part and at 0 no dynamic one. Both ends need care, because shifting
    // a 32-bit value by 32 is undefined in C++.
    for (const uint32 bitCount : {32U, 20U, 12U, 0U})
    {
        // The first round runs on the count that the configuration starts with.
        if (bitCount < 32)
            Config.updateDynamicAliasBitCount(bitCount);
        for (const uint32 alias : {0U, 1U, 0x12345678U, 0xFFFFFFFFU})
            EXPECT_EQ(Config.parseAlias(Config.formatAlias(alias)), alias) << bitCount;
    }
}

TEST_F(PlorConfig, ExpandsAutonames)
{
    // Unknown names, the empty name in "$$" and the unclosed "$open" all expand to nothing. Line
    // breaks are written as &#10; because an XML parser turns a plain line break in an attribute
    // into a blank.
    ASSERT_TRUE(readClasses(R"(<PRIMITIVE CLASS_NAME="door" TYPE="node">
        <PARAMETER NAME="label" TYPE="string" AUTONAME="$name$_$index$$unknown$$$!$open"/>
        <PARAMETER NAME="lines" TYPE="string_array" AUTONAME="$keys$&#10;&#10;z&#10;"/>
        <PARAMETER NAME="ping" TYPE="string" AUTONAME="i$pong$"/>
        <PARAMETER NAME="pong" TYPE="string" AUTONAME="o$ping$"/>
        <PARAMETER NAME="name" TYPE="string"/>
        <PARAMETER NAME="keys" TYPE="string_array"/>
        <PARAMETER NAME="index" TYPE="string"><DEFAULT_VALUE VALUE="1"/></PARAMETER></PRIMITIVE>)"));
    CPrimNode door;
    setText(door, "class", "door");
    setText(door, "name", "gate");
    door.addPropertyByName("keys", std::make_unique<CPropertyStringArray>(std::vector<std::string>{"x", "y"}));
    door.initDefaultValues(Config);

    const std::vector<std::string> *lines = nullptr;
    ASSERT_TRUE(door.getPropertyByName("lines", lines));
    // `keys` joins its entries with a line break, so the text is x, y, an empty line and z. The
    // empty line stays an entry, but the break at the end adds none.
    EXPECT_THAT(*lines, ElementsAre("x", "y", "", "z"));
    EXPECT_EQ(textOf(door, "label"), "gate_1!");
    // The two names refer to each other. `ping` gives "i", then `pong` gives "o", and the second
    // `ping`, already being expanded, gives nothing.
    EXPECT_EQ(textOf(door, "ping"), "io");
}

TEST_F(PlorConfig, AnswersAnEditorsQuestions)
{
    ASSERT_TRUE(readClasses(R"(
        <PRIMITIVE CLASS_NAME="root" TYPE="node"><DYNAMIC_CHILD CLASS_NAME="road"/></PRIMITIVE>
        <PRIMITIVE CLASS_NAME="road" TYPE="node">
          <STATIC_CHILD CLASS_NAME="post" NAME="start"/><GENERATED_CHILD CLASS_NAME="post"/></PRIMITIVE>
        <PRIMITIVE CLASS_NAME="post" TYPE="point" LINK_BROTHERS="true"/>
        <CONFIGURATION NAME="picked">
          <MATCH_GROUP><MATCH NAME="class" VALUE="ROAD"/></MATCH_GROUP>
          <MATCH_GROUP><MATCH NAME="class" VALUE="post"/><MATCH NAME="tags" VALUE="q"/></MATCH_GROUP>
        </CONFIGURATION>)"));
    CPrimNode root;
    IPrimitive &road = addChild(root, "road");
    IPrimitive &start = addChild(road, "post", "start");
    IPrimitive &end = addChild(road, "post", "end");
    end.addPropertyByName("tags", std::make_unique<CPropertyStringArray>(std::vector<std::string>{"P", "Q"}));

    // `root` was given no class, and as the primitive without a parent it is taken for the class
    // of that name.
    EXPECT_EQ(Config.getClassOf(root), Config.findClass("root"));
    EXPECT_EQ(Config.getColorOf(root), CRGBA(128, 0, 0, 128));
    EXPECT_TRUE(Config.acceptsAsRoot(road) && Config.acceptsAsChild(end, road) && Config.isDeletable(end));
    // `start` is the static child that `road` declares by name, so it cannot be deleted; `end` has
    // the same class but only matches the generated child, so it can.
    EXPECT_FALSE(Config.acceptsAsRoot(end) || Config.acceptsAsChild(road, road) || Config.isDeletable(start));
    EXPECT_EQ(Config.getNextLinked(start), &end);
    EXPECT_EQ(Config.getNextLinked(end), nullptr);
    EXPECT_EQ(Config.getPreviousLinked(end), &start);

    const CPrimitiveConfiguration &picked = Config.getConfigurations().at(0);
    // One group that matches is enough, but within a group each match must hold. `road` meets the
    // first group despite the upper case; `end` meets the second, with "q" found as "Q" among its
    // tags. `start` has no tags and meets neither.
    EXPECT_TRUE(picked.matches(road) && picked.matches(end));
    EXPECT_FALSE(picked.matches(start));

    // A path goes by class and ignores case; of the two posts it returns the first. A leading "//"
    // starts from the top, whatever primitive is asked.
    EXPECT_EQ(end.findPrimitiveByPath("//Road/POST"), &start);
    // Two steps up from `end` reach the top, and the third has nowhere to go.
    EXPECT_EQ(end.findPrimitiveByPath("../../.."), nullptr);
    // "start" is a name and not a class, so the path finds nothing.
    EXPECT_EQ(road.findPrimitiveByPath("start"), nullptr);
}

TEST_F(PlorConfig, RefusesAnAutonameThatDoublesAtEveryLevel)
{
    // Forty levels that each name the next twice: a short class file for a text of a thousand billion characters.
    std::string classes = R"(<PRIMITIVE CLASS_NAME="door" TYPE="node">)";
    constexpr int Depth = 40;
    for (int level = 0; level < Depth; ++level)
    {
        const std::string next = "$p" + std::to_string(level + 1) + "$";
        classes += "<PARAMETER NAME='p" + std::to_string(level) + "' TYPE='string' AUTONAME='" + next + next + "'/>";
    }
    // The last level has no default, so the levels add no characters of their own. What doubles is
    // the number of names to expand, up to 2 to the 40th, and the call has to give up long before
    // working through them.
    classes += "<PARAMETER NAME='p" + std::to_string(Depth) + "' TYPE='string'/></PRIMITIVE>";
    ASSERT_TRUE(readClasses(classes));

    CPrimNode door;
    setText(door, "class", "door");
    EXPECT_THROW(door.initDefaultValues(Config), Exception);
}

TEST_F(PlorConfig, RefusesClassesThatInheritMoreThanTheyCouldHold)
{
    // Each class inherits all the children of the one before and adds one: two thousand lines declare two million.
    std::string classes = "<PRIMITIVE CLASS_NAME='c0' TYPE='node'/>";
    // Class number i holds i children, so the children alone pass 1048576 at c1448: 1448 * 1449 /
    // 2 = 1049076.
    for (int i = 1; i < 2000; ++i)
    {
        classes += "<PRIMITIVE CLASS_NAME='c" + std::to_string(i) + "' TYPE='node' PARENT_CLASS='c" +
                   std::to_string(i - 1) + "'><DYNAMIC_CHILD CLASS_NAME='k'/></PRIMITIVE>";
    }
    EXPECT_FALSE(readClasses(classes));
    EXPECT_TRUE(Log.contains("takes the classes past 1048576 declarations")) << Log.text().substr(0, 400);
}

TEST_F(PlorConfig, RefusesClassesThatInheritMoreValuesOrTextThanTheyCouldHold)
{
    // One parameter that a thousand one-line classes each copy: its choices, or the text of its default value.
    const std::string manyChoices = "<COMBO_VALUES CONTEXT_NAME='x'>" +
                                    []
    {
        std::string values;
        for (int i = 0; i < 2000; ++i)
            values += "<CONTEXT_VALUE VALUE='v'/>";
        return values;
    }() + "</COMBO_VALUES>";
    const std::string longDefault = "<DEFAULT_VALUE VALUE='" + std::string(100000, 'v') + "'/>";
    // The choices pass their limit when about 525 classes hold 2000 each, the text when the 672nd
    // class holds its 100000 characters. The inheriting classes declare nothing themselves, so the
    // inherited copies must be counted.
    const std::pair<std::string, const char *> cases[] = {{manyChoices, "past 1048576 declarations"},
                                                          {longDefault, "past 67108864 characters"}};
    for (const auto &[content, refusal] : cases)
    {
        std::string classes = "<PRIMITIVE CLASS_NAME='c0' TYPE='node'><PARAMETER NAME='p' TYPE='string'>" + content +
                              "</PARAMETER></PRIMITIVE>";
        for (int i = 1; i < 1000; ++i)
        {
            classes += "<PRIMITIVE CLASS_NAME='c" + std::to_string(i) + "' TYPE='node' PARENT_CLASS='c" +
                       std::to_string(i - 1) + "'/>";
        }
        // Both cases declare the same class names, and a name already defined is not taken again,
        // so each case needs a configuration of its own.
        KVPLOR::CPlorConfig config;
        const std::string text = "<WYX_PLOR_PRIMITIVE_CLASS>" + classes + "</WYX_PLOR_PRIMITIVE_CLASS>";
        EXPECT_FALSE(config.readPrimitiveClass(Folder.write("classes.xml", text), false)) << refusal;
        EXPECT_TRUE(Log.contains(refusal)) << Log.text().substr(0, 400);
    }
}

TEST_F(PlorConfig, RefusesAutonamesThatTogetherFillAPrimitivePastItsLimit)
{
    // Each copies the same short default thirty times: a few kilobytes of class file for megabytes in each primitive.
    std::string classes = "<PRIMITIVE CLASS_NAME='door' TYPE='node'><PARAMETER NAME='p' TYPE='string'>"
                          "<DEFAULT_VALUE VALUE='" +
                          std::string(100, 'x') + "'/></PARAMETER>";
    std::string copies;
    for (int i = 0; i < 30; ++i)
        copies += "$p$";
    for (int i = 0; i < 100; ++i)
        classes += "<PARAMETER NAME='q" + std::to_string(i) + "' TYPE='string' AUTONAME='" + copies + "'/>";
    ASSERT_TRUE(readClasses(classes + "</PRIMITIVE>"));

    CPrimNode door;
    setText(door, "class", "door");
    // Each autoname makes 30 * 100 = 3000 characters, well within the limit. The sum over the
    // primitive passes 65536 at the 22nd of them, with 66000.
    EXPECT_THAT([&] { door.initDefaultValues(Config); },
                testing::ThrowsMessage<Exception>(testing::HasSubstr("expands past 65536 characters")));

    CPrimNode other;
    setText(other, "class", "door");
    std::string value;
    // Index 0 is `p`, so index 5 is one of the autonames. `other` has no `p` of its own, and the
    // copies come from the class's default.
    Config.findClass("door")->Parameters[5].getDefaultValue(value, other, *Config.findClass("door"));
    EXPECT_EQ(value.size(), 3000U) << "one parameter alone stays within the limit";
}

TEST_F(PlorConfig, RegistersALargeIndexAndFindsEachFileByItsPart)
{
    // Each file registered was compared with every one before it: this index took minutes.
    Config.updateDynamicAliasBitCount(8);
    std::string files;
    for (int i = 1; i <= 100000; ++i)
        files += (i > 1 ? ",\"f" : "\"f") + std::to_string(i) + "\",\"" + std::to_string(i) + "\"";
    EXPECT_TRUE(Config.reloadIndexFile(Folder.write("index.cfg", "Files = {" + files + "};")));
    EXPECT_EQ(Config.getFileOfStaticPart(77777), "f77777");

    // Registering a known file with another part moves it, and the part it had must then answer
    // with an empty name.
    Config.registerFileToStaticAliasTranslation("f5", 100001);
    EXPECT_EQ(Config.getFileOfStaticPart(5), "");
    EXPECT_EQ(Config.getFileOfStaticPart(100001), "f5");
    Config.updateDynamicAliasBitCount(4);
    // Four dynamic bits fewer move each registered part up by four, and the lookup from part to
    // file has to follow.
    EXPECT_EQ(Config.getFileOfStaticPart(77777 << 4), "f77777");
    EXPECT_EQ(Config.getFileOfStaticPart(100001 << 4), "f5");

    const CExpectedAssertion sharedPart;
    Config.registerFileToStaticAliasTranslation("twin", 100001 << 4);
    EXPECT_EQ(Config.getFileOfStaticPart(100001 << 4), "f5") << "the first name of the two in name order";
}

TEST_F(PlorConfig, RedefinesManyInheritedParametersInTheirNewOrder)
{
    // Each parameter defined again took the whole list apart: a class that redefined each of these took minutes.
    constexpr int Count = 50000;
    std::string parent = "<PRIMITIVE CLASS_NAME='base' TYPE='node'>";
    std::string child = "<PRIMITIVE CLASS_NAME='door' TYPE='node' PARENT_CLASS='base'>";
    for (int i = 0; i < Count; ++i)
    {
        parent += "<PARAMETER NAME='p" + std::to_string(i) + "' TYPE='string'/>";
        // Redefines the odd-numbered parameters from the highest down: i = 1 gives p49999 and i =
        // 49999 gives p1.
        if (i % 2 == 1)
            child += "<PARAMETER NAME='p" + std::to_string(Count - i) + "' TYPE='string_array'/>";
    }
    child += "<PARAMETER NAME='p2' TYPE='boolean'/><PARAMETER NAME='new' TYPE='string'/>";
    ASSERT_TRUE(readClasses(parent + "</PRIMITIVE>" + child + "</PRIMITIVE>"));

    const std::vector<CPrimitiveClass::CParameter> &parameters = Config.findClass("door")->Parameters;
    // Only `new` adds to the inherited 50000; redefined parameters replace their old entries.
    ASSERT_EQ(parameters.size(), size_t(Count + 1));
    EXPECT_EQ(parameters[0].Name, "p0");
    EXPECT_EQ(parameters[1].Name, "p4");
    // The 24999 untouched parameters come first in their old order: p0, p4, p6 and so on to p49998
    // at index 24998. The redefined ones follow in the order of the child class, from p49999 at
    // 24999 to p1 at 49998.
    EXPECT_EQ(parameters[Count / 2 - 2].Name, "p" + std::to_string(Count - 2));
    EXPECT_EQ(parameters[Count / 2 - 1].Name, "p" + std::to_string(Count - 1));
    EXPECT_EQ(parameters[Count / 2 - 1].Type, CPrimitiveClass::CParameter::StringArray);
    EXPECT_EQ(parameters[Count - 2].Name, "p1");
    EXPECT_EQ(parameters[Count - 1].Name, "p2");
    EXPECT_EQ(parameters[Count - 1].Type, CPrimitiveClass::CParameter::Boolean);
    EXPECT_EQ(parameters[Count].Name, "new");
}

TEST_F(PlorConfig, ReportsAPartSharedByManyFilesOnceForEachFile)
{
    // Each file was reported once for every file before it that held the part: this index wrote gigabytes of reports.
    std::string files;
    constexpr int Count = 3000;
    for (int i = 0; i < Count; ++i)
        files += (i > 0 ? ",\"f" : "\"f") + std::to_string(i) + "\",\"0\"";
    const CExpectedAssertion sharedPart("registeredPart != staticPart");
    EXPECT_TRUE(Config.reloadIndexFile(Folder.write("index.cfg", "Files = {" + files + "};")));
    // The first file takes part 0 unopposed, and each of the other 2999 is reported once.
    EXPECT_EQ(sharedPart.count(), Count - 1);
    EXPECT_EQ(Config.getFileOfStaticPart(0), "f0");
    // A file keeps a shared part in spite of the report, though the part itself answers with f0.
    EXPECT_EQ(Config.getStaticPartOfFile("f2999"), 0U);
}

TEST_F(PlorConfig, RefusesDefaultsThatFillAPrimitivePastItsLimit)
{
    // Each primitive of the class gets a copy: a class file of a megabyte made every primitive a megabyte.
    std::string manyEntries;
    for (int i = 0; i < 70000; ++i)
        manyEntries += "<DEFAULT_VALUE VALUE='v'/>";
    std::string manyParameters;
    // Starting at 100000 gives each name seven characters, so the names alone come to 70000, past
    // the limit although no parameter has a default value.
    for (int i = 0; i < 10000; ++i)
        manyParameters += "<PARAMETER NAME='p" + std::to_string(100000 + i) + "' TYPE='boolean'/>";
    const std::string cases[] = {
        "<PARAMETER NAME='p' TYPE='string'><DEFAULT_VALUE VALUE='" + std::string(100000, 'x') + "'/></PARAMETER>",
        "<PARAMETER NAME='p' TYPE='const_string_array'>" + manyEntries + "</PARAMETER>", manyParameters};
    for (const std::string &parameters : cases)
    {
        KVPLOR::CPlorConfig config;
        const std::string text = "<WYX_PLOR_PRIMITIVE_CLASS><PRIMITIVE CLASS_NAME='door' TYPE='node'>" + parameters +
                                 "</PRIMITIVE></WYX_PLOR_PRIMITIVE_CLASS>";
        // The class file itself is accepted; the refusal comes when a primitive is to be filled.
        ASSERT_TRUE(config.readPrimitiveClass(Folder.write("classes.xml", text), false));
        CPrimNode door;
        setText(door, "class", "door");
        EXPECT_THAT([&] { door.initDefaultValues(config); },
                    testing::ThrowsMessage<Exception>(
                        testing::HasSubstr("the defaults of class (door) fill a primitive past 65536 characters")))
            << parameters.substr(0, 80);

        CPrimNode filled;
        setText(filled, "class", "door");
        setText(filled, "p", "own");
        // The last case has no parameter `p`, so a value for it would spare none of the 10000
        // defaults.
        if (parameters != manyParameters)
        {
            EXPECT_NO_THROW(filled.initDefaultValues(config)) << "a value of its own copies nothing";
        }
    }
}

TEST_F(PlorConfig, RefusesAClassFileWhoseFoldersListTooManyFiles)
{
    // Each line listed its folder again and copied all its names: a few kilobytes of lines naming one folder listed
    // it for seconds and filled hundreds of megabytes before the classes were found too large.
    for (int i = 0; i < 300; ++i)
        Folder.write("sounds/s" + std::to_string(i) + ".wav", "-");
    std::string lines;
    // One class lists 450 * 300 = 135000 files, within the limit of 262144; the same lines in a
    // second class make it 270000.
    for (int i = 0; i < 450; ++i)
        lines += "<COMBO_FILES CONTEXT_NAME='forest' PATH='" + Folder / "sounds" + "'/>";
    const std::string parameter =
        "<PARAMETER NAME='sound' TYPE='string' FILE_EXTENSION='wav'>" + lines + "</PARAMETER>";
    const std::string oneClass = "<PRIMITIVE CLASS_NAME='a' TYPE='node'>" + parameter + "</PRIMITIVE>";
    ASSERT_TRUE(readClasses(oneClass, true));
    // A folder listed again adds its names again: repeated values are kept.
    EXPECT_EQ(Config.findClass("a")->Parameters[0].ComboValues.at("forest").Values.size(), 450U * 300U);

    // The count is the file's, not each class's.
    KVPLOR::CPlorConfig config;
    const std::string text = "<WYX_PLOR_PRIMITIVE_CLASS>" + oneClass + "<PRIMITIVE CLASS_NAME='b' TYPE='node'>" +
                             parameter + "</PRIMITIVE></WYX_PLOR_PRIMITIVE_CLASS>";
    EXPECT_FALSE(config.readPrimitiveClass(Folder.write("two.xml", text), true));
    EXPECT_TRUE(Log.contains("two.xml), node (COMBO_FILES), line (1) :\nThe folder (" + Folder / "sounds" +
                             ") takes the files listed past 262144"))
        << Log.text().substr(0, 1000);
}

TEST_F(PlorConfig, LooksUpTheNamesOfAnAutonameInALargeClassQuickly)
{
    // Each name was looked for through all the parameters of the class: this expansion took minutes.
    std::string classes = "<PRIMITIVE CLASS_NAME='door' TYPE='node'>";
    for (int i = 0; i < 100000; ++i)
        classes += "<PARAMETER NAME='p" + std::to_string(i) + "' TYPE='string'/>";
    std::string absentNames;
    // Each "$$" is an empty name that no parameter has, so a search through the list would go to
    // its end: 20000 times 100000 comparisons.
    for (int i = 0; i < 20000; ++i)
        absentNames += "$$";
    // `p7` is declared a second time in the same class, and the later declaration, the one with a
    // default, must be the one found.
    classes += "<PARAMETER NAME='p7' TYPE='string'><DEFAULT_VALUE VALUE='seven'/></PARAMETER>"
               "<PARAMETER NAME='label' TYPE='string' AUTONAME='&lt;$p7$:$p99999$&gt;" +
               absentNames + "'/></PRIMITIVE>";
    ASSERT_TRUE(readClasses(classes));

    const CPrimitiveClass &door = *Config.findClass("door");
    CPrimNode primitive;
    setText(primitive, "class", "door");
    setText(primitive, "p99999", "last");
    std::string label;
    ASSERT_TRUE(door.Parameters.back().getDefaultValue(label, primitive, door));
    // `p7` comes from the class's default, `p99999` from the primitive's own value, and the empty
    // names add nothing.
    EXPECT_EQ(label, "<seven:last>");
}

TEST_F(PlorConfig, RefusesAnAutonameBeforeItCopiesALongValueManyTimes)
{
    // Each value was counted once the whole text was made: these fifty kilobytes copied sixteen thousand times
    // took a gigabyte before the text was refused.
    std::string names;
    for (int i = 0; i < 16000; ++i)
        names += "$p$";
    ASSERT_TRUE(readClasses("<PRIMITIVE CLASS_NAME='door' TYPE='node'><PARAMETER NAME='p' TYPE='string'/>"
                            "<PARAMETER NAME='a' TYPE='string' AUTONAME='" +
                            names + "'/></PRIMITIVE>"));
    CPrimNode door;
    setText(door, "class", "door");
    // One copy of this value fits within 65536 characters and the second does not, so the
    // expansion can stop there instead of building 800 million characters.
    setText(door, "p", std::string(50000, 'x'));
    // Classes and primitive are made before the measurement, so the growth is that of the
    // expansion and of the checks around it.
    const long growth = peakMemoryGrowth(
        [&]
        {
            EXPECT_THAT([&] { door.initDefaultValues(Config); },
                        testing::ThrowsMessage<Exception>(testing::HasSubstr("expands past 65536 characters")));
        });
    EXPECT_LT(growth, 64 * 1024) << "kilobytes";
}
