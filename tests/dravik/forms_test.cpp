/*
 * Drives the form loader, and the forms, definitions and types it returns, with small XML files
 * written to a temporary folder. A typical test writes files, loads a form through the shared
 * loader, then compares looked-up values, log text and the rewritten document with what it
 * expects. A form's file extension picks its definition, so sword12.item is laid out by item.dfn,
 * whose entries name .typ files or further definitions. Because the loader hands back a file that
 * is still held instead of reading it again, many tests depend on releasing a pointer before the
 * next load. The later tests cover reference loops and their release, limits on size and depth,
 * and edits made after loading.
 */
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wyx/dravik/file_header.h"
#include "wyx/dravik/form.h"
#include "wyx/dravik/form_dfn.h"
#include "wyx/dravik/form_elm_atom.h"
#include "wyx/dravik/form_loader.h"
#include "wyx/dravik/type.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/o_xml.h"
#include "wyx/misc/stream/xml_nodes.h"
#include "wyx/platform/environment.h"

#include <gmock/gmock.h>

#include <functional>
#include <thread>

using namespace KVDRAVIK;
using namespace KVMISC;
using namespace KVTEST;
using testing::ElementsAre;

namespace
{

// Pastes both strings in unescaped between single quotes, so callers must pass text that is
// already valid there. Double quotes are fine, as in a"Name", but a single quote or a bare
// ampersand would break the XML.
std::string atom(const std::string &name, const std::string &value)
{
    return "<ATOM Name='" + name + "' Value='" + value + "'/>";
}

// Copies all bytes of the stream into a string, so a written document can be compared in one
// expectation.
std::string textOf(const CMemStream &stream)
{
    return {stream.bytes().begin(), stream.bytes().end()};
}

// The fixture's members are built in the order declared and destroyed in reverse: Form goes before
// Loader, and the temporary folder goes last of all.
struct Forms : testing::Test
{
    // Writes the four files that most tests build on. item.dfn names itself in Parts, so
    // structures can nest to any depth from this one definition.
    Forms()
    {
        // In a String type the label Big stands for the text 100*2, while the same label inside
        // braces is computed, so {big+1} gives 201.
        Folder.write("text.typ", "<TYPE Type='String' Default='from type'>"
                                 "<DEFINITION Label='Big' Value='100*2'/></TYPE>");
        // The default 1+2 makes an unset Weight evaluate to 3. Loop is defined through itself to
        // provoke the recursion check.
        Folder.write("number.typ", "<TYPE Type='Double' Default='1+2'><DEFINITION Label='Big' Value='100*2'/>"
                                   "<DEFINITION Label='Loop' Value='Loop+Loop'/></TYPE>");
        // The type keyword and Text.typ differ in letter case from the spelling elsewhere, so
        // every load of this definition also relies on case being ignored there. Dependencies list
        // the file as text.typ.
        Folder.write("named.dfn", "<DFN><ELEMENT Name='Name' Type='type' Filename='Text.typ'/></DFN>");
        // Its own entries are numbered 0 to 5 from Motto to Extra; the inherited Name is not among
        // them. Array is spelled both TRUE and true, and either must count as set.
        Folder.write("item.dfn", R"(<DFN><PARENT Name="named.dfn"/>
            <ELEMENT Name="Motto" Type="Type" Filename="text.typ" Default="from dfn"/>
            <ELEMENT Name="Weight" Type="Type" Filename="number.typ"/>
            <ELEMENT Name="Tags" Type="Type" Filename="text.typ" Array="TRUE"/>
            <ELEMENT Name="Parts" Type="Dfn" Filename="item.dfn" Array="true"/>
            <ELEMENT Name="Maker" Type="Dfn" Filename="named.dfn"/>
            <ELEMENT Name="Extra" Type="DfnPointer"/></DFN>)");
    }

    // Wraps the content in the root STRUCT, after one PARENT element per name in the order given.
    // That order matters, because look-ups go through the parents in turn. Names and content are
    // inserted without escaping.
    void write(const std::string &name, const std::string &content, const std::vector<std::string> &parents = {}) const
    {
        std::string text = "<FORM>";
        for (const std::string &parent : parents)
            text += "<PARENT Filename='" + parent + "'/>";
        Folder.write(name, text + "<STRUCT>" + content + "</STRUCT></FORM>");
    }

    // Replaces Form with a fresh sword12.item and returns its root. The reference is valid until
    // Form is released or loaded again.
    UFormElm &load(const std::string &content, const std::vector<std::string> &parents = {})
    {
        // Must come before the load: while the old form is held, the loader would return that
        // object for the same name and ignore the new content.
        Form.release();
        write("sword12.item", content, parents);
        Form = Loader.loadForm("sword12.item");
        // A reference can't express failure, so the test is ended with the log text as the reason.
        if (!Form)
            throw Exception(Log.text());
        return Form->getRootNode();
    }

    // Folds success and text into one string, so that a failed look-up can be compared like a
    // value. The stored text "failed" would look the same, so tests must not use it as a value.
    std::string value(const std::string &path, TEval evaluate = EvalFormula) const
    {
        std::string text;
        return Form->getRootNode().getValueByName(text, path, evaluate) ? text : "failed";
    }

    // Gives the form's whole document. Comparing it before and after a refused edit shows that no
    // stray node was left behind.
    std::string written() const
    {
        CMemStream stream;
        Form->write(stream);
        return textOf(stream);
    }

    CTempDir Folder;
    // Uses Folder.path() in its initialiser, so it has to stay declared after Folder.
    CWorkingDir Inside{Folder.path()};
    CLogCapture Log;
    CFormLoader Loader;
    // Declared after Loader, so the form is let go while the loader still exists. Tests that need
    // the opposite order make a loader of their own.
    CCountedPtr<UForm> Form;
};

// Reads a document and expects it back byte for byte, so the literal must follow the writer's
// layout exactly: double quotes, two-space indents, self-closed empty elements and the final line
// break.
TEST_F(Forms, AreWrittenAsTheyWereRead)
{
    // Holds the forms that a value can take. Name contains a line break and stands as element
    // text, while single-line values stand in the Value attribute; array elements may have a name,
    // a value or neither.
    const std::string document = R"(<?xml version="1.0"?>
<FORM Version="3.10" State="checked">
  <PARENT Filename="base.item"/>
  <STRUCT>
    <ATOM Name="Name">salt &amp; pepper
a &lt; b</ATOM>
    <ATOM Name="Motto"/>
    <ARRAY Name="Tags">
      <ATOM Value="sharp"/>
      <ATOM Name="second"/>
    </ARRAY>
    <ARRAY Name="Parts">
      <STRUCT/>
    </ARRAY>
    <VSTRUCT DfnName="named.dfn" Name="Extra">
      <ATOM Name="Name" Value="gem"/>
    </VSTRUCT>
  </STRUCT>
  <STRUCT/>
  <STRUCT/>
  <STRUCT/>
  <STRUCT/>
  <COMMENTS>R &amp; D</COMMENTS>
</FORM>
)";
    // Has to exist before a.item is loaded, since a.item names it as a parent.
    write("base.item", "");
    Folder.write("a.item", document);
    // The name is given in another letter case than the file, and still has to find it.
    Form = Loader.loadForm("A.Item");
    ASSERT_TRUE(Form) << Log.text();
    EXPECT_EQ(written(), document);
    // Without evaluation the stored text comes back as it is, but with the XML entities decoded.
    EXPECT_EQ(value("Name", EvalNone), "salt & pepper\na < b");
    // No folder named elsewhere exists: the loader goes by the file name alone and returns the
    // very object that is already held.
    EXPECT_EQ(Loader.loadForm("elsewhere/a.item"), Form);

    std::set<std::string> files;
    Form->getDependencies(files);
    // The set is sorted, so the expected names are in alphabetical order. They include the form
    // itself and files reached indirectly, such as text.typ through named.dfn.
    EXPECT_THAT(files, ElementsAre("a.item", "base.item", "item.dfn", "named.dfn", "number.typ", "text.typ"));

    // A parent without a file name is not written: no reader could load it.
    const CCountedPtr<UForm> base = Loader.loadForm("base.item");
    ASSERT_TRUE(static_cast<CForm &>(*Form).insertParent(0, "", static_cast<CForm &>(*base)));
    EXPECT_EQ(written(), document);
}

// Asks for entries by the wrong kind and by an index one past the end. Each request must return
// false and log its reason rather than hand out a pointer.
TEST_F(Forms, DefinitionsAndTypesRefuseWhatTheyDoNotHold)
{
    // The entries of item.dfn: Motto, Weight and Tags are types, Parts and Maker definitions, Extra a pointer.
    const CCountedPtr<UFormDfn> item = Loader.loadFormDfn("item.dfn");
    ASSERT_TRUE(item) << Log.text();
    UType *type = nullptr;
    UFormDfn *dfn = nullptr;
    EXPECT_FALSE(item->getEntryDfn(0, &dfn));
    EXPECT_TRUE(Log.contains("This entry is not a DFN."));
    EXPECT_FALSE(item->getEntryType(3, &type));
    EXPECT_TRUE(Log.contains("This entry is not a type."));
    // getNumEntry() is the first index that no longer exists, so this checks the exact edge of the
    // range.
    EXPECT_FALSE(item->getEntryDfn(item->getNumEntry(), &dfn));
    EXPECT_TRUE(Log.contains("Wrong entry ID."));
    EXPECT_TRUE(item->getEntryDfn(4, &dfn) && item->getEntryType(0, &type));
    // Entry 4 is Maker, which leads to named.dfn with its single entry. This shows that the
    // pointer set above belongs to the right file.
    EXPECT_EQ(dfn->getNumEntry(), 1U);

    const CCountedPtr<UType> number = Loader.loadType("number.typ");
    std::string label;
    std::string value;
    // Definitions are numbered from 0 in file order: Big is 0 and Loop is 1. Joining the label
    // Loop and the value Loop+Loop gives the text expected below, and index 2 is the first one
    // refused.
    EXPECT_TRUE(number->getDefinition(1, label, value));
    EXPECT_EQ(label + value, "LoopLoop+Loop");
    EXPECT_FALSE(number->getDefinition(2, label, value));
    EXPECT_TRUE(Log.contains("Index out of bounds (2 >= 2)")) << Log.text();
}

TEST_F(Forms, TypesAndDefinitionsAreWrittenInFull)
{
    // Runs fill on a new XML document and returns the resulting text. The stream is read after
    // flush(), which passes the document on to it.
    const auto documentOf = [](const auto &fill)
    {
        CMemStream stream;
        COXml xml;
        xml.init(stream);
        fill(xml.getDocument());
        xml.flush();
        return textOf(stream);
    };
    const auto type = Loader.loadType("text.typ");
    // text.typ gives no UI, Version or State, yet all three are written with the values they have
    // after reading.
    EXPECT_EQ(documentOf([&](xmlDocPtr document) { static_cast<CType &>(*type).write(document); }),
              R"(<?xml version="1.0"?>
<TYPE Type="String" UI="Edit" Default="from type" Version="0.0" State="modified">
  <DEFINITION Label="Big" Value="100*2"/>
</TYPE>
)");

    const auto dfn = Loader.loadFormDfn("item.dfn", false);
    // getSubDfn() counts inherited entries first: index 0 is Name from named.dfn, so index 1 is
    // Motto, which is entry 0 of item.dfn itself.
    EXPECT_EQ(dfn->getSubDfn(1), (CEntryRef{dfn, 0}));
    // The range is half open, so it removes Weight and Tags. Motto, Parts, Maker and Extra remain,
    // and removeEntry(2) then takes out Maker.
    dfn->Entries.erase(dfn->Entries.begin() + 1, dfn->Entries.begin() + 3);
    dfn->removeEntry(2);
    EXPECT_EQ(documentOf([&](xmlDocPtr document) { dfn->write(document, "item.dfn"); }), R"(<?xml version="1.0"?>
<DFN Version="0.0" State="modified">
  <PARENT Name="named.dfn"/>
  <ELEMENT Name="Motto" Type="Type" Filename="text.typ" Default="from dfn"/>
  <ELEMENT Name="Parts" Type="Dfn" Filename="item.dfn" Array="true"/>
  <ELEMENT Name="Extra" Type="DfnPointer"/>
</DFN>
)");

    // An entry of a type or a definition without its file would make the whole definition unreadable.
    for (const TEntryKind kind : {TEntryKind::Type, TEntryKind::Dfn})
    {
        // The new entry gets a kind but no file name. Writing has to throw, and the same entry put
        // into a file by hand has to be refused on reading.
        dfn->addEntry("Blank").Kind = kind;
        EXPECT_THROW(documentOf([&](xmlDocPtr document) { dfn->write(document, "item.dfn"); }), Exception);
        Folder.write("blank.dfn", "<DFN><ELEMENT Name='Blank' Type='" +
                                      std::string(kind == TEntryKind::Type ? "Type" : "Dfn") + "' Filename=''/></DFN>");
        EXPECT_FALSE(Loader.loadFormDfn("blank.dfn"));
        EXPECT_TRUE(Log.contains("no filename found")) << Log.text();
        // Takes the blank entry off again, so that the next kind is tested on a definition with
        // one bad entry and not two.
        dfn->removeEntry(dfn->getNumEntry() - 1);
    }
}

// Checks the order in which a value is sought: the form itself, its parents in turn, the default
// in the definition and last the default in the type. The origin reported must name the source
// that was used.
TEST_F(Forms, AValueComesFromTheNearestSource)
{
    write("first.item", "");
    write("second.item", atom("Motto", "from parent") + "<ARRAY Name='Tags'><ATOM Value='old'/></ARRAY>");
    const std::vector<std::string> parents{"first.item", "second.item"};
    // first.item has no Motto, so the search must go on to second.item. An own atom with an empty
    // value behaves differently from a missing one: it hides the parents, and the definition's
    // default is taken. Maker.Name has no default in named.dfn, so the type supplies it, even
    // though the form has no Maker structure.
    const struct
    {
        std::string Content;
        std::vector<std::string> Parents;
        std::string Path;
        std::string Value;
        TWhere Origin;
    } cases[] = {{atom("Motto", "own"), parents, "Motto", "own", WhereForm},
                 {"", parents, "Motto", "from parent", WhereParentForm},
                 {"", parents, "Tags[0]", "old", WhereParentForm},
                 {atom("Motto", ""), parents, "Motto", "from dfn", WhereDfnDefault},
                 {"", {}, "Maker.Name", "from type", WhereTypeDefault}};
    for (const auto &each : cases)
    {
        std::string text;
        TWhere origin{};
        EXPECT_TRUE(load(each.Content, each.Parents).getValueByName(text, each.Path, EvalFormula, &origin));
        EXPECT_EQ(text, each.Value);
        EXPECT_EQ(origin, each.Origin) << each.Value;
    }

    // The parent's Tags[0] is "old", but arrays are not merged: the form's own array counts even
    // with no elements.
    load("<ARRAY Name='Tags'/>", parents);
    EXPECT_EQ(value("Tags[0]"), "failed") << "an empty array hides the parent's";
}

TEST_F(Forms, FormulasLabelsAndReferences)
{
    // Text outside braces is copied and text inside is computed. {$z3 7} pads 7 to 007, {1/3} is
    // rounded to six digits, and the minus between them is plain text. A backslash keeps a brace
    // literal; $filename gives sword12.item outside braces and its number 12 inside. A quoted name
    // is replaced by that node's value, which fails for Maker because it is a structure.
    const std::pair<const char *, const char *> texts[] = {{"{$z3 7}-{1/3}", "007-0.333333"},
                                                           {"Big{big+1}", "100*2201"},
                                                           {"\\{$filename {$filename}", "{sword12.item 12"},
                                                           {"\"Motto\"!", "from dfn!"},
                                                           {"{Weight*2}", "6"},
                                                           {"{\"#Motto\"}", "1"},
                                                           {"{1/0}", "failed"},
                                                           {"{1", "failed"},
                                                           {"\"Maker\"", "failed"}};
    for (const auto &[raw, expected] : texts)
    {
        load(atom("Name", raw));
        EXPECT_EQ(value("Name"), expected) << raw;
    }
    // Comes from the {1 case above. The two dashes place the caret at offset 2, just past the last
    // character, where the closing brace was expected.
    EXPECT_TRUE(
        Log.contains("(CType::getValue) In form (sword12.item) in node (Name) : Missing closing quote\n{1\n--^"));

    // EvalLabels stops after replacing the label and gives 100*2, while full evaluation also
    // computes it and prints six decimals.
    load(atom("Weight", "Big"));
    EXPECT_EQ(value("Weight", EvalLabels), "100*2");
    EXPECT_EQ(value("Weight"), "200.000000");
}

// Stores and reads back each value type, with numbers chosen so that a detour through a narrower
// type would show.
TEST_F(Forms, EveryValueTypeComesBack)
{
    UFormElm &root = load("");
    // The type of the argument picks both the setter and the getter overload, so the literals
    // below must have exactly the type under test.
    const auto roundTrip = [&]<class T>(T stored, const char *path = "Weight")
    {
        T loaded{};
        EXPECT_TRUE(root.setValueByName(stored, path) && root.getValueByName(loaded, path));
        EXPECT_EQ(loaded, stored);
    };
    // The largest 32-bit unsigned value, which would not survive being handled as a signed
    // integer.
    roundTrip(4294967295u);
    // 2^24 + 1 is the first whole number that a 32-bit float can't represent; it would come back
    // as 16777216.
    roundTrip(16777217);
    roundTrip(sint8(-128));
    roundTrip(uint16(65535));
    roundTrip(0.5f);
    roundTrip(123456789.125);
    roundTrip(true);
    // A colour is stored as text, so it goes to the string entry Name instead of Weight.
    roundTrip(CRGBA(255, 128, 0, 0), "Name");

    uint8 byte = 0;
    bool flag = false;
    // 300 does not fit into a byte and is clamped to 255, still counting as a success. Text that
    // is no number, and words other than true or false such as yes, are refused.
    EXPECT_TRUE(root.convertValue(byte, "300") && byte == 255);
    EXPECT_TRUE(root.convertValue(flag, "TRUE") && flag);
    EXPECT_FALSE(root.convertValue(byte, "nan") || root.convertValue(flag, "yes"));
}

TEST_F(Forms, ARealNumberIsStoredSoThatItReadsBackAsItStandsAndThroughFormulas)
{
    UFormElm &root = load("");
    // Checks the exact stored text and then reads it both raw and through the formula evaluator.
    // The second reading matters for 1e-07, which has to be taken as one number and not as a
    // subtraction.
    const auto expectBack = [&]<class T>(T stored, const char *text)
    {
        ASSERT_TRUE(root.setValueByName(stored, "Weight"));
        EXPECT_EQ(value("Weight", EvalNone), text);
        for (const TEval evaluate : {EvalNone, EvalFormula})
        {
            T loaded{};
            EXPECT_TRUE(root.getValueByName(loaded, "Weight", evaluate));
            EXPECT_EQ(loaded, stored) << text << " evaluated " << evaluate;
        }
    };
    // Six decimals are used when they read back to the same number. Otherwise the text gets an
    // exponent or more digits: 1e-7f would turn into 0.000000, and 0.1 + 0.2 needs all of
    // 0.30000000000000004 to differ from 0.3.
    expectBack(0.5f, "0.500000");
    expectBack(1e-7f, "1e-07");
    expectBack(1.5e-7f, "1.5e-07");
    expectBack(1.0000001f, "1.0000001");
    expectBack(-3.4028235e38f, "-340282346638528859811704183484516925440.000000");
    expectBack(1e-7, "1e-07");
    expectBack(0.1 + 0.2, "0.30000000000000004");
    expectBack(123456789.123456789, "123456789.12345679");
    expectBack(2.5e-300, "2.5e-300");

    // A formula's result keeps its digits too.
    load(atom("Weight", "1/3"));
    // Read as a double, 1/3 keeps full precision, unlike {1/3} inside a text, which is printed as
    // 0.333333.
    double third = 0;
    EXPECT_TRUE(Form->getRootNode().getValueByName(third, "Weight"));
    EXPECT_EQ(third, 1.0 / 3);

    for (const double unstorable : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        // Starts as true so that the test can tell whether the refused call sets it to false.
        bool created = true;
        EXPECT_FALSE(Form->getRootNode().setValueByName(unstorable, "Parts[0].Weight", &created));
        EXPECT_FALSE(created);
        EXPECT_TRUE(Log.contains("The value for the node (Parts[0].Weight) is not a finite number."));
    }
    // The refused path would have needed a Parts array and a structure. Neither may have been
    // created before the value was rejected.
    EXPECT_EQ(written().find("Parts"), std::string::npos);
}

TEST_F(Forms, ATextIsStoredSoThatItReadsBackOrIsRefused)
{
    // Writes the current form to copy.item and reads one value from it with a new loader, so the
    // answer comes from the file and not from objects in memory.
    const auto reloaded = [&](const std::string &path)
    {
        Folder.write("copy.item", written());
        CFormLoader loader;
        const CCountedPtr<UForm> copy = loader.loadForm("copy.item");
        std::string text = "not loaded";
        if (copy)
            copy->getRootNode().getValueByName(text, path, EvalNone);
        return text;
    };

    // An XML parser turns a bare carriage return into a line feed, and a tab inside an attribute
    // into a space, so these texts survive only if the writer escapes them. The others cover blank
    // text, markup characters with ]]>, and UTF-8 sequences of two and four bytes.
    for (const char *kept : {"a\tb\rc", "a\r\nb", "  \n  ", " <&>\"']]> ", "\xC3\xA9\xF0\x9F\x98\x80"})
    {
        ASSERT_TRUE(load("").setValueByName(std::string(kept), "Name"));
        EXPECT_EQ(reloaded("Name"), kept);
    }

    using namespace std::string_literals;
    // The s suffix is needed for "a\0b": as a plain C string it would end at the zero byte and
    // become the valid text "a".
    UFormElm &root = load("");
    const std::string before = written();
    // Covers control characters, a byte that UTF-8 does not use, an overlong encoding of zero, a
    // surrogate, the noncharacter U+FFFE, an embedded zero and a sequence cut short. None of these
    // can stand in an XML 1.0 document in UTF-8.
    for (const std::string &refused :
         {"a\x01"s, "\x1B[0m"s, "\xFF"s, "\xC0\x80"s, "\xED\xA0\x80"s, "\xEF\xBF\xBE"s, "a\0b"s, "\xE2\x82"s})
    {
        bool created = true;
        EXPECT_FALSE(root.setValueByName(refused, "Parts[0].Name", &created));
        EXPECT_FALSE(created);
        EXPECT_TRUE(Log.contains("The value for the node (Parts[0].Name) is not UTF-8 or holds a character that a "
                                 "form file can't hold. Can't set the value."));
    }
    EXPECT_EQ(written(), before);

    // Goes to the atom itself, past setValueByName(), to show that the atom's own setter checks
    // the text too. The cast to a reference throws if Motto were not an atom.
    auto &atom = const_cast<CFormElmAtom &>(
        dynamic_cast<const CFormElmAtom &>(*static_cast<CFormElm &>(root).createNodeByName("Motto")->Node));
    EXPECT_FALSE(atom.setValue("\x07"));
    // After the refusal the same atom must still accept a value, and that value must reach the
    // file.
    EXPECT_TRUE(atom.setValue("bell"));
    EXPECT_EQ(reloaded("Motto"), "bell");
}

// 127 levels are accepted: 2 * 127 elements plus FORM and the root STRUCT put 256 elements around
// the atom. Level 128 would make it 258 and is refused when the value is set, before a file exists
// that can't be read.
TEST_F(Forms, AValueIsSetNoDeeperThanAFormFileCanHold)
{
    // Builds the path to a Name below the given number of levels; two levels give
    // Parts[0].Parts[0].Name.
    const auto pathAt = [](int levels)
    {
        std::string path;
        for (int level = 0; level < levels; ++level)
            path += "Parts[0].";
        return path + "Name";
    };
    // The file nests an array and a structure for each level, under FORM and the root STRUCT.
    ASSERT_TRUE(load("").setValueByName("deep", pathAt(127)));
    Folder.write("copy.item", written());
    CFormLoader loader;
    const CCountedPtr<UForm> copy = loader.loadForm("copy.item");
    ASSERT_TRUE(copy) << Log.text();
    std::string text;
    EXPECT_TRUE(copy->getRootNode().getValueByName(text, pathAt(127)) && text == "deep");

    // Starts again from an empty form, so that a partly built chain of Parts would show up in the
    // written text.
    UFormElm &root = load("");
    const std::string before = written();
    EXPECT_FALSE(root.setValueByName("deeper", pathAt(128)));
    EXPECT_EQ(written(), before);
}

// The first two texts have exactly MaxXmlTextLength bytes, the second one through its final line
// break. The last two stand on either side of MaxXmlAttributeLength, one byte above it and exactly
// on it.
TEST_F(Forms, ALongTextIsStoredSoThatTheFormLoadsAgainOrIsRefused)
{
    // The longest texts, in one line and in two, and values that escaping makes five and six times as long.
    for (const std::string &kept :
         {std::string(MaxXmlTextLength, 'x'), std::string(MaxXmlTextLength - 1, '"') + '\n',
          std::string(MaxXmlAttributeLength + 1, '"'), std::string(MaxXmlAttributeLength, '&')})
    {
        // Each text goes into a newly loaded form and then through a file and a second loader,
        // because the limit that counts is whether the written form can be read.
        ASSERT_TRUE(load("").setValueByName(kept, "Name"));
        Folder.write("copy.item", written());
        CFormLoader loader;
        const CCountedPtr<UForm> copy = loader.loadForm("copy.item");
        std::string text = "not loaded";
        EXPECT_TRUE(copy && copy->getRootNode().getValueByName(text, "Name", EvalNone));
        EXPECT_EQ(text, kept) << kept.size();
    }

    UFormElm &root = load("");
    const std::string before = written();
    bool created = true;
    // One byte over the limit is refused. The path leads through Maker, which the form does not
    // have, so the unchanged document also shows that no empty Maker was left.
    EXPECT_FALSE(root.setValueByName(std::string(MaxXmlTextLength + 1, 'x'), "Maker.Name", &created));
    EXPECT_FALSE(created);
    EXPECT_TRUE(Log.contains("The value for the node (Maker.Name) is longer than the 10000000 bytes that a form file "
                             "can hold. Can't set the value."));
    EXPECT_EQ(written(), before);
}

TEST_F(Forms, AChildOfTheWrongKindIsReportedOncePassedOver)
{
    // Tags is defined as an array, so the atom of that name is passed over with a warning and the
    // array behind it is used.
    load("<ATOM Name='Tags' Value='wrong'/><ARRAY Name='Tags'><ATOM Value='a'/></ARRAY>");
    EXPECT_EQ(value("Tags[0]"), "a");
    EXPECT_EQ(Log.count("In block line 1, node (ATOM) type in DFN have changed."), 1);

    // Every one of the 200 slots named Name passes over the same 200 structures.
    std::string parents;
    std::string structures;
    // 200 slots tried against 200 structures make 40,000 pairs. The expected count of 200 means
    // one warning per structure, however many slots pass over it.
    for (int i = 0; i < 200; ++i)
    {
        parents += "<PARENT Name='named.dfn'/>";
        structures += "<STRUCT Name='Name'/>";
    }
    Folder.write("wide.dfn", "<DFN>" + parents + "</DFN>");
    write("a.wide", structures + atom("Name", "found"));
    // Drops earlier messages, so that the count below covers this load alone.
    Log.clear();
    Form = Loader.loadForm("a.wide");
    ASSERT_TRUE(Form);
    EXPECT_EQ(value("Name"), "found");
    EXPECT_EQ(Log.count("node (STRUCT) type in DFN have changed."), 200);
}

// Each slot takes the next unused child of its name, so the children of two equally named slots
// stay apart and are written once each.
TEST_F(Forms, SlotsOfOneNameEachReadTheirOwnChild)
{
    // A definition that inherits named.dfn twice has two slots named Name, written one after the other.
    Folder.write("twice.dfn", "<DFN><PARENT Name='named.dfn'/><PARENT Name='named.dfn'/></DFN>");
    write("a.twice", atom("Name", "first") + atom("Name", "second"));
    Form = Loader.loadForm("a.twice");
    ASSERT_TRUE(Form);
    std::vector<std::string> values;
    for (uint32 index = 0; index < 2; ++index)
    {
        // Goes by slot number, because a look-up by name stops at the first slot and can't reach
        // the second. An empty slot leaves the text at "none".
        const UFormElm *node = nullptr;
        std::string text = "none";
        if (Form->getRootNode().getStructNode(index, &node) && node)
            node->getValue(text);
        values.push_back(text);
    }
    EXPECT_THAT(values, ElementsAre("first", "second"));
    EXPECT_EQ(value("Name"), "first");
    const std::string text = written();
    EXPECT_LT(text.find("first"), text.find("second"));
    // The first and last place of the text agree, so it is written once and not repeated for the
    // second slot.
    EXPECT_EQ(text.find("first"), text.rfind("first"));

    // Thirty slots that each read the same nested structure would make 27,931 structures of 110 bytes.
    Folder.write("one.dfn", "<DFN><ELEMENT Name='S' Type='Dfn' Filename='thirty.dfn'/></DFN>");
    std::string parents;
    for (int i = 0; i < 30; ++i)
        parents += "<PARENT Name='one.dfn'/>";
    Folder.write("thirty.dfn", "<DFN>" + parents + "</DFN>");
    write("a.thirty", "<STRUCT Name='S'><STRUCT Name='S'><STRUCT Name='S'/></STRUCT></STRUCT>");
    Form = Loader.loadForm("a.thirty");
    ASSERT_TRUE(Form);
    // Counts a structure and everything below it. It is a std::function so that the lambda can
    // call itself, and slots without a node are skipped.
    const std::function<uint32(const UFormElm &)> countStructures = [&](const UFormElm &structure)
    {
        uint32 count = 1;
        uint32 size = 0;
        structure.getStructSize(size);
        for (uint32 index = 0; index < size; ++index)
            if (const UFormElm *node = nullptr; structure.getStructNode(index, &node) && node)
                count += countStructures(*node);
        return count;
    };
    // The root and the three nested S structures. The file's single S goes to one of the thirty
    // slots at each level, and the other 29 stay empty.
    EXPECT_EQ(countStructures(Form->getRootNode()), 4U);
}

// Each malformed path must be refused with a message of its own. Parts has one element, so index 1
// is the first out of range. The last case shows that entry names, unlike file names, are matched
// by letter case.
TEST_F(Forms, BadPathsSayWhy)
{
    auto &root = static_cast<CFormElm &>(load("<ARRAY Name='Parts'><STRUCT/></ARRAY>"));
    const std::pair<const char *, const char *> cases[] = {{"Parts[1]", "Out of array bounds (1 >= 1)."},
                                                           {"Parts[]", "Missing array index."},
                                                           {"Parts[x]", "Keyword (x) is not an array index."},
                                                           {"Parts.Name", "Token (.) should be an array index."},
                                                           {"Parts[0][0]", "Not an array element."},
                                                           {"Tags[0]", "Array is not defined."},
                                                           {"Name.x", "Not a struct element."},
                                                           {"Extra.Name", "Empty virtual struct element."},
                                                           {"name", "Struct does not contain element named (name)."}};
    for (const auto &[path, message] : cases)
    {
        EXPECT_FALSE(root.findNodeByName(path, true)) << path;
        EXPECT_TRUE(Log.contains(message)) << Log.text();
    }

    const std::string before = written();
    // A negative index and a huge one are refused by the creating call too, which would otherwise
    // extend the array.
    EXPECT_FALSE(root.createNodeByName("Parts[-1]") || root.createNodeByName("Parts[2000000000]"));
    // Starts from the array node itself, where a member name without an index finds nothing.
    EXPECT_FALSE(root.findNodeByName("Parts", true)->Node->findNodeByName("Name", false));
    EXPECT_EQ(written(), before);
}

// Follows edits that add and remove nodes, and checks that nodes left empty disappear and that
// array elements are renumbered.
TEST_F(Forms, EditingCreatesAndRemovesNodes)
{
    write("base.item", "<VSTRUCT Name='Extra' DfnName='named.dfn'/>");
    auto &root = static_cast<CFormElm &>(load("", {"base.item"}));
    const std::string empty = written();
    bool created = false;
    EXPECT_TRUE(root.setValueByName("smith", "Maker.Name", &created) && created);
    EXPECT_TRUE(root.deleteNodeByName("Maker.Name"));
    // The place is still found, since the definition has a Maker, but it holds no node: deleting
    // its last child removed the structure as well.
    EXPECT_EQ(root.findNodeByName("Maker", true)->Node, nullptr);
    EXPECT_EQ(written(), empty);

    // The form has no Extra of its own. It works because the parent's VSTRUCT tells which
    // definition applies; without that the path is refused.
    EXPECT_TRUE(root.setValueByName("gem", "Extra.Name"));
    // Creates the array with two elements, as index 1 needs an element 0 before it. Inserting at 0
    // moves hilt to index 2, and deleting element 1 brings it back to 1.
    EXPECT_TRUE(root.setValueByName("hilt", "Parts[1].Name"));
    EXPECT_TRUE(root.arrayInsertNodeByName("Parts[0]", 0));
    EXPECT_EQ(value("Parts[2].Name"), "hilt");
    EXPECT_TRUE(root.arrayDeleteNodeByName("Parts[0]", 1));
    // The node's own name has to follow the move, since messages and paths are built from it; the
    // root contributes the leading dot.
    EXPECT_EQ(root.findNodeByName("Parts[1].Name", true)->Node->getFormName(), ".Parts[1].Name");
}

TEST_F(Forms, AnEditThatIsRefusedLeavesTheFormAsItWas)
{
    // The values live in the parent, so that a node left in the child by a refused edit would hide
    // them.
    write("base.item", atom("Name", "base") + "<ARRAY Name='Tags'><ATOM Value='tag'/></ARRAY>" +
                           "<STRUCT Name='Maker'>" + atom("Name", "smith") + "</STRUCT>");
    auto &root = static_cast<CFormElm &>(load("<ARRAY Name='Parts'><STRUCT/></ARRAY>", {"base.item"}));
    const std::string before = written();
    // The paths ask for a member or an index of an atom, or a value of an array or a structure;
    // insert or delete beyond the end or in something that is no array element; or enter Extra,
    // for which neither form names a definition. Parts[3].Maker would first have to extend the
    // array.
    const std::function<bool()> refused[] = {[&] { return root.setValueByName("v", "Name.x"); },
                                             [&] { return root.setValueByName("v", "Tags"); },
                                             [&] { return root.setValueByName("v", "Tags.x"); },
                                             [&] { return root.setValueByName("v", "Maker.Name[0]"); },
                                             [&] { return root.setValueByName("v", "Parts[3].Maker"); },
                                             [&] { return root.arrayInsertNodeByName("Tags[0]", 5); },
                                             [&] { return root.arrayInsertNodeByName("Maker.Name", 0); },
                                             [&] { return root.arrayDeleteNodeByName("Parts[2]", 3); },
                                             [&] { return root.arrayDeleteNodeByName("Parts[2]", 0); },
                                             [&] { return root.arrayDeleteNodeByName("Parts[0].Parts[0]", 0); },
                                             [&] { return root.createNodeByName("Extra.Name").has_value(); }};
    for (size_t index = 0; index < std::size(refused); ++index)
    {
        EXPECT_FALSE(refused[index]()) << index;
        EXPECT_EQ(written(), before) << index;
        // All three values still come from the parent. An own empty Tags array, for instance,
        // would make Tags[0] fail even if the written text looked harmless.
        EXPECT_EQ(value("Name") + value("Tags[0]") + value("Maker.Name"), "basetagsmith") << index;
    }
}

TEST_F(Forms, LoopsEndAtOnce)
{
    // Weight reaches Loop, which is defined as Loop+Loop, and Name refers to itself twice. The
    // number fails, while the text keeps its literal "a" and each reference to itself adds
    // nothing.
    load(atom("Weight", "Loop") + atom("Name", "a\"Name\"\"Name\""));
    EXPECT_EQ(value("Weight"), "failed");
    EXPECT_EQ(value("Name"), "a");
    EXPECT_EQ(Log.count("Recurcive call"), 2);

    // The two forms name each other twice, and the loaded form enters the ring through left.item.
    // Motto is in neither, so the search has to end and fall back to the default.
    write("left.item", "", {"right.item", "right.item"});
    write("right.item", "", {"left.item", "left.item"});
    load("", {"left.item"});
    EXPECT_EQ(value("Motto"), "from dfn");
    EXPECT_TRUE(Log.contains("Recursive call on the same node"));

    Folder.write("ring.dfn", "<DFN><PARENT Name='ring.dfn'/><PARENT Name='ring.dfn'/></DFN>");
    // The count includes the definition itself, so 1 means that neither reference back to ring.dfn
    // was followed.
    EXPECT_EQ(Loader.loadFormDfn("ring.dfn", false)->countParentDfn(), 1u);
    EXPECT_TRUE(Log.contains("Recursive call on the same DFN"));
}

TEST_F(Forms, AParentNamedTwiceAtEachLevelIsSearchedOnce)
{
    // Each form names the next twice: a look-up that searched every way through them would take 2^40 steps.
    for (int level = 0; level < 40; ++level)
    {
        const std::string next = "level" + std::to_string(level + 1) + ".item";
        write("level" + std::to_string(level) + ".item", "", {next, next});
    }
    write("level40.item", atom("Motto", "deep"));
    load("", {"level0.item"});
    EXPECT_EQ(value("Motto"), "deep");
    // A miss is the costlier case, since it ends after every form has been tried: 41 level files,
    // each visited once.
    EXPECT_EQ(value("Name"), "from type");
}

// room.dfn contains an array of cellar.dfn, which inherits room.dfn, so the definitions refer to
// each other in a ring.
TEST_F(Forms, OutliveTheirLoaderWhenADefinitionContainsItsHeir)
{
    Folder.write("room.dfn", "<DFN><ELEMENT Name='Name' Type='Type' Filename='text.typ'/>"
                             "<ELEMENT Name='Cellars' Type='Dfn' Filename='cellar.dfn' Array='true'/></DFN>");
    Folder.write("cellar.dfn", "<DFN><PARENT Name='room.dfn'/></DFN>");
    write("wine.cellar", atom("Name", "wine"));

    auto loader = UFormLoader::makeLoader();
    ASSERT_TRUE(loader->loadFormDfn("room.dfn"));
    Form = loader->loadForm("wine.cellar");
    // From here on Form is the sole holder of the ring, and the look-up below needs the
    // definitions to be alive.
    loader.reset();
    EXPECT_EQ(value("Name"), "wine");
}

TEST_F(Forms, DefinitionsThatLeadBackToTheFirstOneReadOutliveTheirLoader)
{
    // e.dfn, g.dfn and d.dfn form a loop of parents and a sub-definition, as do a.dfn and b.dfn of sub-definitions.
    Folder.write("e.dfn", "<DFN><PARENT Name='g.dfn'/></DFN>");
    Folder.write("g.dfn", "<DFN><ELEMENT Name='A' Type='Type' Filename='text.typ'/>"
                          "<ELEMENT Name='Sub' Type='Dfn' Filename='d.dfn'/></DFN>");
    Folder.write("d.dfn", "<DFN><PARENT Name='e.dfn'/><ELEMENT Name='B' Type='Type' Filename='text.typ'/></DFN>");
    Folder.write("a.dfn", "<DFN><ELEMENT Name='Sub' Type='Dfn' Filename='b.dfn'/>"
                          "<ELEMENT Name='Label' Type='Type' Filename='text.typ' Default='deflabel'/></DFN>");
    Folder.write("b.dfn", "<DFN><ELEMENT Name='Back' Type='Dfn' Filename='a.dfn'/></DFN>");
    write("x.d", atom("A", "value of A") + atom("B", "value of B"));
    write("y.b", "");

    // Reads a definition first, so that the loop is entered at another file than the one the form
    // uses. The loader and that first pointer both end with the call, which leaves Form as the
    // holder; the weak pointer returned watches the form's definition without keeping it.
    const auto loadAfter = [&](const char *definition, const char *form)
    {
        auto loader = UFormLoader::makeLoader();
        const CCountedPtr<UFormDfn> first = loader->loadFormDfn(definition);
        EXPECT_TRUE(first) << Log.text();
        Form = loader->loadForm(form);
        EXPECT_TRUE(Form) << Log.text();
        return CWeakRefPtr<const UFormDfn>(Form->getRootNode().getStructDfn());
    };

    CWeakRefPtr<const UFormDfn> dfn = loadAfter("e.dfn", "x.d");
    EXPECT_EQ(value("A"), "value of A");
    EXPECT_EQ(value("B"), "value of B");
    Form.release();
    EXPECT_FALSE(dfn) << "the loop is freed with the last form that uses it";

    // The form's definition is b.dfn, and its entry Back leads to a.dfn, the file read first. The
    // default of Label proves that this part of the loop is alive too.
    dfn = loadAfter("a.dfn", "y.b");
    EXPECT_EQ(value("Back.Label"), "deflabel");
    std::set<std::string> files;
    Form->getDependencies(files);
    EXPECT_THAT(files, ElementsAre("a.dfn", "b.dfn", "text.typ", "y.b"));
    Form.release();
    EXPECT_FALSE(dfn);
}

TEST_F(Forms, ALoopThatClosesThroughADefinitionAlreadyReadLivesWhileAnyOfItIsHeld)
{
    // o.dfn is read after b.dfn, and closes the loop g, o, b, g.
    Folder.write("g.dfn", "<DFN><ELEMENT Name='Sub' Type='Dfn' Filename='b.dfn'/>"
                          "<ELEMENT Name='Other' Type='Dfn' Filename='o.dfn'/></DFN>");
    Folder.write("b.dfn", "<DFN><ELEMENT Name='Back' Type='Dfn' Filename='g.dfn'/></DFN>");
    Folder.write("o.dfn", "<DFN><ELEMENT Name='Ahead' Type='Dfn' Filename='b.dfn'/></DFN>");

    auto loader = UFormLoader::makeLoader();
    CCountedPtr<UFormDfn> held = loader->loadFormDfn("g.dfn");
    CCountedPtr<UFormDfn> other = loader->loadFormDfn("o.dfn");
    ASSERT_TRUE(held && other) << Log.text();
    // Watches g.dfn without holding it, so that the test can see when it is freed.
    const CWeakRefPtr<UFormDfn> first = held.get();
    held.release();
    loader.reset();

    // Walks from o.dfn to b.dfn and on to g.dfn. Holding o.dfn alone must keep both alive, and
    // g.dfn must still be the object read first.
    UFormDfn *ahead = nullptr;
    UFormDfn *back = nullptr;
    ASSERT_TRUE(other->getEntryDfn(0, &ahead) && ahead->getEntryDfn(0, &back));
    EXPECT_EQ(back, first.get());
    ASSERT_TRUE(first);
    other.release();
    EXPECT_FALSE(first);
}

// Two forms name each other as parents. Holding either one keeps both, and letting go of the last
// frees both.
TEST_F(Forms, FormsWhoseParentsLoopOutliveTheirLoader)
{
    write("f.item", atom("Motto", "from f"), {"g.item"});
    write("g.item", "", {"f.item"});

    auto loader = UFormLoader::makeLoader();
    CCountedPtr<UForm> first = loader->loadForm("f.item");
    Form = loader->loadForm("g.item");
    ASSERT_TRUE(first && Form) << Log.text();
    const CWeakRefPtr<UForm> watched = first.get();
    first.release();
    loader.reset();

    ASSERT_EQ(Form->getParentCount(), 1u);
    // The parent is the very form loaded first and not a second copy of the file.
    EXPECT_EQ(Form->getParentForm(0), watched.get());
    ASSERT_TRUE(watched);
    std::string text;
    TWhere origin{};
    EXPECT_TRUE(Form->getRootNode().getValueByName(text, "Motto", EvalFormula, &origin));
    EXPECT_EQ(text, "from f");
    EXPECT_EQ(origin, WhereParentForm);
    Form.release();
    EXPECT_FALSE(watched) << "the two are freed together";
}

TEST_F(Forms, FilesGivenParentsThatLeadBackAreFreedTogether)
{
    write("f.item", "");
    write("g.item", "");
    Folder.write("p.dfn", "<DFN><PARENT Name='q.dfn'/></DFN>");
    Folder.write("q.dfn", "<DFN><PARENT Name='named.dfn'/></DFN>");

    CCountedPtr<UForm> first = Loader.loadForm("f.item");
    CCountedPtr<UForm> second = Loader.loadForm("g.item");
    auto &f = static_cast<CForm &>(*first);
    auto &g = static_cast<CForm &>(*second);
    // Closes the loop after reading: f and g become each other's parent, and g its own parent as
    // well.
    ASSERT_TRUE(f.insertParent(0, "g.item", g) && g.insertParent(0, "f.item", f) && g.insertParent(1, "g.item", g));
    const CWeakRefPtr<UForm> forms[] = {first.get(), second.get()};
    first.release();
    // The test no longer holds f, but g names it as a parent and must keep it.
    EXPECT_EQ(g.getParentForm(0), forms[0].get());
    second.release();
    EXPECT_FALSE(forms[0] || forms[1]);

    CCountedPtr<CFormDfn> child = Loader.loadFormDfn("p.dfn", false);
    CCountedPtr<CFormDfn> parent = Loader.loadFormDfn("q.dfn", false);
    ASSERT_TRUE(child && parent) << Log.text();
    // Replaces named.dfn, the one parent of q.dfn, with p.dfn, whose parent is q.dfn.
    parent->setParent(0, Loader, "p.dfn");
    const CWeakRefPtr<CFormDfn> dfns[] = {child.get(), parent.get()};
    child.release();
    // Counts q.dfn itself and p.dfn, which lives on although its own pointer was released. The way
    // back to q.dfn is not counted again.
    EXPECT_EQ(parent->countParentDfn(), 2u);
    parent.release();
    EXPECT_FALSE(dfns[0] || dfns[1]);
}

TEST_F(Forms, EntriesEditedInOrOutOfALoopNeitherKeepItForEverNorOutliveIt)
{
    // a.dfn and b.dfn refer to each other; c.dfn stands alone.
    Folder.write("a.dfn", "<DFN><ELEMENT Name='Sub' Type='Dfn' Filename='b.dfn'/>"
                          "<ELEMENT Name='Label' Type='Type' Filename='text.typ' Default='deflabel'/></DFN>");
    Folder.write("b.dfn", "<DFN><ELEMENT Name='Back' Type='Dfn' Filename='a.dfn'/></DFN>");
    Folder.write("c.dfn", "<DFN><ELEMENT Name='Label' Type='Type' Filename='text.typ'/></DFN>");
    // Releases both pointers and tells whether both definitions are gone. The watchers must be
    // taken first, as a released pointer no longer leads anywhere.
    const auto freed = [](CCountedPtr<CFormDfn> &first, CCountedPtr<CFormDfn> &second)
    {
        const CWeakRefPtr<CFormDfn> watched[] = {first.get(), second.get()};
        first.release();
        second.release();
        return !watched[0] && !watched[1];
    };

    CCountedPtr<CFormDfn> a = Loader.loadFormDfn("a.dfn", false);
    CCountedPtr<CFormDfn> c = Loader.loadFormDfn("c.dfn", false);
    ASSERT_TRUE(a && c) << Log.text();
    // Gives a.dfn a second reference to b.dfn, which it already names through Sub.
    a->addEntry("Again").setDfn(Loader, "b.dfn");
    CCountedPtr<CFormDfn> b = a->Entries[0].getDfnPtr();
    EXPECT_TRUE(freed(a, b)) << "a reference set between two files of one loop";

    c->addEntry("Sub").setDfn(Loader, "b.dfn");
    b = c->Entries.back().getDfnPtr();
    ASSERT_TRUE(b);
    // b.dfn now names c.dfn instead of a.dfn, so the loop runs from c to b and back, and a.dfn is
    // no longer part of it.
    b->Entries[0].setDfn(Loader, "c.dfn");
    EXPECT_TRUE(freed(b, c)) << "a loop closed by a reference set after reading";

    a = Loader.loadFormDfn("a.dfn", false);
    a->Entries.push_back(a->Entries[0]);
    b = a->Entries[0].getDfnPtr();
    EXPECT_TRUE(freed(a, b)) << "a reference copied within a loop";

    c = Loader.loadFormDfn("c.dfn", false);
    a = Loader.loadFormDfn("a.dfn", false);
    // Copies the entry Back of b.dfn, which names a.dfn, into c.dfn outside the loop. After a is
    // released this copy has to hold a.dfn by itself.
    c->Entries.push_back(a->Entries[0].getDfnPtr()->Entries[0]);
    a.release();
    ASSERT_TRUE(c->Entries.back().getDfnPtr());
    std::string name;
    EXPECT_TRUE(c->Entries.back().getDfnPtr()->getEntryName(1, name));
    EXPECT_EQ(name, "Label") << "a reference copied out of a loop keeps its file";
}

// Adds a two-file loop with one holder to the fixture, so that a test can alter the loop and see
// whether the loader reads its files afresh.
struct FormLoops : Forms
{
    FormLoops() { Folder.write("c.dfn", "<DFN><ELEMENT Name='Label' Type='Type' Filename='text.typ'/></DFN>"); }

    /// Loads a.dfn, which names b.dfn, which names a.dfn, and gives b.dfn.
    CFormDfn &loadLoop()
    {
        // Both files are written on each call, because readAfreshOnceReleased() leaves a version
        // of a.dfn without the loop behind.
        Folder.write("a.dfn", "<DFN><ELEMENT Name='Sub' Type='Dfn' Filename='b.dfn'/>"
                              "<ELEMENT Name='Label' Type='Type' Filename='text.typ' Default='old'/></DFN>");
        Folder.write("b.dfn", "<DFN><ELEMENT Name='Back' Type='Dfn' Filename='a.dfn'/></DFN>");
        // An old a.dfn that is still held would be returned again instead of being read from the
        // new file.
        A.release();
        A = Loader.loadFormDfn("a.dfn", false);
        if (!A || !A->Entries[0].getDfnPtr())
            throw Exception(Log.text());
        // The reference stays valid only while something holds the loop, which at first is A
        // alone.
        return *A->Entries[0].getDfnPtr();
    }

    /// Whether the loader reads "a.dfn" afresh once the last holder lets go of it.
    bool readAfreshOnceReleased()
    {
        const CWeakRefPtr<CFormDfn> watched = A.get();
        // The new text differs in the default of Label. Finding "new" below shows that the file
        // was parsed again, which a look at the weak pointer alone would not.
        Folder.write("a.dfn", "<DFN><ELEMENT Name='Label' Type='Type' Filename='text.typ' Default='new'/></DFN>");
        A.release();
        const bool freed = !watched;
        A = Loader.loadFormDfn("a.dfn", false);
        return freed && A && A->findEntry("Label") && A->findEntry("Label")->Default == "new";
    }

    // The one pointer through which the loop is held; tests release it to see what else keeps the
    // files.
    CCountedPtr<CFormDfn> A;
};

TEST_F(FormLoops, AnEntryMovedOutOfALoopKeepsTheFileItNames)
{
    CFormDfn &b = loadLoop();
    const CCountedPtr<CFormDfn> c = Loader.loadFormDfn("c.dfn", false);
    // Moves the reference to a.dfn out of the loop into c.dfn. It has to go on holding the file in
    // its new place once A is released.
    c->Entries.push_back(std::move(b.Entries[0]));
    A.release();
    const CFormDfn *moved = c->Entries.back().getDfnPtr();
    ASSERT_TRUE(moved);
    std::string name;
    EXPECT_TRUE(moved->getEntryName(1, name));
    EXPECT_EQ(name, "Label");
    // Goes from a.dfn through Sub to b.dfn, whose entry was moved from and now names no file.
    EXPECT_FALSE(moved->Entries[0].getDfnPtr()->Entries[0].getDfnPtr()) << "b.dfn lives on, naming nothing";
}

TEST_F(FormLoops, ALoopIsFreedWithItsLastHolderWhateverReferencesItsFilesGained)
{
    // Each case changes how many references lead to the files of the loop, and from where.
    // Afterwards A must still be the last holder: releasing it has to free a.dfn every time.
    const std::pair<const char *, std::function<void(CFormDfn &, CFormDfn &)>> cases[] = {
        {"an entry made on its own and moved into the loop",
         [&](CFormDfn &, CFormDfn &b)
         {
             CDfnEntry entry;
             entry.setDfn(Loader, "a.dfn");
             b.Entries.push_back(std::move(entry));
         }},
        {"an entry copied within the loop toward the file held",
         [](CFormDfn &a, CFormDfn &b) { a.Entries.push_back(b.Entries[0]); }},
        {"nothing but a second holder let go first",
         [](CFormDfn &a, CFormDfn &) { const CCountedPtr<CFormDfn> second = &a; }},
        {"a parent given that leads back",
         [&](CFormDfn &, CFormDfn &b)
         {
             // b.dfn was read without a parent, so a slot has to exist before setParent() can fill
             // index 0.
             b.Parents.resize(1);
             b.setParent(0, Loader, "a.dfn");
         }},
    };
    for (const auto &[edit, apply] : cases)
    {
        // Every case gets a loop of its own, as the check that follows replaces A with the version
        // without a loop.
        CFormDfn &b = loadLoop();
        apply(*A, b);
        EXPECT_TRUE(readAfreshOnceReleased()) << edit;
    }
}

TEST_F(FormLoops, AFileThatAnEditTakesOutOfALoopIsFreedWithItsLastHolder)
{
    CFormDfn &b = loadLoop();
    const CCountedPtr<CFormDfn> keptB = &b;
    // a.dfn still names b.dfn, but nothing names a.dfn any more. Releasing A must therefore free
    // it, even though keptB holds the other former member.
    b.removeEntry(0);
    EXPECT_TRUE(readAfreshOnceReleased()) << "b.dfn no longer names a.dfn";

    write("f.item", atom("Motto", "from f"), {"g.item"});
    write("g.item", "", {"f.item"});
    CCountedPtr<UForm> f = Loader.loadForm("f.item");
    ASSERT_TRUE(f) << Log.text();
    // Watches f and its parent g. After g drops f as a parent, f has no holder left once its
    // pointer goes, while g is kept by the test.
    const CWeakRefPtr<UForm> watched[] = {f.get(), f->getParentForm(0)};
    const CCountedPtr<CForm> g = static_cast<CForm *>(f->getParentForm(0));
    g->removeParent(0);
    f.release();
    EXPECT_FALSE(watched[0]) << "g.item no longer names f.item";
    EXPECT_TRUE(watched[1]);
}

TEST_F(Forms, AnInheritanceTreeThatUnfoldsTooFarIsRefused)
{
    // Each level names the level below twice, so that the tree of level n lists level 0 two to the n times.
    const auto writeTree = [&](uint32 levels, uint32 leafEntries)
    {
        // Writes level 0 with the given number of entries and each level above with two parents.
        // The name returned is that of a form whose extension picks the topmost definition.
        std::string leaf = "<DFN>";
        for (uint32 entry = 0; entry < leafEntries; ++entry)
            leaf += "<ELEMENT Name='E" + std::to_string(entry) + "' Type='Type' Filename='text.typ'/>";
        Folder.write("level0.dfn", leaf + "</DFN>");
        for (uint32 level = 1; level <= levels; ++level)
        {
            const std::string below = "<PARENT Name='level" + std::to_string(level - 1) + ".dfn'/>";
            Folder.write("level" + std::to_string(level) + ".dfn", "<DFN>" + below + below + "</DFN>");
        }
        return "x.level" + std::to_string(levels);
    };
    // Nine levels unfold to 2^10 - 1 = 1023 definitions and list level 0 512 times, so 8 entries
    // make exactly 4096. Ten levels give 2047 definitions, and 9 entries give 4608; each passes
    // one of the two bounds. With 24 levels, over 33 million definitions would have to be visited
    // if the count did not stop early.
    const struct
    {
        uint32 Levels, LeafEntries;
        bool Loads;
    } cases[] = {{9, 8, true}, {10, 1, false}, {9, 9, false}, {24, 1, false}};
    for (const auto &[levels, leafEntries, loads] : cases)
    {
        Log.clear();
        const std::string name = writeTree(levels, leafEntries);
        write(name, atom("E0", "first"));
        const CCountedPtr<UForm> form = Loader.loadForm(name);
        EXPECT_EQ(form != nullptr, loads) << levels << " levels";
        if (!form)
        {
            EXPECT_TRUE(Log.contains("The inheritance tree unfolds to more than 1024 DFN or 4096 entries."))
                << Log.text();
            continue;
        }
        const auto &root = static_cast<const CFormElmStruct &>(form->getRootNode());
        ASSERT_EQ(root.Elements.size(), 4096u) << "one slot for each time the tree lists an entry";
        // The last slot belongs to the last entry of level0.dfn, which is why the definition it
        // refers to has no parents.
        const CEntryRef last = root.getStructDfn()->getSubDfn(4095);
        EXPECT_EQ(last->Name, "E7");
        EXPECT_EQ(last.Dfn->getNumParent(), 0u);
        std::string text;
        // 512 slots are named E0, and the file's one atom goes to the first of them, where the
        // look-up finds it.
        EXPECT_TRUE(form->getRootNode().getValueByName(text, "E0"));
        EXPECT_EQ(text, "first");
    }

    // The loop above left the files of its last case behind, so the largest accepted tree is
    // written once more.
    writeTree(9, 8);
    const CCountedPtr<CFormDfn> top = Loader.loadFormDfn("level9.dfn", false);
    ASSERT_TRUE(top) << Log.text();
    // One more level0.dfn would bring the tree to 1024 definitions, which is allowed, but its 8
    // entries would make 4104. The refused slot must stay empty and the count unchanged.
    top->Parents.resize(3);
    top->setParent(2, Loader, "level0.dfn");
    EXPECT_TRUE(Log.contains("Can't set the parent DFN (level0.dfn): the inheritance tree would unfold to more than"));
    EXPECT_FALSE(top->Parents[2].Dfn);
    EXPECT_EQ(top->countParentDfn(), 1023u);

    // Entries added after reading can take a tree there too; such a definition is not written, as it would not read.
    const CCountedPtr<CFormDfn> leaf = Loader.loadFormDfn("level0.dfn", false);
    // The loader gives the same level0.dfn that the tree uses, so one entry added here appears 512
    // times there and makes 4608 entries.
    leaf->addEntry("E8").setType(Loader, "text.typ");
    CMemStream stream;
    COXml xml;
    xml.init(stream);
    EXPECT_THROW(top->write(xml.getDocument(), "level9.dfn"), Exception);
    // Entry 8 is the added E8. Without it the tree is back at 4096 entries and can be written.
    leaf->removeEntry(8);
    EXPECT_NO_THROW(top->write(xml.getDocument(), "level9.dfn"));
}

TEST_F(Forms, AValueThatRefersToAnotherTwiceAtEachLevelStopsAtItsBounds)
{
    // Each value names the next twice: the last of 40 would be computed 2^40 times, a text of 2^40 characters.
    const auto twice = [](const std::string &name) { return name + "+" + name; };
    // The quotes are written as entities for the attribute in the XML; after parsing, the value
    // holds a quoted name twice.
    const auto quotedTwice = [](const std::string &name) { return "&quot;" + name + "&quot;&quot;" + name + "&quot;"; };
    std::string labels = "<TYPE Type='Double' Default='L0'>";
    std::string numbers = "<ARRAY Name='Numbers'>";
    std::string texts = "<ARRAY Name='Tags'>";
    // Builds three chains of the same shape, through labels, numeric array elements and quoted
    // texts. Step n names step n + 1 twice, and the ends of the chains are added after the loop.
    for (int level = 0; level < 40; ++level)
    {
        const std::string next = std::to_string(level + 1);
        labels += "<DEFINITION Label='L" + std::to_string(level) + "' Value='" + twice("L" + next) + "'/>";
        numbers += "<ATOM Value='" + twice("Numbers[" + next + "]") + "'/>";
        texts += "<ATOM Value='" + quotedTwice("Tags[" + next + "]") + "'/>";
    }
    Folder.write("doubling.typ", labels + "<DEFINITION Label='L40' Value='1'/></TYPE>");
    Folder.write("doubling.dfn", "<DFN><ELEMENT Name='Labels' Type='Type' Filename='doubling.typ'/>"
                                 "<ELEMENT Name='Numbers' Type='Type' Filename='number.typ' Array='true'/>"
                                 "<ELEMENT Name='Tags' Type='Type' Filename='text.typ' Array='true'/></DFN>");
    // And one that names a long text 2,000 times, for 20 MB.
    std::string manyTimes;
    for (int time = 0; time < 2000; ++time)
        manyTimes += "&quot;Tags[42]&quot;";
    // These become Tags[40], which ends the chain, then Tags[41] with its 2000 references, and
    // Tags[42] with the 10,000 characters they name. Tags[41] stays well below the bound on
    // references, but 20,000,000 characters pass the one on length.
    texts += "<ATOM Value='x'/><ATOM Value='" + manyTimes + "'/><ATOM Value='" + std::string(10000, 'y') + "'/>";
    Folder.write("x.doubling",
                 "<FORM><STRUCT>" + numbers + "<ATOM Value='1'/></ARRAY>" + texts + "</ARRAY></STRUCT></FORM>");
    const CCountedPtr<UForm> form = Loader.loadForm("x.doubling");
    ASSERT_TRUE(form) << Log.text();
    // Each path must fail with a single report, so the evaluation has to stop as a whole and not
    // report again at each level on the way back.
    for (const char *path : {"Labels", "Numbers[0]", "Tags[0]", "Tags[41]"})
    {
        Log.clear();
        std::string text;
        EXPECT_FALSE(form->getRootNode().getValueByName(text, path)) << path;
        EXPECT_EQ(Log.count("The value refers to more than 10000 values or unfolds to more than 16777216 "
                            "characters, look for references that repeat."),
                  1)
            << Log.text();
    }

    std::string text;
    // Shorter chains stay within the bounds: Numbers[30] is ten steps from the end and adds up
    // 2^10 ones, and Tags[32] is eight steps away and gives 2^8 characters.
    EXPECT_TRUE(form->getRootNode().getValueByName(text, "Numbers[30]"));
    EXPECT_EQ(text, "1024.000000");
    EXPECT_TRUE(form->getRootNode().getValueByName(text, "Tags[32]"));
    EXPECT_EQ(text, std::string(256, 'x'));
}

TEST_F(Forms, StructuresOfALargeDefinitionAreLaidOutWithinABound)
{
    // A structure has a slot for each of the 4,096 entries of wide.dfn: 200 of them, and the five roots, fit the bound
    // of a form and its parents, which a child with 60 more passes; a path may not add 300 either.
    std::string wide = "<DFN>";
    // Together the entries reach the largest number that a definition tree may have, so each
    // structure of this kind takes 4096 slots and 256 of them use up the bound of 1048576.
    for (uint32 entry = 0; entry < CFormDfn::MaxTreeEntries; ++entry)
        wide += "<ELEMENT Name='a" + std::to_string(entry) + "' Type='Type' Filename='text.typ'/>";
    Folder.write("wide.dfn", wide + "</DFN>");
    Folder.write("list.dfn", "<DFN><ELEMENT Name='List' Type='Dfn' Filename='wide.dfn' Array='true'/></DFN>");
    const auto listOf = [](int structures)
    {
        std::string list = "<ARRAY Name='List'>";
        for (int structure = 0; structure < structures; ++structure)
            list += "<STRUCT/>";
        return list + "</ARRAY>";
    };
    Folder.write("base.list", "<FORM><STRUCT>" + listOf(200) + "</STRUCT></FORM>");
    Folder.write("child.list", "<FORM><PARENT Filename='base.list'/><STRUCT>" + listOf(60) + "</STRUCT></FORM>");

    EXPECT_FALSE(Loader.loadForm("child.list"));
    EXPECT_TRUE(Log.contains("(CForm::read) in form (child.list) : The form and its parents lay out more than 1048576 "
                             "slots of structures."))
        << Log.text();
    // The same parent loads when it is read alone, so the refusal above was due to the sum of the
    // two forms.
    CCountedPtr<UForm> base = Loader.loadForm("base.list");
    ASSERT_TRUE(base) << Log.text();
    uint32 size = 0;
    const UFormElm *list = nullptr;
    ASSERT_TRUE(base->getRootNode().getNodeByName(&list, "List") && list->getArraySize(size));
    EXPECT_EQ(size, 200U);
    base.release();

    Folder.write("empty.list", "<FORM><STRUCT/></FORM>");
    const CCountedPtr<UForm> empty = Loader.loadForm("empty.list");
    UFormElm &root = empty->getRootNode();
    Log.clear();
    // An index of 299 asks for 300 structures, or 1,228,800 slots. The array may not be extended
    // part of the way first.
    EXPECT_FALSE(root.setValueByName("x", "List[299].a0"));
    EXPECT_TRUE(Log.contains("The array can't grow to 300 elements: they would hold more than 1048576 nodes."))
        << Log.text();
    EXPECT_FALSE(root.getNodeByName(&list, "List") && list) << "the refusal adds nothing";
    // Ten structures take 40,960 slots, so the same form still accepts a smaller path after the
    // refusal.
    EXPECT_TRUE(root.setValueByName("x", "List[9].a4095"));
}

// Sets the 300,000 elements one by one through the array node, which makes any cost per element
// that depends on the length of the array add up visibly.
TEST_F(Forms, TheElementsOfALongArrayAreSetEachInAMoment)
{
    // Setting one took as long as the array, so that setting each of 300,000 took minutes.
    constexpr uint32 count = 300000;
    std::string tags = "<ARRAY Name='Tags'>";
    for (uint32 tag = 0; tag < count; ++tag)
        tags += "<ATOM/>";
    UFormElm &root = load(tags + "</ARRAY>");
    const UFormElm *array = nullptr;
    ASSERT_TRUE(root.getNodeByName(&array, "Tags") && array);
    for (uint32 tag = 0; tag < count; ++tag)
    {
        const UFormElm *element = nullptr;
        // The empty path means the element itself. The cast is needed because getArrayNode() gives
        // a pointer to const.
        ASSERT_TRUE(array->getArrayNode(&element, tag) &&
                    const_cast<UFormElm *>(element)->setValueByName(std::to_string(tag), std::string()));
    }
    EXPECT_EQ(value("Tags[299999]"), "299999");
}

TEST_F(Forms, AParentNamedManyTimesIsCountedOnce)
{
    // Each name walked all the parents named before it, so that 100,000 names took minutes to read.
    write("base.item", atom("Name", "base"));
    load("", std::vector<std::string>(100000, "base.item"));
    // The count is of the names as listed, with repeats, although all of them lead to one form.
    EXPECT_EQ(Form->getParentCount(), 100000U);
    EXPECT_EQ(value("Name"), "base");
}

TEST_F(Forms, AChainOfFilesDeeperThanTheLoaderReadsIsRefused)
{
    // d0 names d1 and so on: a chain of a few thousand files overflowed the stack.
    constexpr uint32 files = CFormLoader::MaxNesting + 1;
    for (uint32 file = 0; file < files; ++file)
    {
        const std::string next = "d" + std::to_string(file + 1) + ".dfn";
        Folder.write("d" + std::to_string(file) + ".dfn",
                     file + 1 == files ? "<DFN/>"
                                       : "<DFN><ELEMENT Name='Next' Type='Dfn' Filename='" + next + "'/></DFN>");
    }
    EXPECT_FALSE(Loader.loadFormDfn("d0.dfn"));
    EXPECT_TRUE(Log.contains("Can't load the file (d1000.dfn): it is named through more than 1000 files, each read "
                             "inside the one before."))
        << Log.lines().front();
    // Starting at d1 makes the chain exactly as long as is allowed. It also passes through files
    // whose loading has just failed, which must be readable again.
    EXPECT_TRUE(Loader.loadFormDfn("d1.dfn")) << "no entry is left of the refused files";
}

// A form keeps the layout it was read with, while the definition it shares with the loader is
// edited underneath it.
TEST_F(Forms, AFormReadsItsOwnValuesAfterItsDefinitionIsEdited)
{
    load(atom("Motto", "sharp") + atom("Weight", "12") + "<VSTRUCT Name='Extra' DfnName='named.dfn'>" +
         atom("Name", "extra") + "</VSTRUCT>");
    const CCountedPtr<CFormDfn> item = Loader.loadFormDfn("item.dfn", false);
    ASSERT_EQ(item.get(), Form->getRootNode().getStructDfn()) << "the loader shares one definition";
    ASSERT_EQ(item->Entries[0].Name, "Motto");
    // After Motto is gone the later entries move down by one, so index 4 is now Extra and
    // Entries[0] on the next lines is Weight.
    item->removeEntry(0);
    item->removeEntry(4);
    item->Entries[0].Default = "7";

    EXPECT_EQ(value("Weight", EvalNone), "12");
    EXPECT_EQ(value("Motto", EvalNone), "sharp");
    EXPECT_EQ(value("Extra.Name", EvalNone), "extra");
    // Tags has moved to another index in the edited definition, yet the form must not take its
    // slot for one of a different kind.
    EXPECT_EQ(value("Tags", EvalNone), "failed") << "an array still";
    EXPECT_THAT(written(), testing::HasSubstr("<ATOM Name=\"Motto\" Value=\"sharp\"/>"));

    // The edited definition is still held, so the loader uses it here. Motto has no slot any more,
    // and Weight has no value in the file and takes the new default.
    write("other.item", atom("Motto", "blunt"));
    const CCountedPtr<UForm> other = Loader.loadForm("other.item");
    ASSERT_TRUE(other) << Log.text();
    std::string text;
    EXPECT_FALSE(other->getRootNode().getValueByName(text, "Motto", EvalNone));
    EXPECT_TRUE(other->getRootNode().getValueByName(text, "Weight", EvalNone));
    EXPECT_EQ(text, "7") << "a form read after the edit is laid out by the edited definition";
}

// Every broken document must be refused with its own message and must leave nothing behind that
// would affect the next load of the same file name.
TEST_F(Forms, AFailedLoadIsExplainedAndForgotten)
{
    // A valid form of another definition, for the case of a parent that does not match.
    write("other.named", "");
    // Version needs two parts that fit into 32 signed bits. 4294967297 is 2^32 + 1 and would pass
    // as 1 if it wrapped around, and 2147483648 is one more than the largest value. The remaining
    // cases lack a required element or property, or use a name that is not allowed there.
    const std::pair<const char *, const char *> cases[] = {
        {"<FORM><STRUCT>", "Error while loading the form (bad.item)"},
        {"<SHEET/>", "line 1, node (SHEET) should be FORM."},
        {"<FORM/>", "should have a STRUCT child node."},
        {"<FORM Version='2'><STRUCT/></FORM>", "the Version argument is invalid."},
        {"<FORM Version='4294967297.2'><STRUCT/></FORM>", "the Version argument is invalid."},
        {"<FORM Version='1.2147483648'><STRUCT/></FORM>", "the Version argument is invalid."},
        {"<FORM><PARENT/><STRUCT/></FORM>", "should have a Filename property."},
        {"<FORM Parent='bad.item' State='odd'><STRUCT/></FORM>", "the State argument is invalid."},
        {"<FORM Parent='other.named'><STRUCT/></FORM>", "that has not the same DFN."},
        {"<FORM><STRUCT><VSTRUCT Name='Extra'/></STRUCT></FORM>", "should have a DfnName property."},
        {"<FORM><STRUCT><LIST Name='Tags'/></STRUCT></FORM>", "name should be STRUCT, ATOM or ARRAY."}};
    for (const auto &[document, message] : cases)
    {
        Log.clear();
        Folder.write("bad.item", document);
        EXPECT_FALSE(Loader.loadForm("bad.item")) << document;
        EXPECT_TRUE(Log.contains(message)) << Log.text();
    }
    // The extreme values themselves are accepted, including the minus sign of the smallest one.
    Folder.write("widest.item", "<FORM Version='-2147483648.2147483647'><STRUCT/></FORM>");
    const CCountedPtr<UForm> widest = Loader.loadForm("widest.item");
    ASSERT_TRUE(widest) << Log.text();
    EXPECT_EQ(static_cast<CForm &>(*widest).Header.VersionMajor, INT32_MIN);
    EXPECT_EQ(static_cast<CForm &>(*widest).Header.VersionMinor, INT32_MAX);

    // Without an extension there is no definition to look for; with an unknown one the loader
    // looks for unknown.dfn and reports that it can't open it.
    EXPECT_FALSE(Loader.loadForm("sword") || Loader.loadForm("sword.unknown"));
    EXPECT_TRUE(Log.contains("Can't open the dfn file (unknown.dfn)."));

    for (const auto &[kind, file] : {std::pair{"Type", "gone.typ"}, {"Dfn", "gone.dfn"}})
    {
        // One missing file makes the whole definition fail, whether it is a type or another
        // definition. The message gives the line of the element that names it.
        Folder.write("broken.dfn",
                     std::string("<DFN><ELEMENT Name='Part' Type='") + kind + "' Filename='" + file + "'/></DFN>");
        EXPECT_FALSE(Loader.loadFormDfn("broken.dfn")) << kind;
        EXPECT_TRUE(Log.contains(std::string("line 1, file not found ") + file)) << Log.text();
    }
}

TEST(FileHeader, TakesAnEntryFromAnyThread)
{
    CFileHeader header;
    // join() comes before the second entry, so the two calls can't overlap and their order in the
    // log is fixed.
    std::thread([&] { header.appendLog("edited"); }).join();
    header.appendLog("checked");
    const std::string user = KVPLATFORM::getUserName();
    // The pattern has to match the whole log: two entries with the same user name, separated by a
    // line break and with none after the last.
    EXPECT_THAT(header.Log, testing::MatchesRegex(".* \\(" + user + "\\) edited\n.* \\(" + user + "\\) checked"));
}

} // namespace
