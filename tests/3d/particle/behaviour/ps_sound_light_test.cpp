/*
 * Drives sounds and lights through the births, deaths and steps of particles, and checks their
 * stored records byte by byte. A fake provider, reached through the static
 * `CParticleSystem::SoundProvider`, keeps every sound it made, so the tests can look at what each
 * one was told. Tests that need it declare a `CProviderScope` before the system: locals are
 * destroyed in reverse order, and the fakes must outlive the system that points to them. The
 * record tests build their bytes by hand, including older versions, and work with objects that are
 * bound to nothing.
 */
#include "ps_fixture.h"
#include "support/bytes.h"
#include "support/records.h"
#include "wyx/3d/particle/behaviour/ps_light.h"
#include "wyx/3d/particle/behaviour/ps_sound.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace KV3D;
using KVMISC::CVector;
using KVTEST::CTestScheme;
using KVTEST::CTestSystem;

namespace
{

// Remembers the last parameters it was given and counts the calls. Its fields are public so that
// tests can read them directly.
class CFakeSound : public UPSSoundInstance
{
public:
    void setParams(float gain, const CVector &position, const CVector &, float pitch) override
    {
        Gain = gain;
        Position = position;
        Pitch = pitch;
        ++Updates;
    }
    void play() override { Playing = true; }
    bool isPlaying() const override { return Playing; }
    // Only counts. The object stays alive in the provider, so a test can still read it after the
    // release, and a second release would show as 2.
    void release() override { ++Releases; }
    // A fixed value that no test sets as a pitch, so a 7 in `Pitch` can only have come from here.
    float getPitch() const override { return 7; }
    void setLooping(bool looping) override { Looping = looping; }
    bool isLooping() const override { return Looping; }

    float Gain = 0, Pitch = 0;
    CVector Position;
    int Updates = 0, Releases = 0;
    bool Playing = false, Looping = false;
};

// Hands out raw pointers and keeps the ownership. The unique_ptrs matter: the vector may move when
// it grows, but the sounds stay where they are. Sounds are never removed, so index n is the sound
// created n-th, counting from 0.
class CFakeProvider : public UPSSoundProvider
{
public:
    UPSSoundInstance *createSoundInstance(const KVMISC::CSheetId &, bool) override
    {
        Sounds.push_back(std::make_unique<CFakeSound>());
        return Sounds.back().get();
    }

    std::vector<std::unique_ptr<CFakeSound>> Sounds;
};

/// Registers the provider for the test's scope.
struct CProviderScope
{
    CProviderScope() { CParticleSystem::SoundProvider = &Provider; }
    // The pointer is global to all systems. Without the reset it would dangle after the test, and
    // tests that want no provider would find one.
    ~CProviderScope() { CParticleSystem::SoundProvider = nullptr; }
    CFakeProvider Provider;
};

} // namespace

TEST(Sound, PlaysByChanceAtEachBirthAndReleasesAtEachDeath)
{
    // The chance is a fraction, not a number out of a hundred: 1 gives a sound to each of the
    // three particles and 0 to none.
    for (const auto &[percent, created] : {std::pair{1.f, 3u}, std::pair{0.f, 0u}})
    {
        CProviderScope scope;
        CTestSystem system(1);
        auto *sound = new CPSSound;
        sound->setEmissionPercent(percent);
        system.Locateds[0]->bind(sound);
        for (int k = 0; k < 3; ++k)
            system.addParticle(0, {float(k), 0, 0});
        EXPECT_EQ(scope.Provider.Sounds.size(), created);
        // One entry for each particle, whether or not a sound was created, so that entries and
        // particles share their indices.
        ASSERT_EQ(sound->getSounds().getSize(), 3u);
        // With a chance of 0 the provider made nothing, and `Sounds[2]` below would be out of
        // range.
        if (!created)
            continue;
        // Each sound starts where its particle is.
        EXPECT_EQ(scope.Provider.Sounds[2]->Position, CVector(2, 0, 0));
        EXPECT_TRUE(scope.Provider.Sounds[2]->Playing);
        system.Locateds[0]->deleteElement(0);
        EXPECT_EQ(scope.Provider.Sounds[0]->Releases, 1);
        // Deletion moves the last particle into the freed place: particles 0, 1, 2 become 2, 1.
        // Entry 0 must therefore hold the third sound, or it would follow the wrong particle.
        EXPECT_EQ(sound->getSounds()[0], scope.Provider.Sounds[2].get());
    }
}

namespace
{

/// Particle k's value is k + 1.
class CIndexScheme : public CTestScheme<float>
{
public:
    // The constant handed to the base plays no part in `get`, which is overridden to depend on the
    // index.
    CIndexScheme() : CTestScheme<float>(0) {}
    float get(KV3D::CPSLocated *, uint32 index) const override { return float(index + 1); }
};

} // namespace

TEST(Sound, StartsWithTheGainAndPitchOfItsOwnParticle)
{
    CProviderScope scope;
    CTestSystem system(1);
    auto *sound = new CPSSound;
    sound->setGainScheme(std::make_unique<CIndexScheme>());
    sound->setPitchScheme(std::make_unique<CIndexScheme>());
    system.Locateds[0]->bind(sound);
    for (int k = 0; k < 3; ++k)
        system.addParticle(0, CVector::Null);
    ASSERT_EQ(scope.Provider.Sounds.size(), 3u);
    // The third particle has index 2 and so the value 3. A sound started with the value of index 0
    // would have 1.
    EXPECT_EQ(scope.Provider.Sounds[2]->Gain, 3);
    EXPECT_EQ(scope.Provider.Sounds[2]->Pitch, 3);
}

// Declares no `CProviderScope`, so the provider is null. The particle still gets an entry, a null
// one, and the step has to pass over it.
TEST(Sound, WithoutProviderStaysSilent)
{
    CTestSystem system(1);
    auto *sound = new CPSSound;
    system.Locateds[0]->bind(sound);
    system.addParticle(0, CVector::Null);
    ASSERT_EQ(sound->getSounds().getSize(), 1u);
    EXPECT_EQ(sound->getSounds()[0], nullptr);
    sound->step(PSPassSimulate);
}

TEST(Sound, StopsOnceAndComesBackWithoutDoublingItsSchemes)
{
    CProviderScope scope;
    CTestSystem system(1);
    auto *sound = new CPSSound;
    auto gain = std::make_unique<CTestScheme<float>>(0.5f, true);
    // Taken before the move, because `gain` is empty afterwards. The reference stays good while
    // the sound holds the scheme.
    const CTestScheme<float> &gainScheme = *gain;
    sound->setGainScheme(std::move(gain));
    system.Locateds[0]->bind(sound);
    system.addParticle(0, CVector::Null);
    system.addParticle(0, CVector::Null);
    ASSERT_EQ(scope.Provider.Sounds.size(), 2u);
    EXPECT_EQ(scope.Provider.Sounds[0]->Gain, 0.5f);

    sound->stopSound();
    // The second stop finds the entries already null, so each sound is released once and the count
    // stays 1.
    sound->stopSound();
    EXPECT_EQ(scope.Provider.Sounds[0]->Releases, 1);
    EXPECT_EQ(sound->getSounds()[0], nullptr);
    // A stopped sound must not create new instances when stepped: the provider still has the first
    // two.
    sound->step(PSPassSimulate);
    EXPECT_EQ(scope.Provider.Sounds.size(), 2u);

    sound->reactivateSound();
    sound->step(PSPassSimulate);
    // Two new sounds on top of the first two. The scheme keeps 2 entries, one for each particle;
    // making the sounds again by the path of a birth would have raised it to 4.
    EXPECT_EQ(scope.Provider.Sounds.size(), 4u);
    EXPECT_EQ(gainScheme.Entries.size(), 2u);
    EXPECT_EQ(sound->getSounds().getSize(), 2u);

    // The next step moves them.
    system.Locateds[0]->getPos()[1] = {4, 5, 6};
    sound->step(PSPassSimulate);
    // Index 3 is the second sound of the second pair, the one that belongs to particle 1, which
    // was just moved.
    EXPECT_EQ(scope.Provider.Sounds[3]->Position, CVector(4, 5, 6));
}

TEST(Sound, KeepsEachInstancesOwnPitchWhenAsked)
{
    CProviderScope scope;
    CTestSystem system(1);
    auto *sound = new CPSSound;
    // Set to 2 to differ from the 7 of the fake. The sound must be given its own 7 both at birth
    // and at the step, and never the 2.
    sound->setPitch(2);
    sound->setKeepInstancePitch(true);
    system.Locateds[0]->bind(sound);
    system.addParticle(0, CVector::Null);
    ASSERT_EQ(scope.Provider.Sounds.size(), 1u);
    EXPECT_EQ(scope.Provider.Sounds[0]->Pitch, 7);
    sound->step(PSPassSimulate);
    EXPECT_EQ(scope.Provider.Sounds[0]->Pitch, 7);
}

TEST(Light, KeepsOneEntryForEachParticleWithoutScene)
{
    CTestSystem system(1);
    auto *light = new CPSLight;
    auto color = std::make_unique<CTestScheme<CRGBA>>(CRGBA::Red, true);
    // Watches the scheme after it is handed to the light, to check that its entries follow the
    // particles just as the list of lights does.
    const CTestScheme<CRGBA> &colorScheme = *color;
    light->setColorScheme(std::move(color));
    system.Locateds[0]->bind(light);
    system.addParticle(0, CVector::Null);
    system.addParticle(0, CVector::Null);
    light->step(PSPassSimulate);
    ASSERT_EQ(light->getLights().getSize(), 2u);
    EXPECT_EQ(light->getLights()[0], nullptr);
    EXPECT_EQ(colorScheme.Entries.size(), 2u);
    // One deletion must shorten both lists. If one kept its length, later indices would point to
    // different particles in the two.
    system.Locateds[0]->deleteElement(0);
    EXPECT_EQ(light->getLights().getSize(), 1u);
    EXPECT_EQ(colorScheme.Entries.size(), 1u);
}

TEST(Light, RecordSpelledOut)
{
    CPSLight light;
    light.setName("lamp");
    light.setColor(CRGBA(1, 2, 3, 4));
    light.setAttenStart(5);
    light.setAttenEnd(6);
    // The part common to both versions: the name and the fields of a bindable that has no owner.
    // It is built once and used in the current record and in the old one.
    const KVTEST::Bytes bindable = KVTEST::CBytes().u8(4).u64(0).u32(0).str("lamp").u32(0);
    // Each of the three values is a zero byte, saying that no scheme follows, and then its
    // constant: four bytes for the color, a float for each attenuation.
    const KVTEST::Bytes values = KVTEST::CBytes().u8(0, 1, 2, 3, 4).u8(0).f32(5).u8(0).f32(6); // no scheme for any
    KVMISC::CMemStream out;
    light.serial(out);
    EXPECT_EQ(KVTEST::Bytes(out.bytes().begin(), out.bytes().end()),
              KVTEST::CBytes().u8(1).append(bindable).append(values).bytes());

    // The first version ended with a word that nothing reads.
    const KVTEST::Bytes old = KVTEST::CBytes().u8(0).append(bindable).append(values).u32(77);
    CPSLight readBack;
    // The constants read replace the schemes held before.
    readBack.setColorScheme(std::make_unique<KVTEST::CTestScheme<CRGBA>>(CRGBA::Red));
    readBack.setAttenEndScheme(std::make_unique<KVTEST::CTestScheme<float>>(1.f));
    KVMISC::CMemStream in{std::span(old)};
    readBack.serial(in);
    EXPECT_EQ(readBack.getColorScheme(), nullptr);
    EXPECT_EQ(readBack.getAttenEndScheme(), nullptr);
    EXPECT_EQ(readBack.getColor(), CRGBA(1, 2, 3, 4));
    EXPECT_EQ(readBack.getAttenStart(), 5);
    EXPECT_EQ(readBack.getAttenEnd(), 6);
    // The whole stream must be consumed, the extra last word included, or whatever follows the
    // light in a larger stream would be read from the wrong place.
    EXPECT_EQ(in.getPosition(), sint64(old.size()));
}

TEST(Sound, RefusesAStoredCountThatIsNotItsOwners)
{
    KVMISC::CSheetId::initWithoutSheet();
    // Builds a version 3 record in which only the stored count of sounds varies, so a refusal can
    // have no other cause.
    const auto record = [](uint32 count)
    {
        return KVTEST::CBytes()
            .u8(3) // version
            .u8(4)
            .u64(0)
            .u32(0)
            .str("")
            .u32(0) // bindable without owner
            .str("rain.sound")
            .u32(count)
            .u8(0)
            .f32(0.5f) // gain
            .u8(0)     // own pitch kept
            .u8(0)
            .f32(2) // pitch
            .f32(0.25f)
            .u8(1) // emission percent, spawned
            .bytes();
    };
    {
        CPSSound sound;
        // This sound has no owner and therefore no particles, so 0 is the one count that fits.
        KVTEST::loadFromBytes(sound, record(0));
        EXPECT_EQ(sound.getGain(), 0.5f);
        EXPECT_EQ(sound.getPitch(), 2);
        EXPECT_EQ(sound.getEmissionPercent(), 0.25f);
        EXPECT_TRUE(sound.getSpawn());
        EXPECT_EQ(sound.getSounds().getSize(), 0u);
    }
    // One more than the owner has, and the largest uint32. Both must be refused with an exception;
    // the second would otherwise ask for over four billion entries.
    for (const uint32 count : {1u, 4294967295u})
    {
        CPSSound sound;
        const KVTEST::Bytes bytes = record(count);
        KVMISC::CMemStream stream{std::span(bytes)};
        EXPECT_THROW(stream.serial(sound), KVMISC::EInvalidDataStream) << count;
    }
}

TEST(Sound, ReadsThePitchOfARecordOlderThanTheInstancePitch)
{
    KVMISC::CSheetId::initWithoutSheet();
    // A version 2 record has one byte less than version 3: a single zero byte stands between gain
    // and pitch instead of two, as the flag for the own pitch is absent.
    const KVTEST::Bytes record = KVTEST::CBytes()
                                     .u8(2) // version
                                     .u8(4)
                                     .u64(0)
                                     .u32(0)
                                     .str("")
                                     .u32(0) // bindable without owner
                                     .str("rain.sound")
                                     .u32(0)
                                     .u8(0)
                                     .f32(0.5f) // gain
                                     .u8(0)
                                     .f32(2) // pitch
                                     .f32(0.25f)
                                     .u8(1) // emission percent, spawned
                                     .bytes();
    CPSSound sound;
    // Set to true first, so that the false expected below proves that reading an old record resets
    // the flag and doesn't just leave it alone.
    sound.setKeepInstancePitch(true);
    KVMISC::CMemStream stream{std::span(record)};
    stream.serial(sound);
    EXPECT_FALSE(sound.getKeepInstancePitch());
    EXPECT_EQ(sound.getPitch(), 2);
    EXPECT_EQ(sound.getEmissionPercent(), 0.25f);
    EXPECT_TRUE(sound.getSpawn());
    // Reading a flag that isn't there would shift all later values by one byte. The position at
    // the very end, with the values above, shows that this didn't happen.
    EXPECT_EQ(stream.getPosition(), sint64(record.size()));
}
