/*
 * Checks the stored form of particle kinds, both alone and inside whole systems. Single kinds are
 * written to a memory stream, compared with hand-built bytes or with what was set, read into fresh
 * objects and often written again. Whole systems are built in a fixture, stored, sometimes
 * altered, then read back or expected to be refused because their tables disagree with their
 * particles or need too much memory. The helpers at the top spell out the expected bytes and make
 * schemes whose tables can be resized after binding. Tests that go through the class registry
 * register their classes before reading.
 */
#include "fixed_maker.h"
#include "particle_fixture.h"
#include "stored_systems.h"
#include "support/bytes.h"
#include "wyx/3d/particle/kinds/ps_constraint_mesh.h"
#include "wyx/3d/particle/kinds/ps_face.h"
#include "wyx/3d/particle/kinds/ps_face_look_at.h"
#include "wyx/3d/particle/kinds/ps_mesh.h"
#include "wyx/3d/particle/kinds/ps_shock_wave.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/makers/makers_int.h"
#include "wyx/3d/particle/makers/plane_basis_schemes.h"
#include "wyx/3d/particle/system/ps_attrib.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/texture/texture_grouped.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

using namespace KV3D;
using KVTEST::Bytes;
using KVTEST::CBytes;
using KVTEST::CFixedMaker;

namespace
{

/// A system of one located that holds one of each kind, with schemes, a group and a second stage.
std::vector<uint8> storedSystem()
{
    // Each kind is set up through its own typed pointer before it is bound, so the located
    // receives it with its schemes and stages in place.
    KVTEST::CParticleFixture fixture(8);
    auto *dot = new CPSDot;
    dot->setColorScheme(std::make_unique<CFixedMaker<CRGBA>>(CRGBA::Red));
    fixture.bind(dot);
    auto *quad = new CPSFaceLookAt;
    quad->setTextureGroup(new CTextureGrouped);
    quad->setTextureIndexScheme(std::make_unique<CFixedMaker<sint32>>(1));
    quad->enableMultiTexture();
    quad->activateIndependantSizes();
    quad->setMotionBlurCoeff(1);
    fixture.bind(quad);
    auto *face = new CPSFace;
    face->hintRotateTheSame(3, 1, 2);
    fixture.bind(face);
    auto *fan = new CPSFanLight(5);
    fan->setSizeScheme(std::make_unique<CFixedMaker<float>>(1.f));
    fixture.bind(fan);
    fixture.bind(new CPSShockWave(4, 0.5f));
    // The three particles come last, so all five kinds are already bound and follow the births
    // themselves.
    fixture.add(3);

    return KVTEST::storedBytes(fixture.System);
}

// Gives the record of one kind alone, without the class name or pointer that a whole system stores
// around it. The parameter is not const because the same `serial` both writes and reads; here the
// stream starts empty and collects what is written.
Bytes bytesOf(CPSParticle &kind)
{
    KVMISC::CMemStream stream;
    kind.serial(stream);
    return {stream.bytes().begin(), stream.bytes().end()};
}

/// The particle base of a kind named `name`, unbound, with neither flag.
Bytes particleBytes(const std::string &name)
{
    // Everything but the name is fixed. A kind compared with these bytes must therefore keep the
    // default settings of its base, such as its level of detail and lighting, or the comparison
    // fails in this part rather than in the kind's own fields.
    return CBytes().u8(3).u8(4).u64(0).u32(0).str(name).u32(0).u8(0, 0);
}

/// A colour, size or 2D angle without a scheme.
Bytes constantColor(CRGBA color)
{
    // Two leading bytes, then the value as four single bytes: (1, 2, 3, 4) gives 1, 0, 1, 2, 3, 4.
    return CBytes().u8(1).u8(0).u8(color.R, color.G, color.B, color.A);
}

// The counterpart for one float, with the same two leading bytes. A size and an angle have the
// same form, so only their place in the record tells them apart.
Bytes constantFloat(float value)
{
    return CBytes().u8(1).u8(0).f32(value);
}

/// A texture slot holding neither a group nor a texture: a null pointer.
const Bytes NoTexture = CBytes().u8(2).u8(0).u64(0).u32(0);
/// A material of `mode`, depth test on.
Bytes materialBytes(CPSMaterial::TBlendingMode mode)
{
    // The mode takes four bytes and the depth test flag one, so with the leading version the
    // material is six bytes long.
    return CBytes().u8(3).u32(mode).u8(0x01);
}

/// A quad of colour (1, 2, 3, 4) and size 0.5, alpha blended, without a second texture stage.
template <class T>
T *makeQuad(T *quad)
{
    // Returns the type it was given, so that a case can go on with the setters that only its own
    // kind has. The values match `quadBytes` one for one; changing one here means changing it
    // there.
    quad->setName("quad");
    quad->setColor(CRGBA(1, 2, 3, 4));
    quad->setSize(0.5f);
    quad->setBlendingMode(CPSMaterial::AlphaBlend);
    return quad;
}

// The part of the record that both face kinds share, for a quad from `makeQuad`. Size comes before
// colour here, while the fan light and the shock wave write colour first. Version 1 ends with the
// material; version 2 goes on with the second texture stage.
Bytes quadBytes(uint8 version = 2)
{
    CBytes quad;
    quad.u8(version)
        .append(particleBytes("quad"))
        .append(constantFloat(0.5f))
        .append(constantColor(CRGBA(1, 2, 3, 4)))
        .append(NoTexture)
        .append(materialBytes(CPSMaterial::AlphaBlend));
    if (version >= 2)
        quad.u8(2).u8(0x01).f32(1); // second stage off; only the touched bit, then the bump factor
    return quad;
}

/// Changes the tables of a scheme with memory, as (room, values), after its owner fitted them.
using TResizeTables = std::function<void(uint32, uint32)>;

/// A scheme that keeps the values of a `Blender` for each particle, and what resizes its tables.
template <class Memory, class Blender>
std::pair<std::unique_ptr<Memory>, TResizeTables> memoryScheme()
{
    auto memory = std::make_unique<Memory>();
    memory->setScheme(std::make_unique<Blender>());
    // Taken before the scheme is moved away. Moving a unique_ptr hands over ownership but leaves
    // the object where it is, so this pointer stays good for as long as the kind that receives the
    // scheme keeps it.
    Memory *kept = memory.get();
    // The resizing function owns nothing: it may be called only while the new owner of the scheme
    // is alive and has not replaced it.
    return {std::move(memory), [kept](uint32 capacity, uint32 count) { kept->resize(capacity, count); }};
}

/// Binds the kind that `make` gives to a fixture, and gives it a scheme with memory through `set`.
template <class Memory, class Blender, class Make, class Set>
std::function<TResizeTables(KVTEST::CParticleFixture &)> boundWith(Make make, Set set)
{
    // Both callables are captured by copy, because the function returned here outlives this call
    // and sits in a table of cases. Nothing is bound until it runs, so each case can bind into a
    // fixture of its own.
    return [make, set](KVTEST::CParticleFixture &fixture)
    {
        // The scheme goes on to the bound kind, while the resizing function goes back to the test,
        // which uses it to put the tables out of step with the owner.
        auto [scheme, resize] = memoryScheme<Memory, Blender>();
        set(fixture.bind(make()), std::move(scheme));
        return resize;
    };
}

} // namespace

// Writing and reading are each held against the same hand-built bytes. A plain round trip would
// miss two fields that are swapped in the same way in both directions; these bytes show it.
TEST(PSKindsRecord, EachRecordSpelledOut)
{
    const struct
    {
        const char *Kind;
        std::function<std::unique_ptr<CPSParticle>()> Make;
        Bytes Stored;
    } cases[] = {
        {"face look-at",
         []
         {
             // The float settings all differ (0.5, 32, 2, 0.75 and 0.25), so any two that changed
             // places would change the bytes.
             auto *quad = makeQuad(new CPSFaceLookAt);
             quad->setAngle2D(32);
             quad->setMotionBlurCoeff(2);
             quad->setMotionBlurThreshold(0.75f);
             quad->activateIndependantSizes();
             quad->getSecondSize().setSize(0.25f);
             quad->setAlignOnMotion(true);
             quad->setAlignOnZAxis(true);
             return std::unique_ptr<CPSParticle>(quad);
         },
         CBytes()
             .u8(6)
             .append(quadBytes())
             .append(constantFloat(32))
             .f32(2, 0.75f) // stretching and its threshold
             .u8(1)         // a second size follows
             .append(constantFloat(0.25f))
             .u8(1, 1)}, // aligned on motion, up along world z
        {"face",
         []
         {
             // The basis is stored as six floats, J then K: 0, 1, 0 and 0, 0, 1. The three
             // arguments of the rotation hint follow it in the order in which they are given.
             auto *quad = makeQuad(new CPSFace);
             quad->setPlaneBasis(CPlaneBasis(CVector::J, CVector::K));
             quad->hintRotateTheSame(3, 1, 2);
             return std::unique_ptr<CPSParticle>(quad);
         },
         CBytes()
             .u8(1)
             .append(quadBytes())
             .u8(1)
             .u64(0)
             .f32(0, 1, 0, 0, 0, 1) // basis without a scheme: X then Y
             .u32(3)
             .f32(1, 2)}, // orientations and their speed bounds
        {"fan light",
         []
         {
             auto *fan = new CPSFanLight(5);
             fan->setName("fan");
             fan->setColor(CRGBA(5, 6, 7, 8));
             fan->setSize(2);
             fan->setAngle2D(16);
             fan->setBlendingMode(CPSMaterial::Add);
             fan->setPhaseSmoothing(2);
             fan->setFluctuationFactor(3);
             // The setter takes turns a second, but the record holds 256ths of a turn: 2 * 256 =
             // 512.
             fan->setFlickerSpeed(2);
             return std::unique_ptr<CPSParticle>(fan);
         },
         CBytes()
             .u8(3)
             .append(particleBytes("fan"))
             .append(constantColor(CRGBA(5, 6, 7, 8)))
             .append(constantFloat(2))
             .append(constantFloat(16))
             .u32(5) // blades
             .append(materialBytes(CPSMaterial::Add))
             .u32(2)
             .f32(3)
             .u64(0)     // smoothing, fluctuation, no texture
             .f32(512)}, // the flicker speed, in 256ths of a turn a second
        {"shock wave",
         []
         {
             // The two constructor arguments are stored near the end, after the material and
             // together with the U factor, and not at the start of the wave's own fields.
             auto *wave = new CPSShockWave(12, 0.5f);
             wave->setName("wave");
             wave->setColor(CRGBA(9, 10, 11, 12));
             wave->setSize(3);
             // K then I, stored as 0, 0, 1 and 1, 0, 0. Unlike the face's axes these are not in
             // the order of the coordinates, so a swap of X and Y would show.
             wave->setPlaneBasis(CPlaneBasis(CVector::K, CVector::I));
             wave->setAngle2D(8);
             wave->setBlendingMode(CPSMaterial::Modulate);
             wave->setUFactor(4);
             return std::unique_ptr<CPSParticle>(wave);
         },
         CBytes()
             .u8(2)
             .append(particleBytes("wave"))
             .append(constantColor(CRGBA(9, 10, 11, 12)))
             .append(constantFloat(3))
             .append(NoTexture)
             .u8(1)
             .u64(0)
             .f32(0, 0, 1, 1, 0, 0)
             .append(constantFloat(8))
             .append(materialBytes(CPSMaterial::Modulate))
             .u32(12)
             .f32(0.5f, 4)}, // segments, ring width, U factor
    };
    // The registry makes an object from a class name only if that class has been registered, so
    // this comes before the loop that calls `create`.
    KVTEST::registerRecordClasses();
    for (const auto &[kind, make, stored] : cases)
    {
        const std::unique_ptr<CPSParticle> written = make();
        EXPECT_EQ(bytesOf(*written), stored) << kind;
        // A fresh object reads every field back; names are skipped on reading.
        std::unique_ptr<CPSParticle> readBack(
            dynamic_cast<CPSParticle *>(KVMISC::CClassRegistry::create(written->getClassName())));
        // The cast gives null both when `create` returns null and when it returns an object that
        // is no particle, so this one check covers both before the object is used.
        ASSERT_NE(readBack, nullptr) << kind;
        // Without this the second comparison would fail on the name alone.
        readBack->setName(written->getName());
        KVMISC::CMemStream in{std::span(stored)};
        readBack->serial(in);
        // The position must reach the end of the bytes: a reader that stopped early, leaving a
        // trailing field at its default, could otherwise go unnoticed.
        EXPECT_EQ(size_t(in.getPosition()), stored.size()) << kind;
        EXPECT_EQ(bytesOf(*readBack), stored) << kind;
    }
}

// The kind now writes version 6, so records of earlier versions can only be put together by hand.
// The results are checked through getters, as writing the object again would not give the old
// bytes.
TEST(PSKindsRecord, OlderFaceLookAtsKeepTheDefaultsOfWhatTheyLack)
{
    // A byte saying that the size is there, then the size itself, in the same form as in the
    // current record.
    const Bytes secondSize = CBytes().u8(1).append(constantFloat(0.25f));
    const struct
    {
        // Each row goes one step further: version 1 ends after the stretching, version 2 adds a
        // second size and version 3 the flag for alignment on motion. In the version 4 row three
        // zero bytes turn off the second size and both alignments.
        uint8 Version;
        Bytes Stored;
        bool SecondSize;
        bool AlignOnMotion;
    } cases[] = {
        {1, CBytes().u8(1).append(quadBytes()).append(constantFloat(0)).f32(0), false, false},
        {2, CBytes().u8(2).append(quadBytes()).append(constantFloat(0)).f32(0).append(secondSize), true, false},
        {3, CBytes().u8(3).append(quadBytes()).append(constantFloat(0)).f32(0).append(secondSize).u8(1), true, true},
        // A first quad holds no second stage.
        {4, CBytes().u8(4).append(quadBytes(1)).append(constantFloat(0)).f32(0).u8(0, 0, 0), false, false},
    };
    for (const auto &c : cases)
    {
        // A new object for each row, so a field that the record lacks shows the constructor's
        // default and not a value left from the row before.
        CPSFaceLookAt quad;
        KVMISC::CMemStream in{std::span(c.Stored)};
        quad.serial(in);
        // The version is turned into an int for the message because a stream prints a uint8 as a
        // character.
        EXPECT_EQ(size_t(in.getPosition()), c.Stored.size()) << int(c.Version);
        EXPECT_EQ(quad.hasIndependantSizes(), c.SecondSize) << int(c.Version);
        EXPECT_EQ(quad.getAlignOnMotion(), c.AlignOnMotion) << int(c.Version);
        // The first three rows do not store this flag and the fourth stores it as off, so false is
        // right for all of them.
        EXPECT_FALSE(quad.getAlignOnZAxis()) << int(c.Version);
        // The colour lies inside the quad's part, so it also shows that both versions of that part
        // were read in the right order.
        EXPECT_EQ(quad.getColor(), CRGBA(1, 2, 3, 4)) << int(c.Version);
    }
}

// The undamaged record is read first. If it did not read back whole, what the damaged copies show
// would mean little.
TEST(PSKindsRecord, ASystemOfEveryKindReadsBackAndSurvivesDamage)
{
    KVTEST::registerRecordClasses();
    const std::vector<uint8> stored = storedSystem();
    {
        KVMISC::CMemStream stream{std::span(stored)};
        std::unique_ptr<CParticleSystem> system;
        stream.serialPlainPtr(system);
        EXPECT_EQ(size_t(stream.getPosition()), stored.size());
        ASSERT_NE(system, nullptr);
        const auto *located = dynamic_cast<const CPSLocated *>(system->getProcess(0));
        ASSERT_NE(located, nullptr);
        // The dot, the face look-at, the face, the fan light and the shock wave.
        EXPECT_EQ(located->getNbBoundObjects(), 5u);
    }
    // The kinds' records follow their class names, the first one the dot's.
    KVTEST::readDamagedSystems(stored, "CPSDot");
}

// A reader must bound what it allocates by more than the length of the record, since a few bytes
// can ask for tables as large as the largest located. One such kind has to pass, and eighty have
// to be refused both by the writer and by the reader.
TEST(PSKindsRecord, MeshesAndSharedOrientationsChargeTheRoomTheyKeepForTheirOwnersParticles)
{
    const struct
    {
        const char *Kind;
        std::function<CPSParticle *()> Make;
    } cases[] = {
        {"mesh", [] { return new CPSMesh("mesh.shape"); }},
        {"face",
         []
         {
             auto *face = new CPSFace;
             // Sharing orientations is what makes a face keep entries for its owner's particles,
             // so the hint is needed in this case and in the constraint mesh's. A mesh is tested
             // without any such call.
             face->hintRotateTheSame(1, 0, 1);
             return face;
         }},
        {"constraint mesh",
         []
         {
             auto *meshes = new CPSConstraintMesh;
             meshes->hintRotateTheSame(1, 0, 1);
             return meshes;
         }},
    };
    KVTEST::registerRecordClasses();
    // Each keeps an entry for each particle its owner has room for, which its record of a few bytes does not hold:
    // one on the largest located reads back, eighty would ask for 20 MB or more. Such a system is not written, so
    // its record is that of a smaller room, made the largest.
    constexpr uint32 SmallRoom = 4321;
    for (const auto &[kind, make] : cases)
    {
        // Eighty kinds that ask for 20 MB together take about a quarter of a megabyte each. That
        // is more than the 16 MiB granted to a small record, while a single one stays far below
        // it.
        for (const uint32 count : {1u, 80u})
        {
            std::vector<uint8> stored;
            {
                // A single kind can be written at the largest room directly. Eighty must start
                // from the small room, because the writer would refuse them at the largest.
                KVTEST::CParticleFixture fixture(count == 1 ? PSMaxArraySize - 1 : SmallRoom);
                for (uint32 k = 0; k < count; ++k)
                    fixture.bind(make());
                if (count != 1)
                {
                    KVTEST::CParticleFixture largest(PSMaxArraySize - 1);
                    for (uint32 k = 0; k < count; ++k)
                        largest.bind(make());
                    // `serialPlainPtr` works on a pointer variable, which it sets when reading, so
                    // the address needs a variable of its own even for writing.
                    CParticleSystem *system = &largest.System;
                    KVMISC::CMemStream out;
                    EXPECT_THROW(out.serialPlainPtr(system), KVMISC::EStream) << kind << ", not written";
                }
                stored = KVTEST::storedBytes(fixture.System);
            }
            if (count != 1)
            {
                // The room as it stands in the record, low byte first: 4321 is 0x10E1, so the
                // bytes are E1, 10, 00, 00.
                const uint8 small[] = {SmallRoom & 0xff, SmallRoom >> 8, 0, 0};
                // Raises each occurrence of the small room to the largest by rewriting its two low
                // bytes. The two high bytes stay 0, so the largest room has to fit in 16 bits. Any
                // other field holding 4321 would be changed too, which is why the number should be
                // one that nothing else in the record uses. The search goes on from the second
                // byte of the match just rewritten.
                for (auto at = stored.begin(); (at = std::search(at, stored.end(), small, small + 4)) != stored.end();)
                {
                    *at++ = (PSMaxArraySize - 1) & 0xff;
                    *at = (PSMaxArraySize - 1) >> 8;
                }
            }
            KVMISC::CMemStream in{std::span(stored)};
            std::unique_ptr<CParticleSystem> read;
            bool overflowed = false;
            // Only an overflow counts as the expected refusal. Any other exception leaves the test
            // and fails it, so a record broken by the rewriting cannot pass for one that asks for
            // too much.
            try
            {
                in.serialPlainPtr(read);
            }
            catch (const KVMISC::EStreamOverflow &)
            {
                overflowed = true;
            }
            EXPECT_EQ(overflowed, count != 1) << kind << ", " << count;
        }
    }
}

// The largest sample tables that the plane-basis setters take are built on reading from a few bytes of record: they
// still read back beside the room that the largest located and its face set aside.
TEST(PSKindsRecord, AFaceOfTheLargestPlaneBasisTableReadsBackOnTheLargestLocated)
{
    // Two schemes that build a large table from little data: the spinner from a number of samples,
    // the gradient from two keys and a number of steps.
    const struct
    {
        const char *Scheme;
        std::function<std::unique_ptr<CPSAttribMaker<CPlaneBasis>>()> Make;
        uint32 Samples;
    } cases[] = {
        {"spinner",
         []
         {
             auto spinner = std::make_unique<CPSBasisSpinner>();
             // The table gets one entry more than the number set here, so the expected size is
             // MaxSamples + 1.
             spinner->getFunctor().setNumSamples(CSpinnerFunctor::MaxSamples);
             return spinner;
         },
         CSpinnerFunctor::MaxSamples + 1},
        {"gradient",
         []
         {
             // The table runs from the first key to the second in the largest number of steps.
             // Only the two keys count as values, so `getNumValues` is 2 however long the table
             // is.
             const CPlaneBasis keys[] = {CPlaneBasis(CVector::I), CPlaneBasis(CVector::J)};
             return std::make_unique<CPSPlaneBasisGradient>(keys, 2, MaxTableIndexOf<CPlaneBasis>);
         },
         MaxTableIndexOf<CPlaneBasis> + 1},
    };
    KVTEST::registerRecordClasses();
    for (const auto &[scheme, make, samples] : cases)
    {
        // The fixture lives in a scope of its own, so the room and the table of the written system
        // are released before the reader builds them again.
        std::vector<uint8> stored;
        {
            KVTEST::CParticleFixture fixture(PSMaxArraySize - 1);
            fixture.bind(new CPSFace).setPlaneBasisScheme(make());
            stored = KVTEST::storedBytes(fixture.System);
        }
        KVMISC::CMemStream in{std::span(stored)};
        std::unique_ptr<CParticleSystem> read;
        // An assertion rather than an expectation, because `read` is dereferenced right after it.
        ASSERT_NO_THROW(in.serialPlainPtr(read)) << scheme;
        const auto *located = dynamic_cast<const CPSLocated *>(read->getProcess(0));
        ASSERT_NE(located, nullptr) << scheme;
        const auto *face = dynamic_cast<const CPSFace *>(located->getBoundObject(0));
        ASSERT_NE(face, nullptr) << scheme;
        const CPSAttribMaker<CPlaneBasis> *basis = face->getPlaneBasisScheme();
        // The type of the scheme that was read picks the check. A scheme that is missing or of a
        // third type falls to the second branch and fails its assertion there.
        if (const auto *spinner = dynamic_cast<const CPSBasisSpinner *>(basis))
            EXPECT_EQ(spinner->getFunctor().getSamples().size(), samples) << scheme;
        else
        {
            const auto *gradient = dynamic_cast<const CPSPlaneBasisGradient *>(basis);
            ASSERT_NE(gradient, nullptr) << scheme;
            EXPECT_EQ(gradient->getFunctor().getNumValues(), 2u) << scheme;
            // At 1 the gradient gives its last key, so the rebuilt table must reach its end with
            // J.
            EXPECT_EQ(gradient->get(1.f), CPlaneBasis(CVector::J)) << scheme;
        }
    }
}

// The names are given by the objects themselves when they are made. They are held here as exact
// strings, so renaming one is a change that this test reports.
TEST(ParticleClassNames, ObjectsMadeByTheRegistryNameThemselvesWhenNamesAreKept)
{
    // The names cannot be worked out from the class names: a CPSDot is called "point", a CPSTurbul
    // "Turbulence", and CPSZoneRectangle keeps its prefix while its neighbours drop theirs.
    const struct
    {
        const char *ClassName;
        const char *Name;
    } cases[] = {
        {"CPSSound", "sound"},
        {"CPSMesh", "Mesh"},
        {"CPSDot", "point"},
        {"CPSSpring", "Spring"},
        {"CPSDirectionnalForce", "DirectionnalForce"},
        {"CPSGravity", "Gravity"},
        {"CPSBrownianForce", "BrownianForce"},
        {"CPSCentralGravity", "CentralGravity"},
        {"CPSFluidFriction", "FluidFriction"},
        {"CPSTurbul", "Turbulence"},
        {"CPSCylindricVortex", "Cylindric Vortex"},
        {"CPSMagneticForce", "MagneticForce"},
        {"CPSEmitterOmni", "EmitterOmni"},
        {"CPSEmitterDirectionnal", "DirectionnalEmitter"},
        {"CPSEmitterRectangle", "EmitterRectangle"},
        {"CPSEmitterConic", "EmitterConic"},
        {"CPSSphericalEmitter", "spherical emitter"},
        {"CPSRadialEmitter", "RadialEmitter"},
        {"CPSZonePlane", ""},
        {"CPSZoneSphere", "ZoneSphere"},
        {"CPSZoneDisc", "ZoneDisc"},
        {"CPSZoneRectangle", "CPSZoneRectangle"},
        {"CPSZoneCylinder", "ZoneCylinder"},
    };
    KVTEST::registerRecordClasses();
    // `LoadNames` is shared by all systems, so it must not stay on for the tests that follow. The
    // destructor turns it off even when an assertion leaves the test early. It sets false and does
    // not restore an earlier value, so it counts on the flag being off before.
    struct CKeepNames
    {
        CKeepNames() { CParticleSystem::LoadNames = true; }
        ~CKeepNames() { CParticleSystem::LoadNames = false; }
    } keepNames;
    for (const auto &[className, name] : cases)
    {
        // The common base of sounds, particles, forces, emitters and zones, so one cast serves
        // every row.
        std::unique_ptr<CPSLocatedBindable> made(
            dynamic_cast<CPSLocatedBindable *>(KVMISC::CClassRegistry::create(className)));
        ASSERT_NE(made, nullptr) << className;
        EXPECT_EQ(made->getName(), name) << className;
    }
}

// Reading into an object whose depth test is on shows whether an off flag in the record is really
// applied.
TEST(PSKindsRecord, ADepthTestStoredOffStaysOff)
{
    const struct
    {
        const char *Kind;
        std::function<CPSParticle *()> Make;
    } cases[] = {
        {"dot", [] { return new CPSDot; }},
        {"fan light", [] { return new CPSFanLight(5); }},
        {"shock wave", [] { return new CPSShockWave(4, 0.5f); }},
        {"face look-at", [] { return new CPSFaceLookAt; }},
        {"face", [] { return new CPSFace; }},
    };
    for (const auto &[kind, make] : cases)
    {
        const std::unique_ptr<CPSParticle> written(make());
        // The material is reached from the particle by a cast across to another base of the same
        // object. With a reference, a kind without a material would throw here instead of giving
        // null.
        auto &material = dynamic_cast<CPSMaterial &>(*written);
        // The check depends on this default: if new objects started with the test off, the read at
        // the end would pass even if the flag were ignored.
        ASSERT_TRUE(material.isZTestEnabled()) << kind;
        material.enableZTest(false);
        const Bytes stored = bytesOf(*written);
        // Writing goes through the same function as reading and could change the object, so the
        // live flag is checked again after it.
        EXPECT_FALSE(material.isZTestEnabled()) << kind << ", once written";
        // Made by the same factory as the written one, so this test needs no registered classes.
        const std::unique_ptr<CPSParticle> readBack(make());
        KVMISC::CMemStream in{std::span(stored)};
        readBack->serial(in);
        EXPECT_FALSE(dynamic_cast<CPSMaterial &>(*readBack).isZTestEnabled()) << kind;
    }
}

// Whatever the setters accept must also be accepted by the reader, or a system could be stored and
// then not loaded. The cases therefore use the ends of each range, and the switches that bring
// optional parts into the record.
TEST(PSKindsRecord, EverySettersExtremesReadBackEqual)
{
    using TOperator = CPSMultiTexturedParticle::TOperator;
    // The largest finite float: a reader that did arithmetic on it before storing it could easily
    // turn it into infinity.
    constexpr float Huge = std::numeric_limits<float>::max();
    // The smallest positive float, far below the normal range. It would become 0 if a value were
    // flushed or converted on the way.
    constexpr float Tiny = std::numeric_limits<float>::denorm_min();
    // Leaves the depth test off, the opposite of its default, and sets a bias that `materialBytes`
    // does not cover.
    const auto material = [](CPSMaterial &kind, CPSMaterial::TBlendingMode mode, float bias)
    {
        kind.setBlendingMode(mode);
        kind.enableZTest(false);
        kind.getMaterial().setZBias(bias);
    };
    // Moves the settings of the particle base off their defaults. Only some cases call this, so
    // both states of the base are stored in the course of the loop.
    const auto particle = [](CPSParticle &kind)
    {
        kind.enableGlobalColorLighting(true);
        kind.disableAutoLOD();
        kind.setLOD(2);
    };
    // Each kind at the ends of what its setters take; the record of what is read back must be the one written.
    const struct
    {
        const char *Kind;
        std::function<CPSParticle *()> Make;
    } cases[] = {
        {"dot",
         [&]
         {
             auto *dot = new CPSDot;
             particle(*dot);
             dot->setColor(CRGBA(0, 0, 0, 0));
             material(*dot, CPSMaterial::AlphaTest, -Huge);
             return dot;
         }},
        {"dot with a scheme",
         [&]
         {
             auto *dot = new CPSDot;
             // Replaces the constant colour with a scheme, the other form in which a colour can be
             // stored.
             dot->setColorScheme(std::make_unique<CFixedMaker<CRGBA>>(CRGBA::White));
             material(*dot, CPSMaterial::Modulate, Tiny);
             return dot;
         }},
        {"fan light, fewest blades",
         [&]
         {
             auto *fan = new CPSFanLight(3);
             particle(*fan);
             fan->setPhaseSmoothing(2);
             fan->setFluctuationFactor(-Huge);
             fan->setSize(Huge);
             fan->setAngle2D(-Huge);
             fan->setTexture(new CTextureFile("fan.tga"));
             material(*fan, CPSMaterial::AlphaBlend, Huge);
             return fan;
         }},
        {"fan light, most blades",
         [&]
         {
             // Smoothing and blades are raised by turns: with 3 blades the smoothing goes to 2,
             // the blades then to 2 + PhaseRowSize, the smoothing to its last row, and the blades
             // to that row + PhaseRowSize. Keep this order, so that neither setter is asked for
             // its extreme while the other still has its starting value.
             auto *fan = new CPSFanLight(3);
             fan->setPhaseSmoothing(2);
             fan->setNbFans(2 + CPSFanLight::PhaseRowSize);
             fan->setPhaseSmoothing(CPSFanLight::PhaseRows - 1);
             fan->setNbFans(CPSFanLight::PhaseRows - 1 + CPSFanLight::PhaseRowSize);
             return fan;
         }},
        {"shock wave, fewest segments",
         [&]
         {
             auto *wave = new CPSShockWave(CPSShockWave::MinSegs, -Huge);
             particle(*wave);
             wave->setUFactor(Huge);
             // Neither axis has unit length, and one is zero. A reader that normalised them would
             // change the bytes, so they must be kept as given.
             wave->setPlaneBasis(CPlaneBasis(CVector(0, 0, 0), CVector(Huge, -Huge, Tiny)));
             wave->setTextureGroup(new CTextureGrouped);
             // A negative index matches no texture of a group, yet it has to be stored as it is
             // and not brought into a range.
             wave->setTextureIndex(std::numeric_limits<sint32>::min());
             material(*wave, CPSMaterial::Add, -Tiny);
             return wave;
         }},
        {"shock wave, most segments",
         [&]
         {
             auto *wave = new CPSShockWave(CPSShockWave::MaxSegs, Huge);
             wave->setTextureGroup(new CTextureGrouped);
             wave->setTextureIndexScheme(std::make_unique<CFixedMaker<sint32>>(std::numeric_limits<sint32>::max()));
             wave->setColorScheme(std::make_unique<CFixedMaker<CRGBA>>(CRGBA::Red));
             return wave;
         }},
        {"face look-at",
         [&]
         {
             // Turns on the optional parts together: independent sizes with a scheme, both
             // alignments, the second stage and the alternate textures. Each adds fields to the
             // record, so this is the case that shows a field read at the wrong place.
             auto *quad = new CPSFaceLookAt(new CTextureFile("quad.tga"));
             particle(*quad);
             quad->setMotionBlurCoeff(-Huge);
             quad->setMotionBlurThreshold(Huge);
             quad->activateIndependantSizes();
             quad->getSecondSize().setSizeScheme(std::make_unique<CFixedMaker<float>>(Tiny));
             quad->setAlignOnMotion(true);
             quad->setAlignOnZAxis(true);
             quad->setTextureIndex(std::numeric_limits<sint32>::max());
             quad->enableMultiTexture();
             // This operator makes use of the bump factor set next; other cases check that the
             // factor is kept under operators that do not.
             quad->setMainOperation(TOperator::EnvBumpMap);
             quad->setBumpFactor(-Huge);
             quad->setSecondTexture(new CTextureFile("bump.tga"));
             quad->setScrollSpeed(0, {Huge, -Huge});
             quad->setScrollSpeed(1, {Tiny, -Tiny});
             quad->setUseLocalDate(true);
             quad->setUseLocalDateAlt(true);
             quad->enableAlternateTex();
             quad->setAlternateOperation(TOperator::Decal);
             quad->setAlternateSecondTexture(new CTextureFile("alternate.tga"));
             quad->setAlternateScrollSpeed(0, {-Huge, Huge});
             quad->setAlternateScrollSpeed(1, {1, -1});
             material(*quad, CPSMaterial::AlphaTest, Huge);
             return quad;
         }},
        {"face look-at with a group",
         [&]
         {
             // Has a group where the case before has a single texture, and leaves the alternate
             // stage and the second size off.
             auto *quad = new CPSFaceLookAt;
             quad->setTextureGroup(new CTextureGrouped);
             quad->setTextureIndex(std::numeric_limits<sint32>::min());
             quad->enableMultiTexture();
             quad->setMainOperation(TOperator::Add);
             quad->setMotionBlurCoeff(Tiny);
             quad->setMotionBlurThreshold(-Huge);
             return quad;
         }},
        {"face, most shared orientations",
         [&]
         {
             auto *face = new CPSFace;
             particle(*face);
             // The distance between these bounds is twice the largest float and would overflow to
             // infinity. The bounds themselves have to be stored, not a start and a width.
             face->hintRotateTheSame(CPSFace::MaxStoredConfigurations, -Huge, Huge);
             face->setPlaneBasisScheme(std::make_unique<CFixedMaker<CPlaneBasis>>());
             return face;
         }},
        {"mesh",
         [&]
         {
             // A name of 1006 characters, to show that the reader takes a long string without
             // cutting or refusing it.
             auto *mesh = new CPSMesh(std::string(1000, 'm') + ".shape");
             particle(*mesh);
             mesh->setSize(-Huge);
             mesh->setAngle2D(Huge);
             mesh->setPlaneBasis(CPlaneBasis(CVector(Tiny, 0, -Tiny), CVector(0, Huge, 0)));
             return mesh;
         }},
        {"constraint mesh",
         [&]
         {
             auto *meshes = new CPSConstraintMesh;
             particle(*meshes);
             std::vector<std::string> names;
             for (uint32 k = 0; k < 100; ++k)
                 names.push_back("mesh" + std::to_string(k) + ".shape");
             meshes->setShapeList(names.data(), uint32(names.size()));
             // Here the lower bound is above the upper one. The setter takes them like this, so
             // the reader must neither refuse nor reorder them.
             meshes->hintRotateTheSame(CPSConstraintMesh::ConstraintMeshMaxNumPrerotatedModels, Huge, -Huge);
             for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
                 meshes->forceStageModulationByColor(stage, true);
             meshes->forceVertexColorLighting(true);
             meshes->setTexAnimType(CPSConstraintMesh::StageTexAnim);
             CStageTexAnim anim;
             anim.Translation = {Huge, -Huge};
             anim.ScaleRateAccel = {Tiny, -Tiny};
             anim.RotationAccel = -Huge;
             // The last stage that exists, so an index one too high or a loop one too short would
             // lose this animation.
             meshes->setGlobalTexAnim(IDRV_MAT_MAXTEXTURES - 1, anim);
             meshes->restartGlobalAnimOnNewElement(true);
             meshes->setMorphPosition(-Huge);
             meshes->setColor(CRGBA(255, 0, 255, 0));
             return meshes;
         }},
        {"constraint mesh with a morph scheme",
         [&]
         {
             auto *meshes = new CPSConstraintMesh;
             // The morph position comes from a scheme here and from a constant in the case before,
             // which covers both forms.
             meshes->setMorphPositionScheme(std::make_unique<CFixedMaker<float>>(Huge));
             meshes->setPlaneBasisScheme(std::make_unique<CFixedMaker<CPlaneBasis>>());
             return meshes;
         }},
    };
    KVTEST::registerRecordClasses();
    // Schemes are stored as pointers to objects of a named class, so reading one needs that class
    // in the registry. This is the only test here that stores a fixed maker of plane bases, and it
    // registers the class itself.
    CFixedMaker<CPlaneBasis>::registerOnce();
    for (const auto &[kind, make] : cases)
    {
        const std::unique_ptr<CPSParticle> written(make());
        const Bytes stored = bytesOf(*written);
        std::unique_ptr<CPSParticle> readBack(
            dynamic_cast<CPSParticle *>(KVMISC::CClassRegistry::create(written->getClassName())));
        ASSERT_NE(readBack, nullptr) << kind;
        KVMISC::CMemStream in{std::span(stored)};
        // If the read throws, the position and the bytes that follow mean nothing, so the test
        // stops here.
        ASSERT_NO_THROW(readBack->serial(in)) << kind;
        EXPECT_EQ(size_t(in.getPosition()), stored.size()) << kind;
        // Neither object was given a name, so nothing has to be copied over before the bytes are
        // compared.
        EXPECT_EQ(bytesOf(*readBack), stored) << kind;
        // Equal bytes only speak for what is in the record. Asking both objects for their level of
        // detail would also show a setting that neither record holds.
        EXPECT_EQ(readBack->getLOD(), written->getLOD()) << kind;
    }
}

// Dropping an unused setting would make a smaller record but lose it for good: a threshold set
// while there is no stretching would be gone once stretching is turned on.
TEST(PSKindsRecord, SettingsThatTheirModeLeavesUnusedReadBack)
{
    // Each is kept for the mode that uses it, which may be set after reading.
    const struct
    {
        const char *Setting;
        std::function<void(CPSFaceLookAt &)> Set;
        // Returns a float for every row so that one table can hold them all. The texture indices 9
        // and -9 are small whole numbers, which a float holds exactly.
        std::function<float(const CPSFaceLookAt &)> Get;
        // Must differ from what a new quad has, since otherwise a setting missing from the record
        // would read back as right.
        float Value;
    } cases[] = {
        {"stretch threshold without stretching", [](CPSFaceLookAt &quad) { quad.setMotionBlurThreshold(7); },
         [](const CPSFaceLookAt &quad) { return quad.getMotionBlurThreshold(); }, 7},
        {"bump factor under another operator",
         [](CPSFaceLookAt &quad)
         {
             quad.enableMultiTexture();
             quad.setMainOperation(CPSMultiTexturedParticle::TOperator::Add);
             quad.setBumpFactor(3);
         },
         [](const CPSFaceLookAt &quad) { return quad.getBumpFactor(); }, 3},
        {"bump factor without a second stage", [](CPSFaceLookAt &quad) { quad.setBumpFactor(4); },
         [](const CPSFaceLookAt &quad) { return quad.getBumpFactor(); }, 4},
        {"second size while the sizes are not independent",
         [](CPSFaceLookAt &quad) { quad.getSecondSize().setSize(6); },
         [](const CPSFaceLookAt &quad) { return quad.getSecondSize().getSize(); }, 6},
        {"texture index beside a texture", [](CPSFaceLookAt &quad) { quad.setTextureIndex(9); },
         [](const CPSFaceLookAt &quad) { return float(quad.getTextureIndex()); }, 9},
        {"texture index beside an index scheme",
         [](CPSFaceLookAt &quad)
         {
             // The scheme is given last, so the constant index is already there when the scheme
             // takes over. It is this constant that must survive, not the 1 that the scheme
             // yields.
             quad.setTextureGroup(new CTextureGrouped);
             quad.setTextureIndex(-9);
             quad.setTextureIndexScheme(std::make_unique<CFixedMaker<sint32>>(1));
         },
         [](const CPSFaceLookAt &quad) { return float(quad.getTextureIndex()); }, -9},
    };
    KVTEST::registerRecordClasses();
    for (const auto &[setting, set, get, value] : cases)
    {
        CPSFaceLookAt written;
        set(written);
        const Bytes stored = bytesOf(written);
        CPSFaceLookAt readBack;
        KVMISC::CMemStream in{std::span(stored)};
        ASSERT_NO_THROW(readBack.serial(in)) << setting;
        EXPECT_EQ(get(readBack), value) << setting;
    }
}

// A scheme with memory follows the births and deaths of its owner's particles: a table that a file made shorter than
// the particles, or with less room than the owner, would be read past by the next death or drop the next birth.
TEST(PSKindsRecord, RefusesASchemeWithMemoryThatDoesNotHoldItsOwnersParticles)
{
    // Each row puts a scheme with memory in another attribute, because each attribute is read by
    // its own kind and has to be checked against the owner there. Colours, floats, integers and
    // plane bases all occur.
    const struct
    {
        const char *Scheme;
        std::function<TResizeTables(KVTEST::CParticleFixture &)> Bind;
    } cases[] = {
        {"dot colour", boundWith<CPSColorMemory, CPSColorBlender>([] { return new CPSDot; }, [](auto &dot, auto scheme)
                                                                  { dot.setColorScheme(std::move(scheme)); })},
        {"quad size",
         boundWith<CPSFloatMemory, CPSFloatBlender>([] { return new CPSFaceLookAt; }, [](auto &quad, auto scheme)
                                                    { quad.setSizeScheme(std::move(scheme)); })},
        {"quad second size", boundWith<CPSFloatMemory, CPSFloatBlender>([] { return new CPSFaceLookAt; },
                                                                        [](auto &quad, auto scheme)
                                                                        {
                                                                            // The second size is made independent before it gets
                                                                            // its scheme, so the scheme belongs to a size that
                                                                            // is in use when the system is stored.
                                                                            quad.activateIndependantSizes();
                                                                            quad.getSecondSize().setSizeScheme(
                                                                                std::move(scheme));
                                                                        })},
        {"quad texture index", boundWith<CPSIntMemory, CPSIntBlender>([] { return new CPSFaceLookAt; },
                                                                      [](auto &quad, auto scheme)
                                                                      {
                                                                          quad.setTextureGroup(new CTextureGrouped);
                                                                          quad.setTextureIndexScheme(std::move(scheme));
                                                                      })},
        {"fan light angle",
         boundWith<CPSFloatMemory, CPSFloatBlender>([] { return new CPSFanLight(5); }, [](auto &fan, auto scheme)
                                                    { fan.setAngle2DScheme(std::move(scheme)); })},
        {"face plane basis",
         boundWith<CPSPlaneBasisMemory, CPSPlaneBasisBlender>([] { return new CPSFace; }, [](auto &face, auto scheme)
                                                              { face.setPlaneBasisScheme(std::move(scheme)); })},
        {"constraint mesh morph",
         boundWith<CPSFloatMemory, CPSFloatBlender>([] { return new CPSConstraintMesh; }, [](auto &meshes, auto scheme)
                                                    { meshes.setMorphPositionScheme(std::move(scheme)); })},
    };
    KVTEST::registerRecordClasses();
    // Tells whether a reader turns the record down as invalid. Another kind of exception, such as
    // an overflow, is not caught and fails the test, so a refusal for the wrong reason does not
    // count.
    const auto refused = [](const std::vector<uint8> &stored)
    {
        KVMISC::CMemStream in{std::span(stored)};
        std::unique_ptr<CParticleSystem> read;
        try
        {
            in.serialPlainPtr(read);
        }
        catch (const KVMISC::EInvalidDataStream &)
        {
            return true;
        }
        return false;
    };
    for (const auto &[scheme, bind] : cases)
    {
        SCOPED_TRACE(scheme);
        // A new fixture for each scheme, because the steps below leave the tables unfit for their
        // owner.
        KVTEST::CParticleFixture fixture(8);
        fixture.add(3);
        // The setter fits the scheme to the owner's 3 particles and room for 8.
        const TResizeTables resize = bind(fixture);
        // The same system must read back before its tables are touched. Without this, the refusals
        // below could come from something else in the record.
        EXPECT_FALSE(refused(KVTEST::storedBytes(fixture.System)));
        // Room for 8 as the owner has, but one value for three particles: the second and third
        // have none.
        resize(8, 1);
        EXPECT_TRUE(refused(KVTEST::storedBytes(fixture.System)));
        // All three values are there, but no room beyond them, while the owner can still take five
        // more births.
        resize(3, 3);
        EXPECT_TRUE(refused(KVTEST::storedBytes(fixture.System)));
    }
}

// A binary operator counts its owner's particles and has room for as many: a count that a file set apart from them was
// counted down past 0 by the deaths, and an argument with memory given afterwards was fitted to it, so that the system
// was written and then refused.
TEST(PSKindsRecord, RefusesABinaryOperatorWhoseCountIsNotItsOwners)
{
    KVTEST::registerRecordClasses();
    KVTEST::CParticleFixture fixture(8);
    CPSFace &face = fixture.bind(new CPSFace);
    // The particles come before the scheme, so the setter fits the operator to a count of 3 and a
    // room of 8.
    fixture.add(3);
    auto binOp = std::make_unique<CPSPlaneBasisBinOp>();
    binOp->setOp(modulate);
    binOp->setArg(0, std::make_unique<CPSPlaneBasisBlender>());
    binOp->setArg(1, std::make_unique<CPSPlaneBasisBlender>());
    // Kept to change the operator's numbers once the face owns it; it is valid while the face
    // keeps this scheme.
    CPSPlaneBasisBinOp *kept = binOp.get();
    face.setPlaneBasisScheme(std::move(binOp));
    // With 3 particles and room for 8, a count of 0 or 4 is refused, as is room for 1 or 2, which
    // is less than the count. Room for 9 passes although it is not the owner's: the count must
    // match, but the room may be larger.
    const struct
    {
        uint32 Capacity;
        uint32 Count;
        bool Refused;
    } cases[] = {{8, 3, false}, {8, 0, true}, {8, 4, true}, {2, 3, true}, {1, 3, true}, {9, 3, false}};
    for (const auto &[capacity, count, refused] : cases)
    {
        kept->resize(capacity, count);
        const std::vector<uint8> stored = KVTEST::storedBytes(fixture.System);
        KVMISC::CMemStream in{std::span(stored)};
        std::unique_ptr<CParticleSystem> read;
        if (refused)
            EXPECT_THROW(in.serialPlainPtr(read), KVMISC::EInvalidDataStream) << capacity << ", " << count;
        else
            EXPECT_NO_THROW(in.serialPlainPtr(read)) << capacity << ", " << count;
    }
}

// A system holds the largest table of each type that the setters take beside the largest located, and reads it back
// from its few bytes of record; tables that together pass what that record grants are refused when written, so that
// no system is written that a reader then refuses.
TEST(PSKindsRecord, TheLargestTablesReadBackBesideTheLargestLocatedAndTooManyAreNotWritten)
{
    KVTEST::registerRecordClasses();
    const float sizes[] = {0, 1};
    const CRGBA colours[] = {CRGBA::Black, CRGBA::White};
    const CPlaneBasis bases[] = {CPlaneBasis(CVector::I), CPlaneBasis(CVector::J)};
    std::vector<uint8> stored;
    {
        // The largest room for particles and the largest tables are put in one system on purpose:
        // a limit that allowed each alone might still refuse them together.
        KVTEST::CParticleFixture fixture(PSMaxArraySize - 1);
        CPSFace &face = fixture.bind(new CPSFace);
        face.setSizeScheme(std::make_unique<CPSFloatGradient>(sizes, 2, MaxTableIndexOf<float>));
        face.setColorScheme(std::make_unique<CPSColorGradient>(colours, 2, MaxTableIndexOf<CRGBA>));
        face.setPlaneBasisScheme(std::make_unique<CPSPlaneBasisGradient>(bases, 2, MaxTableIndexOf<CPlaneBasis>));
        auto curve = std::make_unique<CPSFloatCurve>();
        curve->getFunctor().addCtrlPoint({0, 2});
        curve->getFunctor().setNumSamples(MaxTableIndexOf<float>);
        // A kind without a scheme between the other two, so the objects are later looked up by
        // type and not by a fixed position.
        fixture.bind(new CPSDot);
        fixture.bind(new CPSFaceLookAt).setSizeScheme(std::move(curve));
        ASSERT_NO_THROW(stored = KVTEST::storedBytes(fixture.System));
    }
    // The tables are not in the record, only the keys and numbers from which they are built. A
    // single table written out in full would pass this bound.
    EXPECT_LT(stored.size(), 4096u);
    KVMISC::CMemStream in{std::span(stored)};
    std::unique_ptr<CParticleSystem> read;
    ASSERT_NO_THROW(in.serialPlainPtr(read));
    const auto *located = dynamic_cast<const CPSLocated *>(read->getProcess(0));
    ASSERT_NE(located, nullptr);
    const CPSFace *face = nullptr;
    const CPSFaceLookAt *lookAt = nullptr;
    // Keeps the first object of each type and leaves later ones alone; a type that is not found
    // stays null and fails the assertions below.
    for (uint32 k = 0; k < located->getNbBoundObjects(); ++k)
    {
        face = face ? face : dynamic_cast<const CPSFace *>(located->getBoundObject(k));
        lookAt = lookAt ? lookAt : dynamic_cast<const CPSFaceLookAt *>(located->getBoundObject(k));
    }
    ASSERT_NE(face, nullptr);
    ASSERT_NE(lookAt, nullptr);
    const auto *size = dynamic_cast<const CPSFloatGradient *>(face->getSizeScheme());
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->getFunctor().getNumValues(), 2u);
    EXPECT_EQ(size->get(1.f), 1.f);
    // Between the keys the value comes from a table with a limited number of steps, so it is
    // compared with a tolerance. At 1 it is the last key itself and must be equal.
    EXPECT_NEAR(size->get(0.25f), 0.25f, 1e-5);
    EXPECT_EQ(face->getColorScheme()->get(1.f), CRGBA::White);
    EXPECT_EQ(face->getPlaneBasisScheme()->get(1.f), CPlaneBasis(CVector::J));
    const auto *readCurve = dynamic_cast<const CPSFloatCurve *>(lookAt->getSizeScheme());
    ASSERT_NE(readCurve, nullptr);
    EXPECT_EQ(readCurve->getFunctor().getNumSamples(), MaxTableIndexOf<float>);

    // Twenty of the largest colour tables pass the 16 MiB that a record of a few bytes grants.
    KVTEST::CParticleFixture crowded(4);
    // Room for four particles costs next to nothing, so the colour tables make up the load. Twenty
    // pass 16 MiB and fifteen do not, which puts one table at roughly 1 MiB.
    for (uint32 k = 0; k < 20; ++k)
        crowded.bind(new CPSDot).setColorScheme(std::make_unique<CPSColorGradient>(colours, 2, MaxTableIndexOf<CRGBA>));
    KVMISC::CMemStream out;
    CParticleSystem *system = &crowded.System;
    try
    {
        out.serialPlainPtr(system);
        // Reached only if the writer accepted the system. The failure is recorded without
        // stopping, so the check of the smaller system below still runs.
        ADD_FAILURE() << "written, " << out.length() << " bytes, and then refused by every reader";
    }
    catch (const KVMISC::EStream &refused)
    {
        // `EStream` also covers other stream errors, so the text is checked to make sure that the
        // refusal is about memory. Rewording that message means changing it here as well.
        const std::string message = refused.what();
        EXPECT_NE(message.find("more memory than its record lets a reader build"), std::string::npos) << message;
    }
    // One fewer than fit still writes and reads back.
    KVTEST::CParticleFixture fitting(4);
    // Shows that the refusal above comes from the number of tables and not from a single one:
    // fifteen of about 1 MiB stay below the limit.
    for (uint32 k = 0; k < 15; ++k)
        fitting.bind(new CPSDot).setColorScheme(std::make_unique<CPSColorGradient>(colours, 2, MaxTableIndexOf<CRGBA>));
    const std::vector<uint8> fits = KVTEST::storedBytes(fitting.System);
    KVMISC::CMemStream fitsIn{std::span(fits)};
    std::unique_ptr<CParticleSystem> fitsRead;
    EXPECT_NO_THROW(fitsIn.serialPlainPtr(fitsRead));
}
