/*
 * Tests the binary record of a particle system from both sides: systems set up in code are written
 * and compared with bytes or read back, and records laid out by hand, in the current version 20
 * and in older ones, are read and checked through getters. Most hand-made records start with
 * head(), go on with the fields of their version and pass through readInto(), which also checks
 * that no byte is left. Since nothing in a record names its fields, order and width are the whole
 * format, and one missing byte shifts everything after it. Other tests feed values that the
 * setters or the reader must refuse, and check what the system still holds afterwards.
 */
#include "ps_test_objects.h"
#include "support/bytes.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/kinds/ps_dot.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using namespace KV3D;
using KVTEST::Bytes;
using KVTEST::CBytes;

namespace
{

// The bytes of a default matrix. Versions below 19 hold them right after the version byte, so a
// record of such a version without them would have its pass counter read from the wrong place.
const Bytes FormerMatrix = KVTEST::storedBytes(CMatrix());

/// The fields every version has: the version, the former matrix below 19, the pass counter and no process.
CBytes head(uint8 version)
{
    CBytes bytes;
    bytes.u8(version);
    if (version < 19)
        bytes.append(FormerMatrix);
    // The pass counter is 7 and not 0, so that a test can tell a counter that was read from one
    // that was never touched. The zero after it is the number of processes.
    return bytes.u64(7).u32(0);
}

// Reads a record that starts at the version byte, with no pointer index before it. When serial()
// throws, the position check is never reached, so callers can wrap the whole call in EXPECT_THROW.
// A record that is too long fails here even if every value read from it was right.
void readInto(CParticleSystem &system, const Bytes &bytes)
{
    KVMISC::CMemStream stream{std::span(bytes)};
    system.serial(stream);
    EXPECT_EQ(size_t(stream.getPosition()), bytes.size()) << "bytes are left over";
}

/// The system's fields after its processes, as a default system writes them.
/// What a default system writes after its processes: every setting, those of the modes that are off too.
CBytes &defaultSystemTail(CBytes &bytes, const Bytes &distanceColor = CBytes().u64(0).bytes(),
                          float minAutoLODEmitRatio = 0.05f)
{
    // Adds to the builder it is given and returns that same builder. The fields follow the order
    // of CStoredSettings: multi-step and slow-down switches, a threshold of 0.15, 2 steps, the
    // inverse view distance 1 / 300, and so on. The box switch is 1, so no box follows it, and the
    // parameter mask is 0, so no names follow it. The distance colour, a null pointer unless one
    // is passed, sits just before the load balancing switch.
    return bytes.str("")
        .u8(1, 1)
        .f32(0.15f)
        .u32(2)
        .f32(1.f / 300, 0.5f)
        .u8(1, 0)
        .u32(0)
        .f32(0)
        .u8(0)
        .u32(PSAnimInVisibleClusters, PSPresetUser)
        .u8(0, 0)
        .f32(0.1f)
        .u8(1, 0, 0)
        .append(distanceColor)
        .u8(1, 0)
        .f32(minAutoLODEmitRatio)
        .u8(1, 0, 0, 1);
}

} // namespace

// Pins the exact layout of the current version. Any field added, removed or widened changes these
// bytes and calls for a new version number, with the older layouts still readable.
TEST(ParticleSystemRecord, ADefaultSystemWritesEightyNineBytes)
{
    CParticleSystem system;
    // The stream takes the pointer by reference, because the same call fills it in when reading;
    // hence a named variable and not a plain &system.
    CParticleSystem *pointer = &system;
    KVMISC::CMemStream stream;
    stream.serialPlainPtr(pointer);
    // The pointer's class index, then version 20, the pass counter and no process.
    CBytes stored;
    // These four fields take 8 + 1 + 8 + 4 = 21 bytes and the tail takes the other 68, which gives
    // the 89 checked below.
    stored.u64(1).u8(20).u64(0).u32(0);
    const Bytes expected = defaultSystemTail(stored).bytes();
    EXPECT_EQ(Bytes(stream.bytes().begin(), stream.bytes().end()), expected);
    EXPECT_EQ(expected.size(), 89u);
}

// Reading into a system that already has content must drop that content first: the record holds no
// process, so neither the located nor the id of its bound object may remain.
TEST(ParticleSystemRecord, ReadingReplacesObjectsThatHaveIds)
{
    // The objects that go let go of their ids as they are freed, which finds them still in the map.
    CParticleSystem system;
    CPSLocated *located = KVTEST::makeLocated(1, 1);
    system.attach(located);
    auto *object = new KVTEST::CTestBindable;
    // The id is set before the object is bound, so binding has to enter it in the system's map;
    // the assertion below makes sure there is an entry to lose.
    object->setExternID(5);
    located->bind(object);
    ASSERT_EQ(system.getNumBindablesByExternID(5), 1u);
    CBytes stored = head(20);
    readInto(system, defaultSystemTail(stored).bytes());
    EXPECT_EQ(system.getNbProcess(), 0u);
    EXPECT_EQ(system.getNumExternIDs(), 0u);
}

TEST(ParticleSystemRecord, TakesOnlyADistanceColourThatHasAColourAtADistance)
{
    // The schemes are stored by polymorphic pointer, so their classes have to be registered before
    // a stream can create them again.
    KVTEST::registerParticleTestClasses();
    const auto blender = [] { return std::make_unique<CPSColorBlender>(CRGBA(255, 0, 0, 255), CRGBA(0, 0, 255, 255)); };
    // Two makers whose colour does not come straight from an input value: one remembers the
    // colours of another scheme, the other combines two. Each call builds a new object, because
    // setters and streams need one of their own each time.
    const std::function<std::unique_ptr<CPSAttribMaker<CRGBA>>()> keepingOrCombining[] = {
        [&]
        {
            auto memory = std::make_unique<CPSColorMemory>();
            memory->setScheme(blender());
            return memory;
        },
        [&]
        {
            auto combined = std::make_unique<CPSColorBinOp>();
            combined->setArg(0, blender());
            combined->setArg(1, blender());
            return combined;
        },
    };
    const auto storedScheme = [](std::unique_ptr<CPSAttribMaker<CRGBA>> scheme)
    {
        // The scheme is written to a stream of its own and its bytes take the place of the null
        // pointer in the tail. This works because head() holds no pointer: the scheme is the first
        // object in both streams, so its index means the same in each.
        KVMISC::CMemStream stream;
        stream.serialPolymorphicPtr(scheme);
        CBytes stored = head(20);
        return defaultSystemTail(stored, Bytes(stream.bytes().begin(), stream.bytes().end())).bytes();
    };

    {
        CParticleSystem system;
        // A plain blend is accepted, and at input 0 it gives its first colour, red, which shows
        // that the scheme came through with its content.
        readInto(system, storedScheme(blender()));
        ASSERT_NE(system.getColorAttenuationScheme(), nullptr);
        EXPECT_EQ(system.getColorAttenuationScheme()->get(0.f), CRGBA(255, 0, 0, 255));
    }
    for (const auto &make : keepingOrCombining)
    {
        const std::unique_ptr<CPSAttribMaker<CRGBA>> scheme = make();
        // Drawn at a distance, it would give a transparent black and report a failed check at every pass.
        CParticleSystem system;
        auto former = blender();
        // Kept as a bare address, since ownership moves to the system on the next line. Comparing
        // addresses later proves that the refused call left the very same object in place, not an
        // equal copy.
        const CPSAttribMaker<CRGBA> *kept = former.get();
        system.setColorAttenuationScheme(std::move(former));
        {
            const KVTEST::CExpectedAssertion refused;
            system.setColorAttenuationScheme(make());
        }
        EXPECT_EQ(system.getColorAttenuationScheme(), kept) << scheme->getClassName();

        CParticleSystem read;
        // The reader applies the same rule as the setter, but has no former scheme to fall back
        // on: it throws, and the system is left with none.
        EXPECT_THROW(readInto(read, storedScheme(make())), KVMISC::EInvalidDataStream) << scheme->getClassName();
        EXPECT_EQ(read.getColorAttenuationScheme(), nullptr) << scheme->getClassName();
    }
}

// The ratio is held to the range 0 to 1 on reading: 2 becomes 1 and -1 becomes 0. NaN has a case
// of its own because it compares false with both bounds, so a clamp made of plain comparisons can
// let it through; here it must become 0.
TEST(ParticleSystemRecord, ReadsTheLeastAutomaticEmissionRatioAsItsSetterTakesIt)
{
    const struct
    {
        float Stored;
        float Read;
    } cases[] = {{0.25f, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), 0}, {2, 1}, {-1, 0}};
    for (const auto &[stored, expected] : cases)
    {
        CParticleSystem system;
        CBytes bytes = head(20);
        readInto(system, defaultSystemTail(bytes, CBytes().u64(0).bytes(), stored).bytes());
        EXPECT_EQ(system.getMinAutoLODEmitRatio(), expected) << stored;
    }
}

TEST(ParticleSystemRecord, OlderVersionsReadWithTheirDefaults)
{
    {
        SCOPED_TRACE("version 1");
        CParticleSystem system;
        // A version 1 record ends after the process count and has no name, so the name set before
        // reading has to survive.
        system.setName("kept");
        readInto(system, head(1));
        EXPECT_EQ(system.getPassCounter(), 7u);
        EXPECT_EQ(system.getName(), "kept");
        EXPECT_FLOAT_EQ(system.getDelayBeforeDestroyTest(), 1);
        EXPECT_TRUE(system.getAutoComputeDelayBeforeDestroyTest());
    }
    {
        SCOPED_TRACE("version 3 without multi-step integration");
        CParticleSystem system;
        // The multi-step switch is 0, so no threshold and step count follow in this version, and
        // the getters below must give the defaults 0.15 and 2. The next float is the inverse of
        // the view distance: 0.01 reads as a distance of 100.
        readInto(system, head(3).str("name").u8(0).f32(0.01f, 0.7f));
        EXPECT_FALSE(system.isMultiStepIntegrationEnabled());
        EXPECT_FLOAT_EQ(system.getTimeThreshold(), 0.15f);
        EXPECT_EQ(system.getMaxIntegrationSteps(), 2u);
        EXPECT_TRUE(system.getCanSlowDown());
        EXPECT_FLOAT_EQ(system.getMaxViewDist(), 100);
        EXPECT_FLOAT_EQ(system.getInvCurrentViewDist(), 0.01f);
        EXPECT_FLOAT_EQ(system.getLOD2Ratio(), 0.7f);
        EXPECT_EQ(system.getName(), "");
    }
    {
        SCOPED_TRACE("version 4 with a fixed box");
        KVMISC::CAxisBox box;
        box.setCenter({1, 2, 3});
        box.setHalfSize({4, 5, 6});
        CParticleSystem system;
        // The byte before the box is the automatic box switch. Only when it is 0 does a box
        // follow, so these two have to change together.
        readInto(system,
                 head(4).str("").u8(1, 1).f32(0.5f).u32(3).f32(0.01f, 0.5f).u8(0).append(KVTEST::storedBytes(box)));
        KVMISC::CAxisBox read;
        system.getBBox(read);
        EXPECT_EQ(read, box);
        EXPECT_FALSE(system.getAutoComputeBBox());
        EXPECT_EQ(system.getMaxIntegrationSteps(), 3u);
    }
    // Everything version 7 holds before its last field, the switch for animation in visible
    // clusters. The head already carries version 7; the name of the variable refers to the fields.
    // The ones after the view settings are the box switch, destruction out of range, the destroy
    // condition, its delay of 3 and destruction out of the frustum.
    const CBytes upToSix = []
    {
        CBytes bytes = head(7);
        bytes.str("").u8(0).f32(0.01f, 0.5f).u8(1).u8(1).u32(PSDestroyNoParticles).f32(3).u8(1);
        return bytes;
    }();
    for (const bool inClusters : {true, false})
    {
        SCOPED_TRACE(inClusters ? "version 7, switch on" : "version 7, switch off");
        CParticleSystem system;
        // Works on a copy, so that the byte added for one case does not stay in the record of the
        // next.
        readInto(system, CBytes(upToSix).u8(inClusters));
        EXPECT_EQ(system.getAnimType(), inClusters ? PSAnimInVisibleClusters : PSAnimOnlyVisible);
        EXPECT_EQ(system.getBehaviourType(), PSPresetUser);
        EXPECT_EQ(system.getDestroyCondition(), PSDestroyNoParticles);
        EXPECT_TRUE(system.getDestroyModelWhenOutOfRange());
        EXPECT_TRUE(system.doesDestroyWhenOutOfFrustum());
    }
}

TEST(ParticleSystemRecord, NamesOfBoundGlobalValuesAndPresetsAreRead)
{
    // Version 12: parameters 0 and 2 follow global values; preset 2 overrides the single settings.
    const Bytes stored = head(12)
                             .str("")
                             .u8(0)
                             .f32(0.01f, 0.5f)
                             .u8(1)
                             .u8(0)
                             .u32(PSDestroyNever)
                             .u8(0)
                             .u32(PSAnimOnlyVisible, PSPresetAlwaysUntilDone)
                             .u8(0, 0, 0)
                             .u64(0)
                             .u8(1)
                             .u8(0b0101)
                             .str("recordA")
                             .str("recordC");
    // In the mask 0b0101 bits 0 and 2 are set, so exactly two names follow, in rising order of
    // parameter: "recordA" goes to 0, "recordC" to 2, and 1 stays unbound. As the destroy
    // condition is PSDestroyNever, this version stores no delay after it.
    CParticleSystem system;
    readInto(system, stored);
    EXPECT_EQ(system.getGlobalValueName(0), "recordA");
    EXPECT_EQ(system.getGlobalValueName(1), "");
    EXPECT_EQ(system.getGlobalValueName(2), "recordC");
    // Global values are looked up through the class and not through one system; a name bound by a
    // record can be asked for at once and gives 0.
    EXPECT_EQ(CParticleSystem::getGlobalValue("recordA"), 0.f);
    // The record itself says PSAnimOnlyVisible and PSDestroyNever. In this version the preset wins
    // over both, and it also turns on the bypass of the step limit, for which the record has no
    // field.
    EXPECT_EQ(system.getAnimType(), PSAnimAlways);
    EXPECT_EQ(system.getDestroyCondition(), PSDestroyNoParticles);
    EXPECT_TRUE(system.getBypassMaxNumIntegrationSteps());
    EXPECT_EQ(system.getBehaviourType(), PSPresetAlwaysUntilDone);
}

TEST(ParticleSystemRecord, VersionSeventeenEvaluatesItsDelayAgain)
{
    const Bytes stored = head(17)
                             .str("")
                             .u8(0)
                             .f32(0.01f, 0.5f)
                             .u8(1)
                             .u8(0)
                             .u32(PSDestroyNoParticles)
                             .f32(30)
                             .u8(0)
                             .u32(PSAnimOnlyVisible, PSPresetUser)
                             .u8(0, 0, 0)
                             .u64(0)
                             .u8(1)
                             .u8(0)
                             .u8(0, 0, 1);
    // The delay of 30 is present because the destroy condition is not PSDestroyNever. Version 17
    // has no switch for the automatic delay, so that mode is on after reading and the delay
    // becomes 1 in place of the stored 30. The last three bytes are the emission threshold, the
    // bypass and the forced lighting.
    CParticleSystem system;
    readInto(system, stored);
    EXPECT_TRUE(system.getAutoComputeDelayBeforeDestroyTest());
    EXPECT_FLOAT_EQ(system.getDelayBeforeDestroyTest(), 1);
    EXPECT_TRUE(system.getForceGlobalColorLightingFlag());
    EXPECT_FALSE(system.isEmitThresholdEnabled());
}

TEST(ParticleSystemRecord, RefusesWhatTheStepCannotRunOn)
{
    // Builds a version 19 record in which only the values under test vary. It is shorter than the
    // version 20 tail: with no destroy condition there is no delay, with automatic levels off
    // there are no level numbers, and there is no least emission ratio.
    const auto withIntegration = [](float threshold, uint32 steps, uint8 mask, float invViewDistance = 1.f / 300)
    {
        return head(19)
            .str("")
            .u8(1, 1)
            .f32(threshold)
            .u32(steps)
            .f32(invViewDistance, 0.5f)
            .u8(1, 0)
            .u32(0)
            .u8(0)
            .u32(1, 5)
            .u8(0, 0, 0)
            .u64(0)
            .u8(1, mask, 1, 0, 0, 1)
            .bytes();
    };
    // Records that must be refused before a step is ever run. In the third case even 1041825792
    // steps of 2.2e-37 s cover only about 2.3e-28 s, so a frame would never be used up. The mask
    // 0x10 has bit 4 set, which would be a fifth parameter. The last argument is the inverse of
    // the view distance, so NaN and negative values are refused there.
    const struct
    {
        const char *Name;
        Bytes Stored;
    } cases[] = {
        {"a threshold that is not a number", withIntegration(std::bit_cast<float>(0x7fc00000u), 2, 0)},
        {"a threshold of zero", withIntegration(0, 2, 0)},
        {"a threshold so short that a frame would never end", withIntegration(2.2e-37f, 1041825792, 0)},
        {"a threshold just under a tenth of a millisecond", withIntegration(0.99e-4f, 2, 0)},
        {"no integration step", withIntegration(0.15f, 0, 0)},
        {"a fifth user parameter", withIntegration(0.15f, 2, 0x10)},
        {"a view distance that is not a number", withIntegration(0.15f, 2, 0, std::bit_cast<float>(0x7fc00000u))},
        {"a negative view distance", withIntegration(0.15f, 2, 0, -0.01f)},
    };
    // An inverse of 0 is valid: it stands for an unlimited view distance, which a setter can also
    // produce from infinity.
    for (const float invViewDistance : {1.f / 300, 0.f})
    {
        CParticleSystem system;
        readInto(system, withIntegration(0.15f, 2, 0, invViewDistance));
    }
    {
        CParticleSystem system;
        // The shortest threshold itself is accepted; 0.99e-4 in the table is just below it. The
        // pair pins the limit as inclusive.
        readInto(system, withIntegration(1e-4f, 1000, 0));
        EXPECT_FLOAT_EQ(system.getTimeThreshold(), 1e-4f);
    }
    for (const auto &[name, stored] : cases)
    {
        CParticleSystem system;
        EXPECT_THROW(readInto(system, stored), KVMISC::EInvalidDataStream) << name;
        EXPECT_EQ(system.getNbProcess(), 0u) << name;
    }
}

// Setter and reader have to share one limit. If the setter took a shorter step than the reader
// allows, a system could be written to a record that can never be read again.
TEST(ParticleSystemRecord, TakesNoStepShorterThanItsFileCanHold)
{
    CParticleSystem system;
    system.setMultiStepIntegration(true);
    system.setTimeThreshold(1e-4f);
    {
        const KVTEST::CExpectedAssertion refused("ShortestTimeThreshold");
        system.setTimeThreshold(0.99e-4f);
    }
    // The refused call must leave the former threshold in place, not round the new one up or fall
    // back to the default.
    EXPECT_FLOAT_EQ(system.getTimeThreshold(), 1e-4f);

    KVMISC::CMemStream stream;
    system.serial(stream);
    CParticleSystem read;
    readInto(read, Bytes(stream.bytes().begin(), stream.bytes().end()));
    EXPECT_FLOAT_EQ(read.getTimeThreshold(), 1e-4f);
}

namespace
{

/// A system of one located, of `version`, holding one particle at (1, 2, 3) moving at (4, 5, 6), aged 0.25 of a life
/// of 2 s, in a room for 2; `old` holds what versions below 7 have between the mass and the bound objects.
Bytes systemOfOneLocated(uint8 version, const Bytes &afterTheLastForever, const Bytes &old = {})
{
    // One attribute array: a leading byte, the room for 2 elements, the 1 element in use, then its
    // value. The positions and speeds below have the same form with three floats each.
    const auto floats = [](float value) { return CBytes().u8(5).u32(2, 1).f32(value).bytes(); };
    CBytes bytes;
    // The system is object 1 of the stream and the located object 2. The u64(1) after the
    // located's two version bytes is its owner: a reference back to the system, which is not
    // written a second time.
    bytes.u64(1).u8(20).u64(0).u32(1);
    bytes.u64(2).str("CPSLocated").u8(version).u8(2).u64(1).u32(PSWorldBasis).str("smoke");
    bytes.append(floats(1)).u8(5).u32(2, 1).f32(1, 2, 3).u8(5).u32(2, 1).f32(4, 5, 6);
    // Age 0.25, then the time increment 0.5, which is 1 / 2 for a life of 2 s. After the arrays
    // come the count 1 and the room 2, and the switch for particles that last forever, which is
    // off.
    bytes.append(floats(0.25f)).append(floats(0.5f)).u32(1, 2).u8(0);
    bytes.append(afterTheLastForever);
    bytes.u32(0).u8(0).f32(2).u8(0).f32(1);
    if (version < 7)
        bytes.u32(0);
    bytes.u32(0);
    bytes.append(old);
    bytes.u32(0);
    // Each later version added its fields at the end: the level of detail degradation after
    // version 1, one more switch after version 2, and the death trigger with its emitter id after
    // version 3.
    if (version > 1)
        bytes.u8(1);
    if (version > 2)
        bytes.u8(0);
    if (version > 3)
        bytes.u8(1).u32(0x4E4F4E45);
    return defaultSystemTail(bytes).bytes();
}

} // namespace

TEST(ParticleSystemRecord, ALocatedIsStoredFieldByField)
{
    CParticleSystem system;
    // Created with a bare new and handed over to the system by attach().
    auto *located = new CPSLocated;
    system.attach(located);
    located->setMatrixMode(PSWorldBasis);
    located->setName("smoke");
    located->resize(2);
    // The life has to be set before the particle is created, as the increment of 0.5 expected in
    // the bytes comes from it. The particle is given in the basis of the located itself, so its
    // position and speed are stored as passed.
    located->setInitialLife(2);
    located->newElement(CVector(1, 2, 3), CVector(4, 5, 6), nullptr, 0, PSWorldBasis);
    located->getTime()[0] = 0.25f;
    located->setLODDegradation(true);
    located->enableTriggerOnDeath(true);

    CParticleSystem *pointer = &system;
    KVMISC::CMemStream stream;
    stream.serialPlainPtr(pointer);
    EXPECT_EQ(Bytes(stream.bytes().begin(), stream.bytes().end()), systemOfOneLocated(7, {}));
}

TEST(ParticleSystemRecord, AProcessReadsTheMatrixModeOfItsVersion)
{
    // After the owner: nothing in version 0, the switch of the system basis in version 1, the mode from version 2.
    const uint32 marker = 0x4B52414D;
    const struct
    {
        Bytes Stored;
        PSMatrixMode Mode;
    } cases[] = {
        {CBytes().u8(0).u64(0).u32(marker).bytes(), PSSystemBasis},
        {CBytes().u8(1).u64(0).u8(0).u32(marker).bytes(), PSWorldBasis},
        {CBytes().u8(1).u64(0).u8(1).u32(marker).bytes(), PSSystemBasis},
        {CBytes().u8(2).u64(0).u32(PSUserBasis).u32(marker).bytes(), PSUserBasis},
    };
    for (const auto &[stored, mode] : cases)
    {
        KVMISC::CMemStream stream{std::span(stored)};
        KVTEST::CTestProcess process;
        process.serial(stream);
        uint32 next = 0;
        stream.serial(next);
        EXPECT_EQ(process.getMatrixMode(), mode) << int(stored[0]);
        EXPECT_EQ(next, marker) << int(stored[0]);
    }
}

TEST(ParticleSystemRecord, OlderLocatedsReadWithTheirDefaults)
{
    KVTEST::registerParticleTestClasses();
    // Three states of the collision field below version 7: a null pointer, an array with one
    // entry, and, for version 7, no field at all. The entry has to be read to its end and then
    // dropped, which is why hasCollisionInfo() is false in every case.
    const Bytes noCollisions = CBytes().u64(0).bytes();
    const Bytes droppedCollisions = CBytes().u64(1).u8(5).u32(2, 1).u8(1).f32(0.5f).f32(1, 1, 1).f32(2, 2, 2).bytes();
    const Bytes oldFields = CBytes().u32(0).u8(1).bytes();
    // The flags at the end are what each version gives: version 6 still stores both and reads them
    // as true, while version 1 ends before them and gets false for both.
    const struct
    {
        uint8 Version;
        Bytes Stored;
        bool LODDegradation;
        bool DeathTrigger;
    } cases[] = {
        {7, systemOfOneLocated(7, {}), true, true},
        {6, systemOfOneLocated(6, droppedCollisions, oldFields), true, true},
        {1, systemOfOneLocated(1, noCollisions, oldFields), false, false},
    };
    for (const auto &[version, stored, lodDegradation, deathTrigger] : cases)
    {
        KVMISC::CMemStream stream{std::span(stored)};
        CParticleSystem *read = nullptr;
        stream.serialPlainPtr(read);
        // Takes ownership as soon as the system is read, so that it is freed even when an ASSERT
        // below leaves the test early.
        const std::unique_ptr<CParticleSystem> owned(read);
        EXPECT_EQ(size_t(stream.getPosition()), stored.size()) << int(version);
        ASSERT_EQ(read->getNbProcess(), 1u) << int(version);
        const auto &located = static_cast<const CPSLocated &>(*read->getProcess(0));
        EXPECT_EQ(located.getMatrixMode(), PSWorldBasis) << int(version);
        EXPECT_EQ(located.getName(), "") << int(version);
        ASSERT_EQ(located.getSize(), 1u) << int(version);
        EXPECT_EQ(located.getMaxSize(), 2u) << int(version);
        EXPECT_EQ(located.getPos()[0], CVector(1, 2, 3)) << int(version);
        EXPECT_EQ(located.getSpeed()[0], CVector(4, 5, 6)) << int(version);
        // The stored age of 0.25 is not carried over: the particle starts again at 0 in each of
        // these versions, while its increment of 0.5 is kept.
        EXPECT_EQ(located.getTime()[0], 0.f) << int(version);
        EXPECT_EQ(located.getTimeIncrement()[0], 0.5f) << int(version);
        EXPECT_FALSE(located.getLastForever()) << int(version);
        EXPECT_FLOAT_EQ(located.getInitialLife(), 2) << int(version);
        EXPECT_FALSE(located.hasCollisionInfo()) << int(version);
        EXPECT_EQ(located.hasLODDegradation(), lodDegradation) << int(version);
        EXPECT_EQ(located.isTriggerOnDeathEnabled(), deathTrigger) << int(version);
        // Also holds for version 1, which stores no emitter id, so this value has to be the
        // default of a new located as well.
        EXPECT_EQ(located.getTriggerEmitterID(), 0x4E4F4E45u) << int(version);
    }
}

namespace
{

/// Every setting of a system that its record holds, as its getters give it.
struct CStoredSettings
{
    bool MultiStep, CanSlowDown;
    float Threshold;
    uint32 MaxSteps;
    float InvViewDist, LOD2Ratio;
    bool ComputeBox;
    CVector BoxCenter, BoxHalfSize;
    bool DeleteOnRelease;
    PSDestroyCondition Destroy;
    bool ReleaseOutside;
    PSAnimType AnimType;
    PSPreset Preset;
    bool Share, AutoLOD;
    float AutoLODStart;
    uint8 AutoLODExponent;
    bool SkipParticles, RealTimeLife, LoadBalancing;
    std::string Bound[MaxPSUserParam];
    float MinEmitRatio;
    bool EmitThreshold, Bypass, ForceLighting, AutoDelay;
    float Delay;

    // Compares floats exactly, with no tolerance: a setting has to come back bit for bit, apart
    // from the sign of a zero. A NaN in any field would make a system unequal to itself.
    bool operator==(const CStoredSettings &) const = default;
};

CStoredSettings storedSettings(CParticleSystem &system)
{
    // A box is stored only when it is fixed. An automatic one is replaced by null vectors in the
    // comparison, as it is worked out and not part of the record.
    KVMISC::CAxisBox box;
    system.getBBox(box);
    // The values are matched to the members by position alone. Most neighbours are of the same
    // type, so two getters in the wrong order would still compile and compare the wrong settings
    // under each name; a new member needs its getter at the same place.
    CStoredSettings settings{system.isMultiStepIntegrationEnabled(),
                             system.getCanSlowDown(),
                             system.getTimeThreshold(),
                             system.getMaxIntegrationSteps(),
                             system.getInvCurrentViewDist(),
                             system.getLOD2Ratio(),
                             system.getAutoComputeBBox(),
                             system.getAutoComputeBBox() ? CVector::Null : box.getCenter(),
                             system.getAutoComputeBBox() ? CVector::Null : box.getHalfSize(),
                             system.getDestroyModelWhenOutOfRange(),
                             system.getDestroyCondition(),
                             system.doesDestroyWhenOutOfFrustum(),
                             system.getAnimType(),
                             system.getBehaviourType(),
                             system.isSharingEnabled(),
                             system.isAutoLODEnabled(),
                             system.getAutoLODStartDistPercent(),
                             system.getAutoLODDegradationExponent(),
                             system.getAutoLODSkipParticles(),
                             system.getKeepRealTimeForLife(),
                             system.isLoadBalancingEnabled(),
                             {},
                             system.getMinAutoLODEmitRatio(),
                             system.isEmitThresholdEnabled(),
                             system.getBypassMaxNumIntegrationSteps(),
                             system.getForceGlobalColorLightingFlag(),
                             system.getAutoComputeDelayBeforeDestroyTest(),
                             system.getDelayBeforeDestroyTest()};
    // Fills the names that the empty braces above left blank.
    for (uint32 k = 0; k < MaxPSUserParam; ++k)
        settings.Bound[k] = system.getGlobalValueName(k);
    return settings;
}

} // namespace

// Sets up a system in each case, writes it, reads it into a new one and compares the two. It
// guards the agreement between setters and reader: whatever a setter lets through, the reader has
// to accept and give back unchanged.
TEST(ParticleSystemRecord, EverySettingTheSettersTakeReadsBackAsSet)
{
    constexpr float Big = std::numeric_limits<float>::max();
    constexpr float Infinite = std::numeric_limits<float>::infinity();
    using TSet = std::function<void(CParticleSystem &)>;
    const struct
    {
        const char *Name;
        TSet Set;
        // Text of the check that has to fail while the case is set up, or null when none may fail.
        // After a refusal the system is still written and compared, so it must have stayed in a
        // state that can be stored.
        const char *Refusal;
    } cases[] = {
        {"defaults", [](CParticleSystem &) {}, nullptr},
        {"the shortest step, once a frame",
         [](CParticleSystem &system)
         {
             system.setTimeThreshold(CParticleSystem::ShortestTimeThreshold);
             system.setMaxIntegrationSteps(1);
             system.setCanSlowDown(false);
         },
         nullptr},
        {"the longest step, without limit",
         [](CParticleSystem &system)
         {
             // The largest finite float is still a valid step; infinity, in the next case, is
             // refused.
             system.setTimeThreshold(Big);
             system.setMaxIntegrationSteps(std::numeric_limits<uint32>::max());
         },
         nullptr},
        {"an endless step", [](CParticleSystem &system) { system.setTimeThreshold(Infinite); }, "seconds"},
        {"one step whatever the frame", [](CParticleSystem &system) { system.setMultiStepIntegration(false); },
         nullptr},
        {"the farthest view", [](CParticleSystem &system) { system.setMaxViewDist(Infinite); }, nullptr},
        {"the largest finite view", [](CParticleSystem &system) { system.setMaxViewDist(Big); }, nullptr},
        {"the nearest view of finite inverse",
         [](CParticleSystem &system) { system.setMaxViewDist(std::numeric_limits<float>::min()); }, nullptr},
        {"a view too near for its inverse",
         [](CParticleSystem &system) { system.setMaxViewDist(std::numeric_limits<float>::denorm_min()); }, "distance"},
        {"extreme level ratios", [](CParticleSystem &system) { system.setLOD2Ratio(-Big); }, nullptr},
        {"a fixed box",
         [](CParticleSystem &system)
         {
             system.setAutoComputeBBox(false);
             KVMISC::CAxisBox box;
             // On x the lower corner would be -Big - Big, which overflows to minus infinity. The
             // case passes only if centre and half size come back as they were set, without a
             // detour through corners.
             box.setCenter({-Big, Big, 0});
             box.setHalfSize({Big, 0, Big});
             system.setPrecomputedBBox(box);
         },
         nullptr},
        {"destroyed without particles, after a set delay",
         [](CParticleSystem &system)
         {
             // The automatic mode is turned off so that the set delay stands; with it on, the
             // reader works out a delay of its own, as the version 17 test shows.
             system.setAutoComputeDelayBeforeDestroyTest(false);
             system.setDestroyCondition(PSDestroyNoParticles);
             system.setDelayBeforeDestroyTest(Big);
         },
         nullptr},
        {"destroyed without particles nor emitters",
         [](CParticleSystem &system)
         {
             system.setDestroyCondition(PSDestroyNoParticlesNorEmitters);
             system.setDeleteModelOnRelease(true);
             system.setReleaseOutsideFrustum(true);
         },
         nullptr},
        {"a destroy condition past the last",
         [](CParticleSystem &system) { system.setDestroyCondition(PSDestroyCondition(3)); }, nullptr},
        {"a negative destroy condition",
         [](CParticleSystem &system) { system.setDestroyCondition(PSDestroyCondition(-1)); }, nullptr},
        {"always animated", [](CParticleSystem &system) { system.setAnimType(PSAnimAlways); }, nullptr},
        {"seen only", [](CParticleSystem &system) { system.setAnimType(PSAnimOnlyVisible); }, nullptr},
        {"the last preset", [](CParticleSystem &system) { system.applyPreset(PSPreset(9)); }, nullptr},
        {"the preset that bypasses the step limit", [](CParticleSystem &system) { system.applyPreset(PSPreset(2)); },
         nullptr},
        {"a preset past the table", [](CParticleSystem &system) { system.applyPreset(PSPreset(123456)); }, nullptr},
        {"automatic levels at their extremes",
         [](CParticleSystem &system)
         {
             system.setAutoLOD(true);
             // The exponent is stored in one byte, so 255 is the most it can hold; the case after
             // this one takes 0.
             system.setupAutoLOD(Big, 255);
             system.setAutoLODSkipParticles(true);
             system.setMinAutoLODEmitRatio(1);
         },
         nullptr},
        {"automatic levels at their other extremes",
         [](CParticleSystem &system)
         {
             system.setAutoLOD(true);
             system.setupAutoLOD(-Big, 0);
             system.setMinAutoLODEmitRatio(0);
         },
         nullptr},
        {"shared, with real-time life",
         [](CParticleSystem &system)
         {
             system.setShareInstance(true);
             system.setKeepRealTimeForLife(true);
         },
         nullptr},
        {"a preset's real-time life turned off",
         [](CParticleSystem &system)
         {
             // The order matters: the preset comes first and the single setting then departs from
             // it. A reader of version 20 that applied the preset again, as version 12 does, would
             // undo the change.
             system.applyPreset(PSPresetVisibleRealTimeLife);
             system.setKeepRealTimeForLife(false);
         },
         nullptr},
        {"the settings of modes that are off",
         [](CParticleSystem &system)
         {
             // The values are set although multi-step integration, the automatic levels and the
             // destroy condition are off. They must not be lost, since turning a mode on after
             // reading should find them again.
             system.setTimeThreshold(0.5f);
             system.setMaxIntegrationSteps(7);
             system.setCanSlowDown(false);
             system.setMultiStepIntegration(false);
             system.setAutoComputeDelayBeforeDestroyTest(false);
             system.setDelayBeforeDestroyTest(3);
             system.setupAutoLOD(0.25f, 4);
             system.setAutoLODSkipParticles(true);
             system.setMinAutoLODEmitRatio(0.5f);
         },
         nullptr},
        {"a shared system's automatic levels",
         [](CParticleSystem &system)
         {
             system.setShareInstance(true);
             system.setAutoLOD(true);
             system.setMinAutoLODEmitRatio(0.5f);
         },
         nullptr},
        {"every user parameter bound",
         [](CParticleSystem &system)
         {
             for (uint32 k = 0; k < MaxPSUserParam; ++k)
                 system.bindGlobalValueToUserParam(std::string(k * 100 + 1, char('a' + k)), k);
         },
         nullptr},
        {"the other flags",
         [](CParticleSystem &system)
         {
             // All four are the opposite of what a default system writes, so a flag that was
             // skipped on reading would differ.
             system.setLoadBalancing(false);
             system.setEmitThreshold(false);
             system.setForceGlobalColorLighting(true);
             system.setBypassMaxNumIntegrationSteps(true);
         },
         nullptr},
    };
    for (const auto &[name, set, refusal] : cases)
    {
        CParticleSystem system;
        if (refusal)
        {
            // Covers the setters only. It goes out of scope before the system is written and read,
            // so a check that fails there is not taken for the expected one.
            const KVTEST::CExpectedAssertion refused(refusal);
            set(system);
        }
        else
            set(system);
        KVMISC::CMemStream stream;
        system.serial(stream);
        CParticleSystem read;
        readInto(read, Bytes(stream.bytes().begin(), stream.bytes().end()));
        EXPECT_TRUE(storedSettings(read) == storedSettings(system)) << name;
    }
}

// The bypass has a field of its own in the record, which must win over the preset. Reading the
// preset alone would turn the bypass on, as it does for version 12, for a system in which it had
// been refused.
TEST(ParticleSystemRecord, APresetWhoseBypassWasRefusedReadsBackWithTheLimit)
{
    KVTEST::registerParticleTestClasses();
    // A dot that lasts forever: the system never ends, and the preset's bypass of the step limit is refused. Given a
    // life afterwards, the system can end by the time it is written, and still holds the limit.
    for (const bool endsWhenWritten : {false, true})
    {
        SCOPED_TRACE(endsWhenWritten ? "can end when written" : "never ends");
        CParticleSystem system;
        auto *located = new CPSLocated;
        located->bind(new CPSDot);
        system.attach(located);
        // The single particle is created before the preset is applied. It lasts forever, so the
        // system has no finite duration at that moment and the bypass is refused, while the rest
        // of the preset is still applied.
        located->newElement(CVector::Null, CVector::Null, nullptr, 0, located->getMatrixMode());
        {
            const KVTEST::CExpectedAssertion refused("0");
            system.applyPreset(PSPresetAlwaysUntilDone);
        }
        if (endsWhenWritten)
            located->setInitialLife(1);
        ASSERT_EQ(system.hasFiniteDuration(), endsWhenWritten);
        const auto bytesOf = [](CParticleSystem &stored)
        {
            KVMISC::CMemStream stream;
            CParticleSystem *pointer = &stored;
            stream.serialPlainPtr(pointer);
            return Bytes(stream.bytes().begin(), stream.bytes().end());
        };
        const Bytes stored = bytesOf(system);
        KVMISC::CMemStream stream{std::span(stored)};
        std::unique_ptr<CParticleSystem> read;
        stream.serialPlainPtr(read);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getBehaviourType(), PSPresetAlwaysUntilDone);
        EXPECT_FALSE(read->getBypassMaxNumIntegrationSteps());
        EXPECT_EQ(read->getAnimType(), PSAnimAlways);
        EXPECT_EQ(read->getDestroyCondition(), PSDestroyNoParticles);
        EXPECT_TRUE(read->getDestroyModelWhenOutOfRange());
        // Writing the system that was read has to give the same bytes, which also covers the
        // located, its dot and its particle, none of which the getters above look at.
        EXPECT_EQ(bytesOf(*read), stored);
    }
}

// Values outside the enum are kept as they are and not refused. -1 goes into the record as the 32
// bits 0xFFFFFFFF and comes back as -1.
TEST(ParticleSystemRecord, AnUnknownDestroyConditionIsReadAndNeverHolds)
{
    for (const sint32 condition : {3, -1, 1000})
    {
        CParticleSystem system;
        CBytes stored = head(19).str("").u8(1, 1).f32(0.15f).u32(2).f32(1.f / 300, 0.5f).u8(1, 0);
        // The delay of 0 is there because this version stores one for every condition other than
        // 0. The last byte of the record turns the automatic delay off, so that the 0 stands.
        stored.u32(uint32(condition)).f32(0).u8(0).u32(PSAnimInVisibleClusters, PSPresetUser).u8(0, 0, 0).u64(0);
        readInto(system, stored.u8(1, 0, 1, 0, 0, 0).bytes());
        EXPECT_EQ(system.getDestroyCondition(), PSDestroyCondition(condition));
        // Moves the date past the delay of 0, so that the answer below comes from the unknown
        // condition and not from a delay still running. The check is expected to report that
        // condition.
        system.setSystemDate(2);
        const KVTEST::CExpectedAssertion reported("0");
        EXPECT_FALSE(system.isDestroyConditionVerified()) << condition;
    }
}
