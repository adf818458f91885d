/*
 * These tests cover writing records as XML, reading them back and the limits both sides keep.
 * documentOf() runs a writer and returns the finished text, while CDocument parses a text and then
 * serves as an input stream, on which the test opens the root before it reads values. The refusal
 * tests check that a document which cannot be represented, or which the reader would not take,
 * throws and leaves the destination empty. Since the output is compared as text, line breaks and
 * indentation count as well.
 */
#include "stream_fixtures.h"

#include "support/log_capture.h"
#include "support/temp_dir.h"

#include "wyx/misc/stream/i_xml.h"
#include "wyx/misc/stream/o_xml.h"
#include "wyx/misc/stream/xml_nodes.h"

#include <functional>
#include <limits>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

// The same record as CNet::sampleBytes(). The CHECK number is "KNET" read as a little-endian
// integer, 0x54454E4B. The first POLYPTR with id 1 holds the class and the content, -2 and the two
// inner pointers; later ones only refer to it, and id 0 is null.
constexpr const char *SampleXml = R"(<?xml version="1.0"?>
<NET>
  <CHECK>1413828171</CHECK>
  <VERSION>2</VERSION>
  <VECTOR size="3">
    <POLYPTR id="1" class="CKnot">-2<POLYPTR id="1"/><POLYPTR id="0"/></POLYPTR>
    <POLYPTR id="0"/>
    <POLYPTR id="1"/>
  </VECTOR>
  <MAP size="1">
    <KEY>
      <S>a</S>
    </KEY>
    <ELM>
      <VECTOR size="2">
        <ELM>0.500000</ELM>
        <ELM>2.000000</ELM>
      </VECTOR>
    </ELM>
  </MAP>
  <CONTAINER size="1">
    <ELM>
      <S>x &amp; y</S>
    </ELM>
  </CONTAINER>
  <RAW>1<BUFFER><ELM>7</ELM></BUFFER></RAW>
</NET>
)";

struct CDocument : CIXml
{
    explicit CDocument(const std::string &text)
    {
        // The source ends with the constructor, so init() has to have parsed the whole text by
        // then.
        CMemStream source(CBytes().text(text).bytes());
        init(source);
    }
};

std::string documentOf(const std::function<void(COXml &)> &write)
{
    CMemStream destination;
    {
        // The inner scope matters: the text reaches the destination when the COXml is destroyed,
        // so it must be gone before the bytes are read.
        COXml xml;
        xml.init(destination);
        write(xml);
    }
    return {destination.bytes().begin(), destination.bytes().end()};
}

} // namespace

TEST(XmlStreams, WriteAndReadTheHandWrittenForm)
{
    registerTestClasses();
    EXPECT_EQ(documentOf([](COXml &xml) { xml.write(CNet::sample()); }), SampleXml);
    EXPECT_EQ(storedBytes(CDocument(SampleXml).read<CNet>()), CNet::sampleBytes());
}

TEST(XmlStreams, TextsAndLongVectorsSurvive)
{
    // The empty text and the single space are easily lost in XML, where blanks often count as
    // layout. The others need escaping or more than one byte per character.
    const std::vector<std::string> texts = {"", " ", "two\nlines", "<&>\"", "\xE2\x82\xAC"};
    // The largest uint64 has 20 digits, so this is at least 400,000 characters of numbers.
    const std::vector<uint64> numbers(20000, 0xFFFFFFFFFFFFFFFF);
    const std::vector<double> reals = {-0.5, std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity()};
    CDocument document(documentOf(
        [&](COXml &xml)
        {
            xml.xmlPush("R");
            xml.write(texts, numbers, reals);
            xml.xmlPop();
        }));
    // The reader has to open the same node as the writer before the values inside it can be read.
    document.xmlPush("R");
    EXPECT_EQ(document.read<std::vector<std::string>>(), texts);
    EXPECT_EQ(document.read<std::vector<uint64>>(), numbers);
    EXPECT_EQ(document.read<std::vector<double>>(), reals);
}

TEST(XmlStreams, RealsAreWrittenWithTheDigitsThatGiveThemBack)
{
    const std::vector<double> doubles = {1e-7,
                                         0.1234567891234,
                                         1e200,
                                         -0.0,
                                         std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::min(),
                                         5e-324,
                                         1.5};
    const std::vector<float> floats = {1e-7F, 0.1234567891234F, std::numeric_limits<float>::max(), 1e-45F};
    const std::string text = documentOf(
        [&](COXml &xml)
        {
            xml.xmlPush("R");
            // The values are written one at a time, not as a vector, so they share one text and
            // are kept apart only by spaces.
            for (const double value : doubles)
                xml.write(value);
            for (const float value : floats)
                xml.write(value);
            xml.xmlPop();
        });
    EXPECT_THAT(text, testing::HasSubstr("<R>1e-07 0.1234567891234 1e200 -0.000000 1.7976931348623157e308 "
                                         "2.2250738585072014e-308 5e-324 1.500000 1e-07 0.12345679 3.4028235e38 "
                                         "1e-45</R>"));
    CDocument document(text);
    document.xmlPush("R");
    for (const double value : doubles)
        EXPECT_EQ(document.read<double>(), value);
    for (const float value : floats)
        EXPECT_EQ(document.read<float>(), value);

    // As six decimals have always stored them.
    CDocument old("<R>0.123457 0.000000</R>");
    old.xmlPush("R");
    EXPECT_EQ(old.read<double>(), 0.123457);
    EXPECT_EQ(old.read<float>(), 0);
}

TEST(XmlStreams, CharactersAmongOtherValuesSurvive)
{
    // A blank or a line end as a value looks just like the separators around it, so these pairs
    // show whether the reader can tell them apart.
    const std::vector<std::pair<char, uint32>> written = {{'a', 1}, {' ', 2}, {'\n', 3}, {' ', 4}};
    const std::string text = documentOf(
        [&](COXml &xml)
        {
            xml.xmlPush("R");
            for (const auto &[character, number] : written)
                xml.write(character, number);
            // The character after a line break and a blank right before the closing tag are the
            // two places where trimming would do harm.
            xml.xmlBreakLine();
            xml.write('b', ' ');
            xml.xmlPop();
        });
    CDocument document(text);
    document.xmlPush("R");
    for (const auto &pair : written)
        EXPECT_EQ((document.read<std::pair<char, uint32>>()), pair) << text;
    EXPECT_EQ(document.read<char>(), 'b');
    EXPECT_EQ(document.read<char>(), ' ');

    // Two letters without a separator are not one character, and must not be read as 'a' with the
    // rest left over.
    CDocument twoLetters("<R>ab</R>");
    twoLetters.xmlPush("R");
    EXPECT_THAT([&] { twoLetters.read<char>(); }, fails<EStream>("Value is not a char in the node named R"));
}

TEST(XmlInput, BinaryModeReadsEitherForm)
{
    registerTestClasses();
    // The reader is told nothing about which form it gets; with the flag set it has to find out
    // from the data.
    for (const Bytes &data : {CNet::sampleBytes(), CBytes().text(SampleXml).bytes()})
    {
        CMemStream source(data);
        CIXml xml(true);
        ASSERT_TRUE(xml.init(source));
        EXPECT_EQ(storedBytes(xml.read<CNet>()), CNet::sampleBytes());
    }
}

TEST(XmlInput, SaysWhatADocumentLacks)
{
    const std::pair<const char *, const char *> cases[] = {
        {"<R><VECTOR></R>", "mismatch"},
        {"<R>   ", "parser error"},
        {"<Q/>", "root node has the wrong name : \"Q\" should have \"R\""},
        {"<R/>", "line 1 \nCan't open the node named VECTOR in node named R"},
        {"<R>\n<VECTOR/></R>", "line 2\nAttribute \"size\" is missing in node \"VECTOR\""},
        {"<R><VECTOR size='2'><ELM>1 2</ELM></VECTOR></R>", "Can't open the node named ELM in node named VECTOR"},
        {"<R><VECTOR size='1'><ELM>1</ELM></VECTOR></R>", "Missing keywords in text child node in the node ELM"},
        {"<R><VECTOR size='-1'/></R>", "stream does not contain"},
        {"<R><VECTOR size='2000000000'/></R>", "stream does not contain"}};
    for (const auto &[text, message] : cases)
    {
        const auto read = [text = text]
        {
            CDocument document(text);
            document.xmlPush("R");
            document.read<std::vector<std::pair<uint32, float>>>();
        };
        EXPECT_THAT(read, fails<EStream>(message)) << text;
    }
}

TEST(XmlInput, GrantsUnstoredMemoryAsTheBinaryFormDoes)
{
    struct CGrid
    {
        uint32 Side = 0;

        void serial(IStream &stream)
        {
            stream.xmlSerialInNode("SIDE", Side);
            // The first factor is widened before multiplying, because Side * Side in 32 bits would
            // wrap: 65536 squared would become 0 and be granted.
            stream.claimUnstoredBytes(uint64{Side} * Side * sizeof(float));
        }
    };
    // 4 MB lie within what any stream grants; 36 MB are far more than a few bytes of either form can ask for.
    for (const auto &[side, granted] : {std::pair{1000u, true}, std::pair{3000u, false}})
    {
        CMemStream binary(CBytes().u32(side).bytes());
        CDocument document("<SIDE>" + std::to_string(side) + "</SIDE>");
        // Both streams are used through the base class, so the same CGrid code runs on either and
        // must get the same answer.
        for (IStream *stream : {static_cast<IStream *>(&binary), static_cast<IStream *>(&document)})
        {
            if (granted)
                EXPECT_NO_THROW(stream->read<CGrid>()) << side;
            else
                EXPECT_THAT([&] { stream->read<CGrid>(); }, fails<EStreamOverflow>("stream does not contain")) << side;
        }
    }
}

TEST(XmlInput, LoadsNoExternalEntity)
{
    const CTempDir folder;
    // The file is a declaration that would define e as 'hidden'. The first document names it as
    // the content of e, the second as a list of declarations.
    const std::string secret = folder.write("secret", "<!ENTITY e 'hidden'>");
    const CDocument document("<!DOCTYPE R [<!ENTITY e SYSTEM '" + secret + "'>]><R>&e;</R>");
    std::string content;
    CIXml::getContentString(content, document.getRootNode());
    // The reference is accepted but yields no text, so nothing from the file gets into the
    // content.
    EXPECT_EQ(content, "");

    // What declares `e` is in the file that is not read.
    EXPECT_THAT([&] { CDocument("<!DOCTYPE R [<!ENTITY % p SYSTEM '" + secret + "'> %p;]><R>&e;</R>"); },
                fails<EXmlParsingError>("Entity 'e' not defined"));
}

TEST(XmlInput, ReadsTextsAndAttributesWithTheirEntitiesReplaced)
{
    CDocument document("<!DOCTYPE R [<!ENTITY e 'X'><!ENTITY n '7 8'>]><R a='p&e;q&e;'><S>a&e;b</S>1 &n; 2</R>");
    EXPECT_EQ(CIXml::getStringProperty(document.getRootNode(), "a", ""), "pXqX");

    document.xmlPush("R");
    EXPECT_EQ(document.read<std::string>(), "aXb");
    uint32 numbers[4] = {};
    // The entity n stands for "7 8" within the text, so after replacement the text is "1 7 8 2"
    // and gives four numbers, not three.
    document.serial(numbers);
    EXPECT_THAT(numbers, testing::ElementsAre(1, 7, 8, 2));
}

TEST(XmlInput, NodeHelpersFallBackOnTheirDefaults)
{
    const CDocument document("<R a=' 12 ' b='abc' c='0' d='00' e='0.5' f='3000000000' g='-2147483648'><A/>text<B/>"
                             "<A/></R>");
    xmlNodePtr root = document.getRootNode();
    const CLogCapture log;
    // Blanks around a number are accepted, while "00" is not. 3000000000 is above the largest int,
    // 2147483647, but the smallest int is still read. It is written as a subtraction because
    // 2147483648 does not fit an int.
    const std::pair<const char *, int> cases[] = {
        {"a", 12}, {"b", 7}, {"c", 0}, {"d", 7}, {"missing", 7}, {"f", 7}, {"g", -2147483647 - 1}};
    for (const auto &[name, value] : cases)
        EXPECT_EQ(CIXml::getIntProperty(root, name, 7), value) << name;
    // The messages come from b, d and f. An attribute that is missing takes the default silently.
    EXPECT_EQ(log.count("bad integer value"), 3);
    EXPECT_EQ(CIXml::getFloatProperty(root, "e", 1), 0.5);
    // Only direct children named A count; the text and B between them are passed over.
    EXPECT_EQ(CIXml::countChildren(root, "A"), 2U);
}

TEST(XmlOutput, SeparatesValuesAndSurvivesMisuse)
{
    const CLogCapture log;
    const std::string text = documentOf(
        [](COXml &xml)
        {
            xml.xmlPushBegin("R");
            // R is still open for attributes until xmlPushEnd(), so a second xmlPushBegin() is
            // refused and logged, and the values that follow still go into R.
            EXPECT_FALSE(xml.xmlPushBegin("Q"));
            xml.xmlPushEnd();
            xml.write(uint8(1), sint8(-2));
            xml.xmlBreakLine();
            xml.write(0.5);
            xml.xmlComment("note");
            xml.xmlPop();
            // R has been closed and a document can have only one root, so opening another throws
            // while the finished part is still saved.
            EXPECT_THROW(xml.xmlPush("SECOND_ROOT"), EStream);
        });
    // The comment comes before the values although it was written after them: text is held back
    // until the node is closed.
    EXPECT_EQ(text, "<?xml version=\"1.0\"?>\n<R><!--note-->1 -2\n0.500000</R>\n");
    EXPECT_TRUE(log.contains("XML: You must close your xmlPushBegin"));
    // Without a root nothing is saved, not even the XML header.
    EXPECT_EQ(documentOf([](COXml &) {}), "");

    // A line end separates values as a space does.
    CDocument document(text);
    document.xmlPush("R");
    EXPECT_EQ(document.read<uint8>(), 1);
    EXPECT_EQ(document.read<sint8>(), -2);
    EXPECT_EQ(document.read<double>(), 0.5);
}

TEST(XmlOutput, RefusesATextThatNoDocumentCouldHoldAndSavesNothing)
{
    using namespace std::string_literals;
    constexpr size_t none = std::string_view::npos;
    // The number is the index of the first byte of the faulty character. Refused are control
    // characters, a cut sequence, an overlong form, a surrogate, U+FFFE and a code above U+10FFFF,
    // while U+10FFFF itself passes. The s suffix keeps the text with a null byte at its full three
    // bytes.
    const std::pair<std::string, size_t> texts[] = {{"tab\t line\n return\r \x7F", none},
                                                    {"\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF", none},
                                                    {"ab\x01", 2},
                                                    {"a\0b"s, 1},
                                                    {"a\xC3", 1},
                                                    {"\xC0\xAF", 0},
                                                    {"\xED\xA0\x80", 0},
                                                    {"x\xEF\xBF\xBE", 1},
                                                    {"\xF4\x90\x80\x80", 0},
                                                    {"\xFF", 0}};
    for (const auto &[text, position] : texts)
        EXPECT_EQ(findNonXmlByte(text), position) << text;

    // Text, attribute and comment, each once through the stream and once through the node
    // functions, as both ways must refuse the same texts.
    const std::function<void(COXml &, const std::string &)> writers[] = {
        [](COXml &xml, const std::string &text)
        {
            xml.xmlPush("R");
            xml.write(text);
        },
        [](COXml &xml, const std::string &text)
        {
            xml.xmlPushBegin("R");
            xml.xmlSetAttrib("a");
            xml.write(text);
        },
        [](COXml &xml, const std::string &text)
        {
            xml.xmlPush("R");
            xml.xmlComment(text.c_str());
        },
        [](COXml &xml, const std::string &text) { setXmlAttribute(addXmlRoot(xml.getDocument(), "R"), "a", text); },
        [](COXml &xml, const std::string &text) { addXmlText(addXmlRoot(xml.getDocument(), "R"), text); },
        [](COXml &xml, const std::string &text) { addXmlComment(addXmlRoot(xml.getDocument(), "R"), text); }};
    for (const auto &write : writers)
        for (const std::string &text : {"\x1B[0m"s, "\xFF"s})
        {
            CMemStream destination;
            // The COXml lives and dies inside this statement, even when writing throws. Its
            // destructor has therefore run before the destination is checked and must not have
            // saved the part written so far.
            EXPECT_THROW(
                {
                    COXml xml;
                    xml.init(destination);
                    write(xml, text);
                },
                Exception);
            EXPECT_TRUE(destination.bytes().empty());
        }
}

TEST(XmlOutput, SavesNoDocumentNestedDeeperThanTheReaderTakes)
{
    const auto nested = [](uint32 depth)
    {
        return documentOf(
            [&](COXml &xml)
            {
                xmlNodePtr root = addXmlRoot(xml.getDocument(), "E");
                xmlNodePtr element = root;
                // Counting starts at 1 because the root is already the first level; the text then
                // sits exactly at the given depth.
                for (uint32 level = 1; level < depth; ++level)
                    element = addXmlElement(element, "E");
                addXmlText(element, "deepest");
                // An extra element beside the chain makes the document hold more elements than the
                // limit, so the check must count levels and not elements.
                addXmlElement(root, "SIBLING");
            });
    };
    const std::string deepest = nested(COXml::MaxElementDepth);
    const CDocument document(deepest);
    xmlNodePtr element = document.getRootNode();
    // Follows the chain down to the deepest element; a level lost on the way would end it in a
    // null pointer.
    for (uint32 level = 1; level < COXml::MaxElementDepth; ++level)
        element = CIXml::getFirstChildNode(element, "E");
    std::string text;
    ASSERT_TRUE(element && CIXml::getContentString(text, element));
    EXPECT_EQ(text, "deepest");

    CMemStream destination;
    COXml xml;
    xml.init(destination);
    xmlNodePtr deeper = addXmlRoot(xml.getDocument(), "E");
    // Ends one level too deep: the root and MaxElementDepth elements below it.
    for (uint32 level = 1; level <= COXml::MaxElementDepth; ++level)
        deeper = addXmlElement(deeper, "E");
    // Saving is asked for explicitly because that is where the depth is checked; adding the
    // elements one by one was accepted.
    EXPECT_THROW(xml.flush(), EStream);
    EXPECT_TRUE(destination.bytes().empty());
    std::string opened;
    std::string closed;
    // The same depth is built by hand, starting at 0 to include the root, to show that writer and
    // reader share one limit.
    for (uint32 level = 0; level <= COXml::MaxElementDepth; ++level)
    {
        opened += "<E>";
        closed += "</E>";
    }
    EXPECT_THROW(CDocument{opened + closed}, Exception) << "the reader refuses it";
}

TEST(XmlOutput, WritesOnlyTextsThatTheInputStreamReadsAgain)
{
    // The value is captured by copy, since the returned function is called after this one has
    // ended and its argument may be a temporary.
    const auto attribute = [](const std::string &value)
    { return [value](COXml &xml) { setXmlAttribute(addXmlRoot(xml.getDocument(), "R"), "a", value); }; };
    const auto numbers = [](uint32 count)
    {
        return [count](COXml &xml)
        {
            xml.xmlPush("R");
            for (uint32 i = 0; i < count; ++i)
                xml.write(std::numeric_limits<uint64>::max());
        };
    };

    // The longest attribute value, escaped six times as long, and the longest text, of numbers of 20 digits and a
    // space.
    const std::string quotes(MaxXmlAttributeLength, '"');
    EXPECT_EQ(findXmlAttribute(CDocument(documentOf(attribute(quotes))).getRootNode(), "a"), quotes);
    // A number takes 20 digits and a space, so this is how many fit. The last has no space behind
    // it, hence the 1 subtracted from the content size below.
    const uint32 fitting = uint32(MaxXmlTextLength / 21);
    std::string content;
    EXPECT_TRUE(CIXml::getContentString(content, CDocument(documentOf(numbers(fitting))).getRootNode()));
    EXPECT_EQ(content.size(), 21 * fitting - 1);

    // Each attribute fits, yet the reader takes an element's start tag only whole, and within the same bound.
    const auto attributes = [&](COXml &xml)
    {
        xml.xmlPushBegin("R");
        for (const char *name : {"a", "b"})
        {
            xml.xmlSetAttrib(name);
            xml.write(quotes);
        }
    };
    // Attribute a, set twice, counts once; b, c and d of 1,000,000 bytes and e fill the tag to the byte.
    const auto fullTag = [&](COXml &xml)
    {
        const xmlNodePtr root = addXmlRoot(xml.getDocument(), "R");
        setXmlAttribute(root, "a", quotes);
        setXmlAttribute(root, "a", quotes);
        for (const char *name : {"b", "c", "d"})
            setXmlAttribute(root, name, std::string(MaxXmlAttributeLength, 'x'));
        // Adds up the tag as it will be stored: 4 characters for the element, 5 for each of the
        // four attribute names with their quotes, a escaped to six times its length, and b, c and
        // d as they are. What is left for e then ends the tag exactly at the limit.
        const size_t used = std::string_view("<R/>").size() + 4 * std::string_view(" a=\"\"").size() +
                            6 * MaxXmlAttributeLength + 3 * MaxXmlAttributeLength;
        setXmlAttribute(root, "e", std::string(MaxXmlStartTagLength - used - std::string_view(" e=\"\"").size(), 'x'));
        return root;
    };
    EXPECT_EQ(findXmlAttribute(CDocument(documentOf([&](COXml &xml) { fullTag(xml); })).getRootNode(), "a"), quotes);

    // A comment takes a space after each of these hyphens, to twice their length.
    const auto hyphens = [](size_t count)
    {
        return [count](COXml &xml)
        {
            xml.xmlPush("R");
            xml.xmlComment(std::string(count, '-').c_str());
        };
    };
    // Half the limit in hyphens, each with its space, is exactly the limit.
    std::string separated;
    for (size_t hyphen = 0; hyphen < MaxXmlStartTagLength / 2; ++hyphen)
        separated += "- ";
    EXPECT_EQ(findXmlComment(CDocument(documentOf(hyphens(MaxXmlStartTagLength / 2))).getRootNode()), separated);

    // Most of these go just one step past a case accepted above: one hyphen, one character or one
    // number more. The attribute f has an empty value, yet its name and quotes are enough to
    // overfill the tag.
    const std::function<void(COXml &)> refused[] = {
        hyphens(MaxXmlStartTagLength / 2 + 1),
        attribute(quotes + 'x'),
        numbers(fitting + 1),
        attributes,
        [&](COXml &xml) { setXmlAttribute(fullTag(xml), "f", ""); },
        [](COXml &xml) { addXmlText(addXmlRoot(xml.getDocument(), "R"), std::string(MaxXmlTextLength + 1, 'x')); }};
    for (const auto &write : refused)
    {
        CMemStream destination;
        // flush() belongs inside the statement because some limits are only found when the
        // document is saved, and the exception has to reach the test.
        EXPECT_THROW(
            {
                COXml xml;
                xml.init(destination);
                write(xml);
                xml.flush();
            },
            Exception);
        EXPECT_TRUE(destination.bytes().empty());
    }
}
