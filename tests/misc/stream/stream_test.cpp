/*
 * These tests fix the binary format of streamed values and the checks made while reading it. They
 * compare stored bytes with hand-built ones, then feed back wrong counts, versions, class names
 * and pointer numbers and expect a particular exception. The class registry, the version switches
 * and the search paths are static state, so tests set up what they need and restore what they
 * change.
 */
#include "stream_fixtures.h"

#include "support/expected_assertion.h"
#include "support/packs.h"
#include "support/temp_dir.h"

#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"

#include <list>
#include <memory>

using namespace KVMISC;
using namespace KVTEST;

TEST(Stream, StoresValuesLittleEndianWithoutPadding)
{
    enum class TColour
    {
        Red = 3
    };
    // 258 is 2 + 1 * 256, so its low byte 2 comes first. The bool and the char take one byte each
    // with no gap behind them, and the enumeration takes four.
    EXPECT_EQ(storedBytes(uint32(258), 1.0F, sint16(-2), true, 'c', TColour::Red),
              (Bytes{2, 1, 0, 0, 0, 0, 0x80, 0x3F, 0xFE, 0xFF, 1, 'c', 3, 0, 0, 0}));
    EXPECT_EQ(storedBytes(std::string(), ucstring(u"a\u20ac")), CBytes().u32(0, 2).u16('a', 0x20AC).bytes());

    std::vector<bool> bits(9);
    // Flags are packed from the lowest bit up, so flag 8 is the lowest bit of the second byte. The
    // count in front is 9 flags, not 2 bytes.
    bits[8] = true;
    EXPECT_EQ(storedBytes(bits), (Bytes{9, 0, 0, 0, 0, 1}));
    EXPECT_EQ(readStored<std::vector<bool>>(storedBytes(bits)), bits);
}

TEST(Stream, RefusesToWriteAnOverlongString)
{
    CMemStream stream;
    EXPECT_THAT([&] { stream.write(std::string(1000001, 'a')); },
                fails<EInvalidDataStream>("IStream: Trying to write a string of 1000001 bytes"));
    // Exactly 1,000,000 bytes are still allowed. The length of 1,000,004 also shows that the
    // refused string left nothing behind, not even its count.
    stream.write(std::string(1000000, 'a'));
    EXPECT_EQ(stream.length(), 1000004U);
}

TEST(Stream, ChecksEveryCountBeforeAllocating)
{
    // The counts are one merely larger than the 20 bytes that follow, the largest signed value and
    // the largest unsigned one. Even packed flags need 125 bytes for 1000, so that case fails too.
    for (const uint32 count : {1000U, 0x7FFFFFFFU, 0xFFFFFFFFU})
    {
        const Bytes data = CBytes().u32(count).fill(20);
        const auto overflow = fails<EStreamOverflow>("stream does not contain at least");
        EXPECT_THAT([&] { readStored<std::string>(data); }, overflow);
        EXPECT_THAT([&] { readStored<ucstring>(data); }, overflow);
        EXPECT_THAT([&] { readStored<std::vector<uint8>>(data); }, overflow);
        EXPECT_THAT([&] { readStored<std::vector<bool>>(data); }, overflow);
        EXPECT_THAT([&] { readStored<std::vector<double>>(data); }, overflow);
        EXPECT_THAT([&] { readStored<std::list<uint8>>(data); }, overflow);
        EXPECT_THAT([&] { readStored<CMemStream>(data); }, overflow);
    }
}

TEST(Stream, ReadingReplacesAContainerAndARepeatedKeyKeepsItsLastValue)
{
    std::map<uint8, uint8> map = {{9, 9}};
    std::list<uint8> list(5);
    // Key 1 is stored twice, with 10 and then 11. The entry 9 and the five list elements from
    // before must be gone.
    CMemStream(CBytes().u32(2).u8(1, 10, 1, 11).u32(1).u8(4).bytes()).serial(map, list);
    EXPECT_EQ(map, (std::map<uint8, uint8>{{1, 11}}));
    EXPECT_EQ(list, std::list<uint8>{4});
}

TEST(Stream, AVectorOfPointersWhoseCountIsRefusedIsLeftEmpty)
{
    std::vector<std::unique_ptr<CPeg>> pegs;
    // The vector starts with an element so that the test can tell an emptied vector from an
    // untouched one.
    pegs.push_back(std::make_unique<CPeg>());
    CMemStream stream(CBytes().u32(1000).fill(20).bytes());
    EXPECT_THAT([&] { stream.serial(pegs); }, fails<EStreamOverflow>("stream does not contain at least"));
    EXPECT_TRUE(pegs.empty());
}

TEST(Stream, ReadsAVectorWhoseElementsAreFarLargerInMemory)
{
    struct CWide
    {
        void serial(IStream &stream) { stream.serial(Value); }
        uint8 Value = 0;
        // Not serialized, so an element takes one stored byte but over 1000 in memory. The count
        // of 1000 matches the 1000 bytes present and must be accepted although the vector needs
        // about a megabyte.
        char Unstored[1000] = {};
    };
    const auto elements = readStored<std::vector<CWide>>(CBytes().u32(1000).fill(999).u8(5));
    ASSERT_EQ(elements.size(), 1000U);
    EXPECT_EQ(elements.back().Value, 5);
}

TEST(VersionNumber, TakesOneByteBelow255AndFiveFromThere)
{
    // 255 cannot be stored as a single byte because 0xFF announces a four-byte number: 256 becomes
    // 0xFF, 0, 1, 0, 0.
    const std::pair<uint32, Bytes> cases[] = {
        {0, {0}}, {254, {0xFE}}, {255, {0xFF, 0xFF, 0, 0, 0}}, {256, {0xFF, 0, 1, 0, 0}}};
    for (const auto &[version, stored] : cases)
    {
        CMemStream stream;
        stream.serialClassVersion(version);
        EXPECT_EQ(bytesOf(stream), stored);
        // On reading, the argument is the newest version the class knows. 300 is above every case,
        // so none is refused, and the stored version is returned.
        EXPECT_EQ(CMemStream(stored).serialClassVersion(300), version);
    }
}

TEST(VersionNumber, NewerDataIsRefusedAndOlderAcceptedUnlessToldOtherwise)
{
    const auto readAsVersion5 = [](uint8 stored) { return CMemStream(Bytes{stored}).serialClassVersion(5); };
    EXPECT_THAT([&] { readAsVersion5(6); },
                fails<ENewerStream>("In Stream: : The version in stream is newer than the class"));
    // The first switch makes older data throw and the second newer data. They hold for all
    // streams, so the last line puts back the setting the first check relied on.
    IStream::setVersionException(true, false);
    EXPECT_THROW(readAsVersion5(3), EOlderStream);
    EXPECT_EQ(readAsVersion5(6), 6U);
    IStream::setVersionException(false, true);
}

TEST(MagicValue, MustMatchWhole)
{
    // Only the last letter differs, so a check that stopped early would pass. In the next line the
    // expected name is merely the start of the stored one.
    EXPECT_THROW(CMemStream(CBytes().text("ANIN").bytes()).serialMagicCheck(fourLetters("ANIM")), EInvalidDataStream);
    EXPECT_THROW(CMemStream(CBytes().str("TAGS").bytes()).serialMagicCheck("TAG"), EInvalidDataStream);
}

TEST(Pointers, SharedNullAndSelfPointersKeepTheirShape)
{
    registerTestClasses();
    EXPECT_EQ(storedBytes(CNet::sample()), CNet::sampleBytes());

    const auto net = readStored<CNet>(CNet::sampleBytes());
    ASSERT_EQ(net.Knots.size(), 3U);
    // The first and third entries must be one object and not two equal ones, which the stored
    // bytes alone could not show.
    EXPECT_EQ(net.Knots[0].get(), net.Knots[2].get());
    EXPECT_EQ(net.Knots[0]->Self, net.Knots[0].get());
    EXPECT_EQ(storedBytes(net), CNet::sampleBytes());
}

TEST(Pointers, EveryStrictPrefixOfARecordThrows)
{
    // With CKnot unregistered, reading would throw at its name, and the cuts behind it would prove
    // nothing.
    registerTestClasses();
    expectEveryCutThrows<CNet>(CNet::sampleBytes());
}

TEST(Pointers, ARecordIsTheSameInAFileAndInAnArchive)
{
    registerTestClasses();
    const CTempDir folder;
    writeRecord(folder / "net.bin", CNet::sample());
    EXPECT_EQ(folder.readBytes("net.bin"), CNet::sampleBytes());

    // The record has another name in the archive than in the folder, so the lookup cannot find the
    // loose file by mistake.
    CPath::addSearchBigFile(folder.write("nets.vpa", archiveOf({{"packed.bin", folder.readText("net.bin")}})));
    CNet net;
    readRecord(CPath::lookup("packed.bin"), net);
    CPath::clearMap();
    EXPECT_EQ(storedBytes(net), CNet::sampleBytes());
}

TEST(Pointers, IdentifiersRestartAfterAReset)
{
    const auto peg = std::make_unique<CPeg>();
    const auto other = std::make_unique<CPeg>();
    CMemStream stream;
    stream.write(peg, other);
    stream.resetPtrTable();
    // After the reset this peg, number 2 before, becomes number 1 and its class name is written
    // again. The cast is needed because serialPlainPtr() takes a non-const reference for reading
    // too.
    stream.serialPlainPtr(const_cast<std::unique_ptr<CPeg> &>(other));
    EXPECT_EQ(bytesOf(stream), CBytes().u64(1).str("CPeg").u64(2).str("CPeg").u64(1).bytes());
}

TEST(Pointers, RefuseDataThatWouldBreakTypesOrOwnership)
{
    using TKnot = CCountedPtr<CKnot>;
    using TPeg = std::unique_ptr<CPeg>;
    registerTestClasses();
    const Bytes peg = CBytes().u64(1).str("CPeg");
    const Bytes pegTwice = CBytes().append(peg).u64(1);
    CBytes chain;
    // Each knot has a null Self, and its Next is the record of the following round, so every round
    // nests one level deeper, to almost twice the limit.
    for (uint32 id = 1; id < 2 * IStream::MaxNestingDepth; ++id)
        chain.u64(id).str("CKnot").u16(0).u64(0);

    EXPECT_THAT([] { readStored<TPeg>(CBytes().u64(1).str("cpeg")); },
                fails<EUnregisteredClass>("Class not registered"));
    EXPECT_THAT([&] { readStored<TKnot>(peg); }, fails<EInvalidDataStream>("not of the class"));
    EXPECT_THAT(([&] { readStored<std::pair<TPeg, CKnot *>>(pegTwice); }),
                fails<EInvalidDataStream>("not of the class"));
    // Two unique pointers to one object would delete it twice, so the second use of number 1 is
    // refused.
    EXPECT_THAT(([&] { readStored<std::pair<TPeg, TPeg>>(pegTwice); }), fails<EInvalidDataStream>("two owners"));
    // Here Self is null and Next is 1, the knot itself; its own reference would keep the count
    // from ever reaching zero.
    EXPECT_THAT([] { readStored<TKnot>(CBytes().u64(1).str("CKnot").u16(0).u64(0, 1)); },
                fails<EInvalidDataStream>("owns itself"));
    EXPECT_THAT([&] { readStored<TKnot>(chain); }, fails<EInvalidDataStream>("nested too deeply"));
}

TEST(ClassRegistry, KeepsTheFirstClassOfANameAndChecksDynamicTypes)
{
    // Inherits the class name "CPeg" without being that class, so checkObject() must compare the
    // real type and not just the name.
    struct CUnnamedPeg : CPeg
    {
    };
    registerTestClasses();
    const CExpectedAssertion stop("STOP");
    EXPECT_THROW(CClassRegistry::registerClass<CKnot>("CPeg"), ERegisteredClass);

    const std::unique_ptr<IClassable> peg(CClassRegistry::create("CPeg"));
    const CUnnamedPeg derived;
    EXPECT_EQ(peg->getClassName(), "CPeg");
    EXPECT_TRUE(CClassRegistry::checkObject(peg.get()));
    EXPECT_FALSE(CClassRegistry::checkObject(&derived));
}
