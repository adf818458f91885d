/*
 * Checks vertex and index buffers through their stored bytes, their accessors and their moves
 * between RAM and a driver. An accessor locks its buffer until it is unlocked or destroyed, and
 * writes go to wherever the data lies at that time. Using a buffer with a driver makes it resident
 * there, and resizing it or releasing the driver brings the data back, also under an open lock.
 * Stored records are built byte by byte, so that old versions, damaged sizes and short streams can
 * be read as well. Expected assertions catch the check that a misuse must trip, so the test can go
 * on and look at the data.
 */
#include "support/3d/recording_driver.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/driver/ram_buffer_copy.h"
#include "wyx/3d/driver/vertex_stream_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

using Indexes = std::vector<uint32>;

// A type byte is written for each of the 16 values, whether or not its flag is set, so a record
// has the same layout for any set of flags.
CBytes formatOf(uint16 flags, uint8 positionType = 7)
{
    return CBytes().u16(flags).u8(positionType, 7, 4, 4, 4, 4, 4, 4, 4, 4, 12, 12, 10, 12, 1, 1);
}

/// Its colours are BGRA unless `colorFormat` says otherwise.
Bytes oneColoredVertex(uint8 colorFormat = 1)
{
    CBytes bytes = CBytes().u8(2, 3).append(formatOf(0x401)).u32(1).u8(colorFormat).u32(2).str("vb");
    // The colour (1, 2, 3, 4) is stored blue first as 3, 2, 1, 4. The last eight bytes are the
    // texture coordinate routing, where stage 1 goes to 5 and the others to themselves.
    return bytes.u8(2).f32(1, 2, 3).u8(3, 2, 1, 4).u8(0, 5, 2, 3, 4, 5, 6, 7);
}

TEST(VertexBuffer, StoresItsFormatSettingsAndPackedVertices)
{
    CVertexBuffer buffer("vb");
    buffer.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::PrimaryColorFlag);
    buffer.setPreferredMemory(CVertexBuffer::StaticPreferred, false);
    buffer.setUVRouting(1, 5);
    buffer.setNumVertices(1);
    // The accessor is a temporary, so its lock ends with the statement and the calls that follow
    // find the buffer unlocked.
    CVertexBufferReadWrite(buffer).setVertexCoord(0, 1, 2, 3);
    CVertexBufferReadWrite(buffer).setColor(0, {1, 2, 3, 4});
    // Set after the colour was written, so the vertex must end up blue first whatever order it was
    // written in.
    buffer.setVertexColorFormat(CVertexBuffer::BGRA);
    EXPECT_EQ(storedBytes(buffer), oneColoredVertex());

    CVertexBuffer read;
    loadFromBytes(read, oneColoredVertex());
    EXPECT_EQ(storedBytes(read), oneColoredVertex());
    // The routing has to survive both the reading and a copy.
    EXPECT_EQ(CVertexBuffer(read).getUVRouting()[1], 5);
    expectEveryCutThrows<CVertexBuffer>(oneColoredVertex());
}

TEST(VertexBuffer, TakesEachValueThatItsFormatNames)
{
    const struct
    {
        uint32 Flags;
        uint16 Format;
        uint32 VertexSize;
    } cases[] = {{CVertexBuffer::PositionFlag | CVertexBuffer::FogFlag, 0x4001, 16},
                 {CVertexBuffer::PositionFlag | CVertexBuffer::PaletteSkinFlag, 0x3001, 32},
                 // The palette goes with the weights only.
                 {CVertexBuffer::PositionFlag | 0x2000, 0x0001, 12},
                 // Everything but the empty value: 3 + 3 + 8 × 2 + 4 floats, two colours, the palette and the fog.
                 {0xFFFF, 0x7FFF, 120}};
    // The palette flag brings the weights along: 12 bytes of position, 16 of four weights and 4 of
    // matrix numbers make 32. Bits that the format cannot hold are dropped from what
    // getVertexFormat returns.
    for (const auto &[flags, format, vertexSize] : cases)
    {
        CVertexBuffer buffer;
        EXPECT_TRUE(buffer.setVertexFormat(flags));
        EXPECT_EQ(buffer.getVertexFormat(), format) << flags;
        EXPECT_EQ(buffer.getVertexSize(), vertexSize) << flags;
    }
    CVertexBuffer fogged;
    fogged.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::FogFlag);
    // Fog follows the 12 bytes of the position directly, since values that the format lacks take
    // no room.
    EXPECT_EQ(fogged.getValueOffEx(CVertexBuffer::Fog), 12u);
}

TEST(VertexBuffer, ReadsOldFormatsWithTheirWeights)
{
    const struct
    {
        Bytes Stored;
        uint32 VertexSize;
        uint8 FirstMatrix;
    } cases[] = {{CBytes().u8(0).u32(0x5, 1).f32(1, 2, 3, 0.25, 0.75), 32, 0},
                 {CBytes().u8(1).u32(0x5, 1).f32(1, 2, 3, 0.25, 0.75).u8(9, 8, 7, 6), 32, 9},
                 {CBytes().u8(2, 0).u32(0x5, 1).u8(0).f32(1, 2, 3, 0.25, 0.75).u8(9, 8, 7, 6), 24, 9}};
    // Versions 0 and 1 come out with room for four weights, 12 + 16 + 4 = 32 bytes, and version 2
    // with the two it names, 12 + 8 + 4 = 24. Version 0 stores no matrix numbers, so they read as
    // 0.
    for (const auto &[stored, vertexSize, firstMatrix] : cases)
    {
        CVertexBuffer old;
        loadFromBytes(old, stored);
        EXPECT_EQ(old.getVertexSize(), vertexSize);
        expectEveryCutThrows<CVertexBuffer>(stored);

        // The second buffer has been written in the current version and read again, which shows
        // that the count of two weights is not lost in the wider vertex.
        for (const CVertexBuffer &buffer : {old, readStored<CVertexBuffer>(storedBytes(old))})
        {
            const CVertexBufferRead vertices(buffer);
            EXPECT_EQ(buffer.getNumWeight(), 2u);
            EXPECT_EQ(*vertices.getWeightPointer(0, 1), 0.75f);
            EXPECT_EQ(vertices.getPaletteSkinPointer()->MatrixId[0], firstMatrix);
        }
    }
}

// Each setter names the check that refused it, and the vertex keeps its bytes.
TEST(VertexBuffer, WritesNoValueThatItsFormatLacks)
{
    const struct
    {
        std::function<void(CVertexBufferReadWrite &)> Write;
        // The text of the condition that is expected to fail.
        const char *Check;
    } cases[] = {
        {[](CVertexBufferReadWrite &v) {
             v.setNormalCoord(0, {1, 2, 3});
         },
         "CVertexBuffer::NormalFlag"},
        {[](CVertexBufferReadWrite &v) { v.setTexCoord(0, CVertexBuffer::MaxStage, 1, 2); },
         "stage<CVertexBuffer::MaxStage"},
        {[](CVertexBufferReadWrite &v) { v.setTexCoord(0, 1, 1, 2); }, "(CVertexBuffer::TexCoord0Flag<<stage)"},
        {[](CVertexBufferReadWrite &v) { v.setWeight(0, 0, 1); }, "(CVertexBuffer::WeightFlag)"},
        {[](CVertexBufferReadWrite &v) {
             v.setValueFloat3Ex(CVertexBuffer::Normal, 0, {1, 2, 3});
         },
         "_Parent->_Flags & (1<<(uint)valueId)"},
        {[](CVertexBufferReadWrite &v) {
             v.setValueFloat3Ex(CVertexBuffer::TValue(CVertexBuffer::NumValue), 0, {1, 2, 3});
         },
         "valueId<CVertexBuffer::NumValue"},
    };
    for (const auto &[write, check] : cases)
    {
        CVertexBuffer buffer;
        buffer.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
        buffer.setNumVertices(1);
        CVertexBufferReadWrite vertices(buffer);
        // Position and one texture coordinate are 3 + 2 floats, so filling five covers the whole
        // vertex and any stray write shows as a value other than 7.
        float *const first = &vertices.getVertexCoordPointer(0)->x;
        std::fill_n(first, 5, 7.f);
        {
            // Covers the write alone, so an assertion from the setup or from the comparison below
            // is not taken for the expected one.
            const CExpectedAssertion expected(check);
            write(vertices);
            EXPECT_EQ(expected.count(), 1) << check;
        }
        const std::span<const float> stored(first, 5);
        EXPECT_TRUE(std::ranges::all_of(stored, [](float value) { return value == 7; })) << check;
    }

    CVertexBuffer buffer;
    buffer.setVertexFormat(0xFFFF);
    buffer.setNumVertices(1);
    const CVertexBufferRead vertices(buffer);
    // These numbers have no bit in the flags. In C++ a shift of a 32 bit value by 32 or more is
    // undefined, and many processors would turn 32 into 0 and take it for the first value, so the
    // range must be checked before the shift.
    for (const uint32 beyond : {16u, 31u, 32u, 255u})
    {
        EXPECT_FALSE(buffer.hasValueEx(CVertexBuffer::TValue(beyond))) << beyond;
        EXPECT_EQ(vertices.getValuePointer<float>(CVertexBuffer::TValue(beyond)), nullptr) << beyond;
        {
            const CExpectedAssertion absent("_Flags & (1<<valueId)");
            // Returns offset 0 after the report, which is also the offset of a real value, so a
            // caller cannot tell the two apart by the result.
            EXPECT_EQ(buffer.getValueOffEx(CVertexBuffer::TValue(beyond)), 0u) << beyond;
        }
        CVertexBuffer grown;
        const CExpectedAssertion refused("valueId<CVertexBuffer::NumValue");
        grown.addValueEx(CVertexBuffer::TValue(beyond), CVertexBuffer::Float4);
        EXPECT_EQ(refused.count(), 1) << beyond;
        // The refused value leaves the format empty.
        EXPECT_EQ(grown.getVertexFormat(), 0) << beyond;
    }
}

// An accessor that has let go of its buffer reports every use; one over a buffer without vertices has nothing to reach.
TEST(Buffers, WriteNothingThroughAnAccessorWithoutVertices)
{
    CVertexBuffer vertices;
    vertices.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
    CIndexBuffer indexes;
    for (const bool bound : {false, true})
    {
        CVertexBufferReadWrite vertexAccess;
        CIndexBufferReadWrite indexAccess;
        // Neither buffer has any vertices or indices, so the bound accessors have a parent but no
        // data behind it.
        vertices.lock(vertexAccess);
        indexes.lock(indexAccess);
        if (!bound)
        {
            vertexAccess.unlock();
            indexAccess.unlock();
        }
        // Only the unlocked accessors are expected to report. For the bound ones nothing is
        // caught, so an assertion there is not hidden.
        const std::optional<CExpectedAssertion> reported =
            bound ? std::nullopt : std::optional<CExpectedAssertion>("_Parent");
        vertexAccess.setVertexCoord(0, 1, 2, 3);
        vertexAccess.setTexCoord(0, 0, 1, 2);
        indexAccess.setTri(0, 1, 2, 3);
        EXPECT_EQ(vertexAccess.getVertexCoordPointer(), nullptr);
        EXPECT_EQ(vertexAccess.getTexCoordPointer(), nullptr);
        EXPECT_EQ(indexAccess.getPtr(), nullptr);
        EXPECT_EQ(indexAccess.getIndex(0), 0u);
        // The seven calls above report once each. Without an expected assertion the comparison is
        // 7 with 7 and holds by itself.
        EXPECT_EQ(reported ? reported->count() : 7, 7);
    }
}

TEST(VertexBuffer, RefusesDamagedRecords)
{
    // A record with positions only, whose type and count can be set wrongly, followed by 64 zero
    // bytes in place of vertices.
    const auto header = [](uint8 positionType, uint32 count) -> Bytes
    { return CBytes().u8(2, 1).append(formatOf(1, positionType)).u32(count).fill(64); };
    // At 12 bytes a vertex, 0x40000000 vertices take 3 x 2^32 bytes, which wraps to 0 in 32 bits
    // and would seem to fit. 0x08000000 vertices take 1.5 GB, which does not wrap but is far more
    // than the stream holds.
    for (const Bytes &stored :
         {header(13, 1), header(1, 1), header(7, 0x40000000), header(7, 0x08000000), oneColoredVertex(2)})
        EXPECT_THROW(readStored<CVertexBuffer>(stored), EStream);

    CVertexBuffer buffer = readStored<CVertexBuffer>(oneColoredVertex());
    // The stream has bytes enough for two vertices of 16 bytes, but the buffer has only one, so it
    // is the range that must be refused.
    const Bytes subset = CBytes().u8(2).fill(64);
    CMemStream stream{std::span(subset)};
    EXPECT_THROW(buffer.serialSubset(stream, 0, 2), EInvalidDataStream);
}

// Room that a record sets aside without bytes behind it is granted once for the whole stream, not once a record.
TEST(Buffers, ShareOneAllowanceForWhatTheStreamDoesNotHold)
{
    // A progressive mesh's header, announcing a million float positions that are not stored after it: 12 MB.
    const Bytes vertexHeader = CBytes().u8(3).append(formatOf(1)).u32(1 << 20).u8(0).u32(0).str("").bytes();
    // An index buffer of three indices with room for three million: 12 MB of spare capacity.
    const Bytes indexBuffer = CBytes().u8(2).u32(3, 3 << 20, 3, 7, 8, 9, 0).bytes();

    {
        CMemStream stream{std::span(vertexHeader)};
        CVertexBuffer first;
        // One header of 12 MB fits the allowance, although the vertices are not in the stream.
        first.serialHeader(stream);
        EXPECT_EQ(first.getNumVertices(), 1u << 20);
        const Bytes twice = CBytes().append(vertexHeader).append(vertexHeader).bytes();
        CMemStream both{std::span(twice)};
        CVertexBuffer second;
        second.serialHeader(both);
        // The second header is the same as the first and fails only because that one has used up
        // the allowance of this stream.
        EXPECT_THROW(second.serialHeader(both), EStreamOverflow);
    }
    {
        CIndexBuffer buffer = readStored<CIndexBuffer>(indexBuffer);
        // On its own the spare capacity is granted: 3 << 20 indices of 4 bytes are 12 MB.
        EXPECT_EQ(buffer.getCapacity(), 3u << 20);
        const Bytes mixed = CBytes().append(vertexHeader).append(indexBuffer).bytes();
        CMemStream stream{std::span(mixed)};
        CVertexBuffer vertices;
        vertices.serialHeader(stream);
        // Vertex and index buffers draw on the same allowance, so the index buffer that was
        // accepted above is refused here.
        EXPECT_THROW(stream.serial(buffer), EStreamOverflow);
    }
}

TEST(IndexBuffer, StoresWideIndicesAndReadsEveryVersion)
{
    CIndexBuffer buffer;
    buffer.setFormat(CIndexBuffer::Indices16);
    buffer.reserve(6);
    buffer.setNumIndexes(3);
    CIndexBufferReadWrite(buffer).setTri(0, 7, 8, 9);
    // After the version come the number of indices, the capacity and the indices with their own
    // count in front. They are stored with 32 bits each even though the buffer's format has 16.
    const Bytes current = CBytes().u8(2).u32(3, 6, 3, 7, 8, 9, 0);
    EXPECT_EQ(storedBytes(buffer), current);

    const Bytes version1 = CBytes().u8(1).u32(3, 6, 3, 7, 8, 9, 0).fill(5, 1);
    // Besides the triangle 7, 8, 9 the oldest version holds other numbers, such as 4 and 5, which
    // must not turn up among the indices.
    const Bytes version0 = CBytes().u8(0).u32(1, 1, 2, 4, 5).u32(1, 2, 3, 7, 8, 9).u32(0, 0, 0);
    for (const Bytes &stored : {current, version1, version0})
    {
        // The same buffer is loaded again each time, so nothing of the earlier contents may be
        // left behind.
        loadFromBytes(buffer, stored);
        EXPECT_EQ(buffer.getFormat(), CIndexBuffer::Indices16);
        EXPECT_EQ(storedBytes(buffer), current);
        expectEveryCutThrows<CIndexBuffer>(stored);
    }

    // In turn: two indices announced but one stored, a capacity of 0 for one index, a capacity of
    // -1, and index 65536, which is one too large for the 16 bit format that the buffer still has.
    for (const Bytes damaged : {CBytes().u8(2).u32(2, 2, 1, 7, 0), CBytes().u8(2).u32(1, 0, 1, 7, 0),
                                CBytes().u8(2).u32(1, -1, 1, 7, 0), CBytes().u8(2).u32(1, 1, 1, 65536, 0)})
        EXPECT_THROW(loadFromBytes(buffer, damaged), EInvalidDataStream);
}

TEST(ResidentBuffer, KeepsItsDataWhenCopiedSavedResizedOrLeftByTheDriver)
{
    // Held by pointer, so that the driver can be destroyed while the buffers live on.
    auto driver = std::make_unique<CRecordingDriver>();
    CIndexBuffer buffer;
    CIndexBuffer copy;
    buffer.setIndexes(Indexes{1, 2, 3});
    driver->setIndexBuffer(buffer);
    driver->setIndexBuffer(copy);
    // The buffer is resident by now, so this write goes to the driver's data, and the copy and the
    // store below must read it from there.
    CIndexBufferReadWrite(buffer).setIndex(0, 4);

    // The target was resident too. The assignment has to drop its own driver data and take over
    // the indices without sharing those of the source.
    copy = buffer;
    EXPECT_FALSE(copy.DrvInfos);
    EXPECT_EQ(copy.getIndexes(), (Indexes{4, 2, 3}));
    EXPECT_EQ(storedBytes(buffer), storedBytes(copy));
    // Copying and storing read the data but do not take it away from the driver.
    EXPECT_TRUE(buffer.isResident());

    buffer.setNumIndexes(4);
    // A new size no longer fits what the driver holds, so the data has gone back to the buffer.
    EXPECT_FALSE(buffer.isResident());
    driver->setIndexBuffer(buffer);
    buffer.setPreferredMemory(CIndexBuffer::RAMPreferred, true);
    buffer.setPreferredMemory(CIndexBuffer::RAMPreferred, false);
    driver->setIndexBuffer(buffer);
    driver.reset();
    // The driver is gone, so the indices must have been handed back when it was destroyed. The
    // fourth one came with the resize and was not written, so it is 0.
    EXPECT_EQ(buffer.getIndexes(), (Indexes{4, 2, 3, 0}));
}

TEST(ResidentBuffer, IsWriteOnlyOutsideRam)
{
    CRecordingDriver driver;
    driver.Caps.BufferLocation = CVertexBuffer::VRAMResident;
    CVertexBuffer buffer = readStored<CVertexBuffer>(oneColoredVertex());
    driver.activeVertexBuffer(buffer);
    // The vertex is stored blue first, so changing the order would mean reading its colours back
    // from video memory.
    EXPECT_FALSE(buffer.setVertexColorFormat(CVertexBuffer::RGBA));

    const CExpectedAssertion expected("_Location==RAMResident");
    // The read is reported but still returns the position. The accessor ends with the statement,
    // and the report must not leave its lock open.
    EXPECT_EQ(*CVertexBufferRead(buffer).getVertexCoordPointer(), CVector(1, 2, 3));
    EXPECT_FALSE(buffer.isLocked());
}

// Whatever moves the indices while they are locked, the lock follows them: index 0, written afterwards, is kept, and
// the last unlock balances the first lock.
TEST(ResidentBuffer, KeepsALockOpenAcrossAMoveOfItsData)
{
    using TDriver = std::unique_ptr<CRecordingDriver>;
    const struct
    {
        const char *Name;
        std::function<void(CIndexBuffer &, TDriver &)> Move;
        // The first indices after the move and the write. Shrinking to 2 drops the third index,
        // and the assigned buffer brings 5 and 6, of which 5 is overwritten with 9.
        Indexes Expected;
        // The condition that reports the move, or null where moving under a lock is allowed.
        const char *Check;
    } cases[] = {
        {"grown", [](CIndexBuffer &b, TDriver &) { b.setNumIndexes(1000); }, Indexes{9, 2, 3, 0}, "!isLocked()"},
        {"reserved", [](CIndexBuffer &b, TDriver &) { b.reserve(2); }, Indexes{9, 2}, "!isLocked()"},
        {"assigned",
         [](CIndexBuffer &b, TDriver &) { b = readStored<CIndexBuffer>(CBytes().u8(2).u32(2, 2, 2, 5, 6, 0)); },
         Indexes{9, 6}, "!isLocked()"},
        {"made resident",
         [](CIndexBuffer &b, TDriver &d)
         { CRamBufferCopy<IIBDrvInfos, CIndexBuffer>::makeResident(*d, b, b.getIndexNumBytes()); },
         Indexes{9, 2, 3}, nullptr},
        {"taken back", [](CIndexBuffer &b, TDriver &) { b.setPreferredMemory(CIndexBuffer::AGPPreferred, false); },
         Indexes{9, 2, 3}, nullptr},
        {"left by its driver", [](CIndexBuffer &, TDriver &d) { d.reset(); }, Indexes{9, 2, 3}, nullptr},
    };
    for (const auto &[name, move, expected, check] : cases)
    {
        auto driver = std::make_unique<CRecordingDriver>();
        CIndexBuffer buffer;
        buffer.setIndexes(Indexes{1, 2, 3});
        // This case makes the buffer resident in its own move, so it has to start in RAM.
        if (std::string_view(name) != "made resident")
            driver->setIndexBuffer(buffer);
        {
            CIndexBufferReadWrite indexes(buffer);
            {
                // Ends before the write below, so only the move itself may trip the check.
                const std::optional<CExpectedAssertion> reported =
                    check ? std::optional<CExpectedAssertion>(check) : std::nullopt;
                move(buffer, driver);
            }
            // The accessor was opened before the move, so an address remembered from that time
            // would now point at data that has been given up.
            indexes.setIndex(0, 9);
        }
        EXPECT_FALSE(buffer.isLocked()) << name;
        Indexes stored = buffer.getIndexes();
        // Cuts a long result, such as the 1000 indices of the first case, to the part that is
        // compared. A result that is too short keeps its length and fails.
        stored.resize(std::min(stored.size(), expected.size()));
        EXPECT_EQ(stored, expected) << name;
    }
}

// The addresses that a lock handed out stay valid until it ends, also when the driver that held the data goes first,
// and what is written through them then is kept, volatile or not.
TEST(ResidentBuffer, KeepsTheAddressesOfALockThatOutlivesItsDriver)
{
    for (const auto memory : {CVertexBuffer::RAMVolatile, CVertexBuffer::RAMPreferred})
    {
        CVertexBuffer vertices;
        vertices.setVertexFormat(CVertexBuffer::PositionFlag);
        vertices.setPreferredMemory(memory, false);
        vertices.setNumVertices(2);
        CIndexBuffer indexes;
        indexes.setPreferredMemory(memory, false);
        indexes.setIndexes(Indexes{1, 2, 3});
        {
            // Declared before the accessors, so it is destroyed after them, but release() already
            // takes its data away while both locks are open.
            CRecordingDriver driver;
            driver.activeVertexBuffer(vertices);
            driver.setIndexBuffer(indexes);
            CVertexBufferReadWrite vertexAccess(vertices);
            CIndexBufferReadWrite indexAccess(indexes);
            // Plain addresses, which cannot be redirected when the data moves. The memory behind
            // them has to stay in use until the lock ends.
            CVector *position = vertexAccess.getVertexCoordPointer(1);
            auto *index = static_cast<uint32 *>(indexAccess.getPtr(2));
            driver.release();
            *position = CVector(4, 5, 6);
            *index = 9;
            // Writes through the accessor after the plain addresses were used. Both ways must
            // reach the same data, or one of the two vertices is lost.
            vertexAccess.setVertexCoord(0, CVector(1, 2, 3));
        }
        EXPECT_FALSE(vertices.isLocked());
        EXPECT_FALSE(indexes.isLocked());
        const CVertexBufferRead read(vertices);
        EXPECT_EQ(*read.getVertexCoordPointer(0), CVector(1, 2, 3)) << memory;
        EXPECT_EQ(*read.getVertexCoordPointer(1), CVector(4, 5, 6)) << memory;
        EXPECT_EQ(indexes.getIndexes(), (Indexes{1, 2, 9})) << memory;
    }
}

// A driver copy that counts its open locks, which the RAM copy does not.
class CCountingCopy final : public IIBDrvInfos
{
public:
    // Sets aside 4 bytes for each index of the capacity. The base takes the driver and the buffer
    // and ties this copy to the buffer, as no other call does so.
    CCountingCopy(IDriver &driver, CIndexBuffer &buffer) : IIBDrvInfos(driver, buffer), Bytes(buffer.getCapacity() * 4)
    {
    }

    // Gives the start of the whole data whatever range is asked for, and counts the lock so that a
    // missing or doubled unlock shows in OpenLocks.
    uint8 *lock(uint32, uint32, bool) override
    {
        ++OpenLocks;
        return Bytes.data();
    }
    void unlock(uint32, uint32) override { --OpenLocks; }

    std::vector<uint8> Bytes;
    int OpenLocks = 0;
};

TEST(ResidentBuffer, IsStoredWithEveryDriverLockUndone)
{
    CRecordingDriver driver;
    CIndexBuffer buffer;
    buffer.setIndexes(Indexes{1, 2, 3});
    // Stored while the data is still in plain RAM, as the reference for the later stores.
    const Bytes stored = storedBytes(buffer);
    auto *copy = new CCountingCopy(driver, buffer);
    // Moving the indices into the copy takes a lock of its own, which must be closed again when
    // this returns.
    buffer.setLocation(CIndexBuffer::RAMResident);
    ASSERT_EQ(copy->OpenLocks, 0);

    EXPECT_EQ(storedBytes(buffer), stored);
    EXPECT_EQ(copy->OpenLocks, 0);

    // A lock of the caller's own stays open through the store.
    const CIndexBufferRead reading(buffer);
    EXPECT_EQ(storedBytes(buffer), stored);
    // Exactly one: the store may neither close the caller's lock nor leave one of its own behind.
    EXPECT_EQ(copy->OpenLocks, 1);
}

TEST(VertexStream, WritesColoursRedFirstIntoBuffersOfThatOrder)
{
    CRecordingDriver driver;
    CVertexStreamManager stream;
    stream.init(&driver, CVertexBuffer::PositionFlag | CVertexBuffer::PrimaryColorFlag, 4, 1, "Stream");
    // Room for 4 vertices in a single buffer. The lock gives the address to write vertices to, so
    // null here would mean that there is nothing to fill.
    ASSERT_NE(stream.lock(), nullptr);
    // Whoever writes colours through the address has to ask for their order, and here it is red
    // first.
    EXPECT_FALSE(stream.isBRGA());
    // Closes the lock with no vertices written.
    stream.unlock(0);
}

} // namespace
