/*
 * These tests pin the exact bytes and characters that the byte stream, its string mode and the bit
 * stream produce. The usual path is to write values, compare the content through bytesOf() or
 * toString(), turn the stream round with invert() and read the values back in the order they were
 * written. The first constructor flag makes a stream a reader; the second puts it in string mode,
 * where a number ends with a space. Reading past the end is expected to throw.
 */
#include "stream_fixtures.h"

#include "support/log_capture.h"

#include "wyx/misc/command/command.h"
#include "wyx/misc/container/bit_set.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/bit_mem_stream.h"

#include <cmath>
#include <limits>
#include <list>
#include <tuple>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

CMemStream textReader(const std::string &text)
{
    CMemStream stream(true, true);
    stream.fill(reinterpret_cast<const uint8 *>(text.data()), uint32(text.size()));
    return stream;
}

// The stream's serial() takes its value by reference because it also reads into it; taking a copy
// here lets the tests pass literals.
void writeBits(CBitMemStream &stream, uint32 value, uint32 bitCount)
{
    stream.serial(value, bitCount);
}

} // namespace

TEST(MemStream, CopiesShareTheirBytesUntilOneWrites)
{
    CMemStream original;
    original.write(uint8(1));
    CMemStream copy = original;
    // Equal addresses show that copying duplicated no bytes. The first write to the copy must give
    // it a buffer of its own, or the 3 written to the original later would show up in it.
    EXPECT_EQ(copy.buffer(), original.buffer());
    copy.write(uint8(2));
    original.write(uint8(3));
    EXPECT_EQ(bytesOf(copy), (Bytes{1, 2}));
    EXPECT_EQ(bytesOf(original), (Bytes{1, 3}));
}

TEST(MemStream, InvertReadsWhatWasWrittenThenAppends)
{
    CMemStream stream;
    stream.write(uint16(7), uint8(1));
    stream.invert();
    uint8 raw[4];
    // Three bytes are stored, so four cannot be read in either way. Both failures leave the
    // position at 0, as the read of 7 after them needs the first two bytes.
    EXPECT_THAT([&] { stream.read<uint32>(); }, fails<EStreamOverflow>("Stream Overflow Error"));
    EXPECT_THAT([&] { stream.serialBuffer(raw, 4); }, fails<EStreamOverflow>("Read past 3 bytes"));
    EXPECT_EQ(stream.read<uint16>(), 7);
    // One byte is still unread here, yet writing goes on after all three bytes and not at the read
    // position, so nothing stored is overwritten.
    stream.invert();
    stream.write(uint8(2));
    EXPECT_EQ(bytesOf(stream), (Bytes{7, 0, 1, 2}));
}

TEST(MemStream, EmbedsItself)
{
    CMemStream stream;
    stream.write(uint32(1), uint32(2));
    // The length has to be taken before the prefix is written: 8 is the size before the call, not
    // 12 with the prefix in it.
    stream.serial(stream);
    EXPECT_EQ(bytesOf(stream), CBytes().u32(1).u32(2).u32(8).u32(1).u32(2).bytes());

    CBitMemStream bits;
    bits.write(uint8(7));
    bits.serial(bits);
    // The bit stream stores the length with its high byte first, so a length of 1 is 0, 0, 0, 1
    // here and would be 1, 0, 0, 0 in the byte stream.
    EXPECT_EQ(bytesOf(bits), (Bytes{7, 0, 0, 0, 1, 7}));

    // The source and the target are one object: the length 2 is read, then "ab" replaces the
    // content it came from and the "c" is dropped.
    CMemStream reader(CBytes().u32(2).text("abc").bytes());
    reader.serial(reader);
    EXPECT_EQ(bytesOf(reader), CBytes().text("ab").bytes());
}

TEST(MemStream, HoldsNothingWhenNewOrFilledWithNothing)
{
    EXPECT_EQ(CMemStream(true).length(), 0U);
    CMemStream embedded(Bytes{1, 2, 3});
    EXPECT_EQ(storedBytes(embedded), (Bytes{3, 0, 0, 0, 1, 2, 3}));
    // Four zero bytes are a length of 0, which must empty a stream that held three bytes before.
    CMemStream(Bytes{0, 0, 0, 0}).serial(embedded);
    EXPECT_EQ(embedded.length(), 0U);
}

TEST(MemStream, DataGivenToAWritingStreamIsWhatItHasWritten)
{
    const Bytes stored = {2, 0, 0, 0, 5, 6};
    CMemStream writing;
    CMemStream(stored).serial(writing);
    EXPECT_EQ(bytesOf(writing), (Bytes{5, 6}));
    // The embedded bytes count as written although no write() put them there, so inverting makes
    // them readable: 5 + 6 * 256 is 0x0605.
    writing.invert();
    EXPECT_EQ(writing.read<uint16>(), 0x0605);

    CBitMemStream bits;
    CMemStream(stored).serial(bits);
    EXPECT_EQ(bytesOf(bits), (Bytes{5, 6}));

    CMemStream filled;
    // The memory handed out counts as written at once, in its full size, so no further call is
    // needed after filling it.
    std::ranges::copy(stored, filled.bufferToFill(uint32(stored.size())));
    EXPECT_EQ(bytesOf(filled), stored);
}

TEST(MemStream, SeeksInsideItsDataOnly)
{
    CMemStream stream;
    stream.write(uint8(1), uint8(2), uint8(3));
    ASSERT_TRUE(stream.seek(0, IStream::Begin));
    // Writing after a seek back replaces bytes in place and does not shorten the stream: 1, 2, 3
    // becomes 9, 2, 3.
    stream.write(uint8(9));
    ASSERT_TRUE(stream.seek(0, IStream::End));
    stream.invert();
    EXPECT_EQ(bytesOf(stream), (Bytes{9, 2, 3}));

    // Position 3, just behind the last byte, is the highest one allowed. The three seeks after it
    // aim at 4, 4 and -1, and a refused seek must leave the position unchanged.
    EXPECT_TRUE(stream.seek(3, IStream::Begin));
    EXPECT_FALSE(stream.seek(4, IStream::Begin));
    EXPECT_FALSE(stream.seek(1, IStream::End));
    EXPECT_FALSE(stream.seek(-4, IStream::Current));
    EXPECT_EQ(stream.getPosition(), 3);

    // A stream cut shorter after a seek back ends at its new size.
    CMemStream cut;
    cut.write(uint32(1), uint32(2));
    ASSERT_TRUE(cut.seek(0, IStream::Begin));
    cut.resize(4);
    // Position 5 lay within the eight bytes written at first, so this fails if the old end is
    // still remembered.
    EXPECT_FALSE(cut.seek(5, IStream::Begin));
    EXPECT_TRUE(cut.seek(0, IStream::End));
    EXPECT_EQ(cut.getPosition(), 4);
}

TEST(MemStream, StringModeSpellsValuesOut)
{
    // Strings and vectors carry their count in front, so "a b" becomes "3 a b" and {1, 2} becomes
    // "2 1 2". The count is also what lets a text with a space in it be read back.
    const std::tuple values(uint8(7), sint8(-12), 0.5F, std::numeric_limits<uint64>::max(), 'c', true,
                            std::string("a b"), std::vector<uint16>{1, 2});
    uint32 hex = 0xBEEF;
    CMemStream stream(false, true);
    std::apply([&](const auto &...each) { stream.write(each...); }, values);
    stream.serialHex(hex);
    EXPECT_EQ(stream.toString(), "7 -12 0.500000 18446744073709551615 c 1 3 a b 2 1 2 beef ");

    stream.invert();
    std::remove_const_t<decltype(values)> read;
    std::apply([&](auto &...each) { stream.serial(each...); }, read);
    // The variable is cleared inside the call so that 0xBEEF can only come from the stream.
    stream.serialHex(hex = 0);
    EXPECT_EQ(read, values);
    EXPECT_EQ(hex, 0xBEEFU);
}

TEST(MemStream, StringModeReadsBackInfinitiesAndNotANumber)
{
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    CMemStream stream(false, true);
    stream.write(Infinity, -Infinity, std::numeric_limits<float>::quiet_NaN(), double(-Infinity));
    EXPECT_EQ(stream.toString(), "inf -inf nan -inf ");

    stream.invert();
    EXPECT_EQ(stream.read<float>(), Infinity);
    EXPECT_EQ(stream.read<float>(), -Infinity);
    // NaN is unequal to itself, so equality could not show that it was read back.
    EXPECT_TRUE(std::isnan(stream.read<float>()));
    EXPECT_EQ(stream.read<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(textReader("+inf ").read<double>(), std::numeric_limits<double>::infinity());
}

TEST(MemStream, StringModeRefusesOverlongAndUnfinishedItems)
{
    // Text that is no number reads as 0 and does not throw; only the length and the ending space
    // are enforced.
    EXPECT_EQ(textReader("abc ").read<uint8>(), 0);
    // "1234 " has one digit more than the largest uint8, 255, needs. The other texts run out
    // before the space that ends an item, even "12" and "123", which are valid numbers.
    for (const char *text : {"1234 ", "12", "123", ""})
        EXPECT_THROW(textReader(text).read<uint8>(), EStreamOverflow) << text;
    // This is a well-formed number of 129 characters, so it is refused for its length alone.
    const std::string overlong = "0." + std::string(127, '1') + " ";
    EXPECT_THROW(textReader(overlong).read<double>(), EStreamOverflow);
}

TEST(MemStream, StringModeWritesRealsWithTheDigitsThatGiveThemBack)
{
    constexpr double Largest = std::numeric_limits<double>::max();
    CMemStream stream(false, true);
    // Six decimals are kept where they are enough, as in 1.500000. They would turn 1e-7 into
    // 0.000000, so such values get the digits they need; a float needs fewer than a double, as
    // 0.12345679 shows.
    stream.write(1e-7, 0.1234567891234, 123456789.123456789, 1e200, -0.0, Largest, 5e-324, 1.5);
    stream.write(1e-7F, 0.1234567891234F, std::numeric_limits<float>::max(), 1e-45F);
    EXPECT_EQ(stream.toString(), "1e-07 0.1234567891234 123456789.12345679 1e200 -0.000000 1.7976931348623157e308 "
                                 "5e-324 1.500000 1e-07 0.12345679 3.4028235e38 1e-45 ");

    stream.invert();
    for (const double value : {1e-7, 0.1234567891234, 123456789.123456789, 1e200, -0.0, Largest, 5e-324, 1.5})
        EXPECT_EQ(stream.read<double>(), value);
    for (const float value : {1e-7F, 0.1234567891234F, std::numeric_limits<float>::max(), 1e-45F})
        EXPECT_EQ(stream.read<float>(), value);

    // As six decimals have always stored them.
    CMemStream old = textReader("0.123457 0.000000 123456789.123457 -0.000000 ");
    EXPECT_EQ(old.read<double>(), 0.123457);
    EXPECT_EQ(old.read<float>(), 0);
    EXPECT_EQ(old.read<double>(), 123456789.123457);
    // Since -0.0 == 0.0, only the sign bit tells whether the minus was kept.
    EXPECT_TRUE(std::signbit(old.read<double>()));
}

TEST(MemStream, StringModeReadsBackRawBytesAtItsEnd)
{
    // The parameter is taken by value so that decltype(values) is the plain vector type that
    // read() can return.
    const auto readsBack = [](auto values)
    {
        CMemStream stream(false, true);
        stream.write(values);
        stream.invert();
        return stream.read<decltype(values)>() == values;
    };
    // A zero byte and 255 are included because neither is a printable character.
    EXPECT_TRUE(readsBack(std::vector<uint8>{7, 0, 255}));
    EXPECT_TRUE(readsBack(std::vector<bool>{true, false, true}));
}

TEST(BitStream, FillsBytesFromTheTopBit)
{
    CBitMemStream stream;
    writeBits(stream, 5, 3);
    // Only the low six bits, 000001, are taken. Behind 101 they give 10100000 1, and the rest of
    // the second byte stays zero: 0xA0, 0x80.
    writeBits(stream, 0xFFFFFFC1, 6);
    EXPECT_EQ(bytesOf(stream), (Bytes{0xA0, 0x80}));
    EXPECT_EQ(stream.getBitPosition(), 9);
    EXPECT_THAT([&] { writeBits(stream, 0, 33); }, fails<EMemStream>("trying to serial 33 bits"));

    stream.invert();
    uint32 value = 0;
    // Nine bits were written, but reading goes by whole bytes, so the seven padding bits can be
    // read as well and only the seventeenth bit is past the end.
    stream.serial(value, 16);
    EXPECT_EQ(value, 0xA080U);
    EXPECT_THAT([&] { stream.read<bool>(); }, fails<EStreamOverflow>("CBitMemStream overflow: Read past 2 bytes"));
}

TEST(BitStream, WholeValuesGoLowHalfFirstAndCountedOnesHighHalfFirst)
{
    uint64 value = 0x0102030405060708;
    CBitMemStream stream;
    stream.serial(value);
    // The low 40 bits are 0x0405060708. Their upper 8 bits go first and then the lower 32, whereas
    // the uncounted call stores 0x05060708 before 0x01020304.
    stream.serial(value, 40);
    EXPECT_EQ(bytesOf(stream), (Bytes{5, 6, 7, 8, 1, 2, 3, 4, 4, 5, 6, 7, 8}));
}

TEST(BitStream, RecordsReadBackFromAnyBitPosition)
{
    registerTestClasses();
    const std::vector<bool> flags = {true, false, true};
    CBitMemStream stream;
    // A 32-bit count and three flags make 35 bits, so all that follows starts three bits into a
    // byte.
    stream.write(flags);
    EXPECT_EQ(stream.getBitPosition(), 35);
    stream.write(CNet::sample(), ucstring(u"\u20ac"), CMemStream(Bytes{1, 2}));

    stream.invert();
    EXPECT_EQ(stream.read<std::vector<bool>>(), flags);
    EXPECT_EQ(storedBytes(stream.read<CNet>()), CNet::sampleBytes());
    EXPECT_TRUE(stream.read<ucstring>() == u"\u20ac");
    CMemStream embedded(true);
    stream.serial(embedded);
    EXPECT_EQ(bytesOf(embedded), (Bytes{1, 2}));
}

TEST(BitStream, ReadsBackContainersOfSingleBits)
{
    struct CFlag
    {
        void serial(IStream &stream) { stream.serial(On); }
        bool On = false;
    };
    std::vector<CFlag> flags(100);
    // Only the last flag is set, so a read that stops early or slips by a bit is noticed.
    flags[99].On = true;
    CBitMemStream stream;
    // With two 32-bit counts the stream has 264 bits, which is 33 bytes. A count check that
    // assumed a byte for each element would wrongly refuse 100 of them.
    stream.write(flags, std::list<bool>(100, true));
    stream.invert();
    const auto read = stream.read<std::vector<CFlag>>();
    ASSERT_EQ(read.size(), 100U);
    EXPECT_TRUE(read[99].On);
    EXPECT_EQ(stream.read<std::list<bool>>(), std::list<bool>(100, true));
}

TEST(BitStream, TurnsToWritingAfterWhatWasRead)
{
    // Writing goes on at the read position only if that lies inside the last byte, and otherwise
    // starts a new byte. After 12 of 16 bits the low half of 0xFF is replaced by 5, giving 0xF5;
    // after 4 bits the position is in the first byte, so 0x50 is appended.
    const struct
    {
        Bytes Data;
        uint32 BitsRead;
        Bytes Written;
    } cases[] = {{{0x0F}, 8, {0x0F, 0x50}},
                 {{0xAB, 0xFF}, 12, {0xAB, 0xF5}},
                 {{0xAB, 0xFF}, 4, {0xAB, 0xFF, 0x50}},
                 {{0xAB, 0xFF}, 8, {0xAB, 0xFF, 0x50}},
                 {{0x0F}, 0, {0x0F, 0x50}}};
    for (const auto &[data, bitsRead, written] : cases)
    {
        CBitMemStream stream(true);
        std::ranges::copy(data, stream.bufferToFill(uint32(data.size())));
        uint32 value = 0;
        stream.serial(value, bitsRead);
        stream.invert();
        writeBits(stream, 5, 4);
        EXPECT_EQ(bytesOf(stream), written) << bitsRead;
    }
}

TEST(BitStream, AppendsAfterWholeBytesThatWereReadBack)
{
    CBitMemStream stream;
    stream.write(uint8(0xAA));
    stream.invert();
    EXPECT_EQ(bytesOf(stream), (Bytes{0xAA}));
    EXPECT_EQ(stream.read<uint8>(), 0xAA);
    stream.invert();
    stream.write(uint8(0xBB));
    stream.invert();
    EXPECT_EQ(bytesOf(stream), (Bytes{0xAA, 0xBB}));
}

TEST(BitStream, GoesOnInAClearedByteWhenSoughtToItsEnd)
{
    CBitMemStream stream;
    writeBits(stream, 5, 3);
    // Seeking to the end goes to bit 8, not bit 3. The five bits skipped stay zero, and 00001 then
    // fills the top of the next byte, giving 0x08.
    ASSERT_TRUE(stream.seek(0, IStream::End));
    EXPECT_EQ(stream.getBitPosition(), 8);
    writeBits(stream, 1, 5);
    EXPECT_EQ(bytesOf(stream), (Bytes{0xA0, 0x08}));
}

TEST(BitStream, RefusesLengthsPastItsEnd)
{
    CBitMemStream stream;
    // Read as an unsigned length, -1 is 0xFFFFFFFF. Each read below uses a copy, so that every one
    // starts at this length.
    stream.write(sint32(-1));
    stream.invert();
    EXPECT_THROW(CBitMemStream(stream).read<std::string>(), EInvalidDataStream);
    EXPECT_THROW(CBitMemStream(stream).read<std::vector<bool>>(), EInvalidDataStream);
    EXPECT_THROW(CBitMemStream(stream).read<CMemStream>(), EInvalidDataStream);
}

TEST(BitStream, PokesReservedBitsAndAppendsExactly)
{
    CBitSet bits(36);
    bits.set(0);
    bits.set(35);
    CBitMemStream stream;
    // Four leading bits put everything after them off the byte boundary. The reserved ranges are
    // then bits 4 to 19 and 20 to 55, seven bytes in all.
    writeBits(stream, 0, 4);
    EXPECT_EQ(stream.reserve(2), 0);
    stream.reserveBits(36);
    stream.poke(0xABCD, 4, 16);
    // The set goes out in words of up to 32 bits, highest bit first. Bit 0 is the lowest of the
    // first word and lands on 20 + 31 = 51; bit 35 is the highest of the four remaining and lands
    // on 52. Together they make the final 0x18.
    stream.pokeBits(bits, 20);
    EXPECT_EQ(bytesOf(stream), (Bytes{0x0A, 0xBC, 0xD0, 0, 0, 0, 0x18}));
    EXPECT_EQ(stream.describeSerialItem({20, 36, CSerialItem::BitField}), bits.toString());
    EXPECT_EQ(stream.describeSerialItem({4, 8, CSerialItem::Unsigned32}), "171");
    EXPECT_EQ(stream.describeSerialItem({4, 1, CSerialItem::Bit}), "TRUE");
    EXPECT_EQ(stream.describeSerialItem({5, 1, CSerialItem::Bit}), "FALSE");
    // Bit 127 is beyond the 56 bits stored; describing such an item gives a text instead of
    // throwing.
    EXPECT_EQ(stream.describeSerialItem({127, 2, CSerialItem::Unsigned32}), "<Stream Overflow>");

    CBitMemStream twice;
    writeBits(twice, 0xABC, 12);
    // The 12 bits are joined without padding, so the second copy starts in the middle of a byte.
    twice.append(twice);
    EXPECT_EQ(bytesOf(twice), (Bytes{0xAB, 0xCA, 0xBC}));
}

TEST(BitStream, ShowsItsBitsAndItsTraffic)
{
    const CLogCapture log;
    CBitMemStream stream;
    uint32 value = 0x141;
    // The switch is global state, so it is turned off again right after the one call that should
    // be logged.
    ICommand::execute("verboseAllTraffic on", *InfoLog);
    stream._serialAndLog("height", value, 9);
    ICommand::execute("verboseAllTraffic off", *InfoLog);
    EXPECT_FALSE(ICommand::execute("verboseAllTraffic on on", *InfoLog));
    stream._serialAndLog("unseen", value, 0);
    stream.displayStream("test", *InfoLog);

    EXPECT_TRUE(log.contains("/O: height: 9 bits at bitpos 0 (321)"));
    EXPECT_FALSE(log.contains("unseen"));
    EXPECT_TRUE(log.contains("OBMS test: BitPos=9 Pos=1 FreeBits=7 Size=16 "));
    // 0x141 is 101000001 in nine bits, and <P> marks the position behind the ninth.
    EXPECT_TRUE(log.contains("10100000 1<P>0000000 "));
}
