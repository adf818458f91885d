/*
 * Stores whole particle systems that hold trails and reads them back, to show that what the
 * setters accept survives the stream. One test applies a table of settings, one at a time, to
 * fresh trails and compares a text made from the getters before and after. Another gives three
 * trails rooms of the largest size and lets particles be born after the read. The last reads a
 * system with four kinds of bound objects, checks its values, then hands the same bytes to the
 * damage helper. The classes have to be registered before any of this storing and reading starts.
 */
#include "../kinds/fixed_maker.h"
#include "../kinds/stored_systems.h"
#include "trail_fixture.h"
#include "wyx/3d/particle/kinds/ps_constraint_mesh.h"
#include "wyx/3d/particle/kinds/ps_ribbon.h"
#include "wyx/3d/particle/kinds/ps_ribbon_look_at.h"
#include "wyx/3d/particle/kinds/ps_tail_dot.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

using namespace KV3D;
using KVMISC::CVector;
using KVTEST::CFixedMaker;

namespace
{

/// A system of one located that holds each trail kind, with schemes, a texture, pair mode and a sample basis.
std::vector<uint8> storedSystem()
{
    KVTEST::CParticleFixture fixture(8);
    auto *dots = new CPSTailDot;
    dots->setColorScheme(std::make_unique<CFixedMaker<CRGBA>>(CRGBA::Red));
    dots->enableColorFading(true);
    dots->setSampleMatrixMode(PSWorldBasis);
    // Bound first, so that its record is the first of the four in the stream; the damage run at
    // the end of the file starts from its class name.
    fixture.bind(dots);
    auto *ribbon = new CPSRibbon;
    ribbon->setShape(CPSRibbon::Cross, 4, true);
    ribbon->setTexture(new CTextureFile("trail.tga"));
    ribbon->setTexFactor(2, 3);
    ribbon->setSizeScheme(std::make_unique<CFixedMaker<float>>(0.5f));
    ribbon->setRibbonMode(CPSRibbonBase::FixedLength);
    // The length goes with the fixed-length mode set just before; the strip below keeps its
    // default mode and changes its segment count and far ratio instead.
    ribbon->setRibbonLength(3);
    fixture.bind(ribbon);
    auto *strip = new CPSRibbonLookAt;
    strip->setTailNbSeg(5);
    strip->setSegsRatioAtFar(0.5f);
    fixture.bind(strip);
    auto *meshes = new CPSConstraintMesh;
    const std::string names[] = {"dir/a.shape", "b.shape"};
    meshes->setShapeList(names, 2);
    meshes->hintRotateTheSame(3, 1, 2);
    meshes->setTexAnimType(CPSConstraintMesh::StageTexAnim);
    meshes->setMorphPositionScheme(std::make_unique<CFixedMaker<float>>(0.5f));
    fixture.bind(meshes);
    // Three particles, so that the read test can follow the trail of index 2, the last one.
    fixture.add(3);

    return KVTEST::storedBytes(fixture.System);
}

/// What the getters of a trail answer, in one line, so that a trail and its copy read back compare.
std::string stateOf(const CPSRibbonBase &trail)
{
    // The stream prints floats with its default six significant digits, so two states compare
    // equal when their values agree to that precision.
    std::ostringstream state;
    state << "name " << trail.getName() << " id " << trail.getExternID() << " lod " << trail.getLOD()
          << " auto-lod off " << trail.isAutoLODDisabled() << " lit " << trail.usesGlobalColorLighting() << " segments "
          << trail.getTailNbSeg() << " interval " << trail.getSegDuration() << " mode " << trail.getRibbonMode()
          << " interpolation " << trail.getInterpolationMode() << " length " << trail.getRibbonLength() << " far "
          << trail.getSegsRatioAtFar() << " basis " << trail.getSampleMatrixMode() << " fading "
          << trail.isColorFadingEnabled();
    // The kinds share only the ribbon base. Each further part is found by a cast and adds its text
    // only where the trail has it, so one function serves them all.
    if (const auto *colored = dynamic_cast<const CPSColoredParticle *>(&trail))
    {
        // Only a fixed scheme can be compared by value; a missing one, or one of another class,
        // prints as none.
        const auto *scheme = dynamic_cast<const CFixedMaker<CRGBA> *>(colored->getColorScheme());
        state << " colour " << colored->getColor().toString() << " scheme "
              << (scheme ? scheme->Value.toString() : "none");
    }
    if (const auto *sized = dynamic_cast<const CPSSizedParticle *>(&trail))
    {
        const auto *scheme = dynamic_cast<const CFixedMaker<float> *>(sized->getSizeScheme());
        // -1 stands for a missing size scheme, which keeps it apart from the 2.5 that the settings
        // below use.
        state << " size " << sized->getSize() << " scheme " << (scheme ? scheme->Value : -1.f);
    }
    if (const auto *material = dynamic_cast<const CPSMaterial *>(&trail))
        state << " blending " << material->getBlendingMode() << " depth test " << material->isZTestEnabled() << " bias "
              << material->getMaterial().getZBias();
    if (const auto *textured = dynamic_cast<const CPSTexturedParticleNoAnim *>(&trail))
    {
        const auto *file = dynamic_cast<const CTextureFile *>(textured->getTexture());
        state << " texture " << (file ? file->getFileName() : "none");
    }
    if (const auto *ribbon = dynamic_cast<const CPSRibbon *>(&trail))
    {
        // getShape fills a buffer of the caller's, so the vector needs its full size before the
        // call.
        std::vector<CVector> shape(ribbon->getNbVerticesInShape());
        ribbon->getShape(shape.data());
        state << " shape";
        for (const CVector &point : shape)
            state << " " << point.x << "," << point.y << "," << point.z;
        state << " pairs " << ribbon->getPairMode() << " factors " << ribbon->getUFactor() << " "
              << ribbon->getVFactor() << " orientation " << ribbon->getOrientation();
    }
    return state.str();
}

} // namespace

TEST(PSTrailsRecord, EveryValueThatTheSettersTakeReadsBack)
{
    KVTEST::registerRecordClasses();
    // The inner lambda copies the colour because it is kept in the table and outlives the
    // parameter of the outer one.
    const auto colour = [](CRGBA value)
    { return [=](CPSRibbonBase &trail) { dynamic_cast<CPSColoredParticle &>(trail).setColor(value); }; };
    // These settings use only what all three kinds have. Each entry is applied to a new trail, so
    // no entry builds on the one before.
    const struct
    {
        const char *Setting;
        std::function<void(CPSRibbonBase &)> Apply;
    } settings[] = {
        {"defaults", [](CPSRibbonBase &) {}},
        {"one segment", [](CPSRibbonBase &trail) { trail.setTailNbSeg(1); }},
        {"most segments",
         [](CPSRibbonBase &trail)
         {
             // A ribbon's trails, with their seam vertices, fill its 16-bit indexes first.
             const auto *ribbon = dynamic_cast<const CPSRibbon *>(&trail);
             // Each ring of a ribbon takes the vertices of its shape plus one for the seam, and
             // there is one ring more than there are segments. With a shape of 8 points that is
             // 65536 / 9 - 1 = 7280 segments, whose 7281 rings use 65529 vertices.
             trail.setTailNbSeg(ribbon ? 0x10000 / (ribbon->getNbVerticesInShape() + 1) - 1 : CPSRibbonBase::MaxNbSegs);
         }},
        {"the largest room, with as many segments as it takes",
         [](CPSRibbonBase &trail)
         {
             // Here the room comes first and the count is fitted to it: each particle needs two
             // samples beyond its segments, hence the 2 taken off. The next setting goes the other
             // way, with the count first, because getMaxOwnerSize depends on it.
             trail.getOwner()->resize(0xffff);
             trail.setTailNbSeg(uint32(CPSRibbonBase::MaxRingSamples / 0xffff) - 2);
         }},
        {"as large a room as many segments take",
         [](CPSRibbonBase &trail)
         {
             trail.setTailNbSeg(300);
             trail.getOwner()->resize(trail.getMaxOwnerSize());
         }},
        {"no interval", [](CPSRibbonBase &trail) { trail.setSegDuration(0); }},
        {"long interval", [](CPSRibbonBase &trail) { trail.setSegDuration(1e30f); }},
        {"fixed length",
         [](CPSRibbonBase &trail)
         {
             trail.setRibbonMode(CPSRibbonBase::FixedLength);
             // A tiny positive length, next to the huge interval above, tests that extreme values
             // are neither clamped nor refused on reading.
             trail.setRibbonLength(1e-30f);
         }},
        {"length kept for later", [](CPSRibbonBase &trail) { trail.setRibbonLength(7); }},
        {"curves", [](CPSRibbonBase &trail) { trail.setInterpolationMode(CPSRibbonBase::Hermitte); }},
        {"lines", [](CPSRibbonBase &trail) { trail.setInterpolationMode(CPSRibbonBase::Linear); }},
        {"no segment far away", [](CPSRibbonBase &trail) { trail.setSegsRatioAtFar(0); }},
        {"more segments far away", [](CPSRibbonBase &trail) { trail.setSegsRatioAtFar(3); }},
        {"system basis", [](CPSRibbonBase &trail) { trail.setSampleMatrixMode(PSSystemBasis); }},
        {"world basis", [](CPSRibbonBase &trail) { trail.setSampleMatrixMode(PSWorldBasis); }},
        {"user basis", [](CPSRibbonBase &trail) { trail.setSampleMatrixMode(PSUserBasis); }},
        {"fading on", [](CPSRibbonBase &trail) { trail.enableColorFading(true); }},
        {"fading off", [](CPSRibbonBase &trail) { trail.enableColorFading(false); }},
        {"named",
         [](CPSRibbonBase &trail)
         {
             trail.setName("trail");
             // The largest 32-bit id, with all its bits set.
             trail.setExternID(0xffffffff);
             trail.setLOD(2);
         }},
        {"lit, whatever the distance",
         [](CPSRibbonBase &trail)
         {
             trail.enableGlobalColorLighting(true);
             trail.disableAutoLOD();
         }},
        {"black", colour(CRGBA(0, 0, 0, 0))},
        {"white", colour(CRGBA(255, 255, 255, 255))},
        {"colour scheme",
         [](CPSRibbonBase &trail) {
             dynamic_cast<CPSColoredParticle &>(trail).setColorScheme(
                 std::make_unique<CFixedMaker<CRGBA>>(CRGBA(1, 2, 3, 4)));
         }},
        {"material",
         [](CPSRibbonBase &trail)
         {
             auto &material = dynamic_cast<CPSMaterial &>(trail);
             material.setBlendingMode(CPSMaterial::AlphaTest);
             material.enableZTest(false);
             trail.setDepthBias(-2);
         }},
    };
    // Settings for the kinds that have a size and a texture; the tail dot is skipped when these
    // are applied.
    const struct
    {
        const char *Setting;
        std::function<void(CPSRibbonBase &)> Apply;
    } sized[] = {
        {"no size", [](CPSRibbonBase &trail) { dynamic_cast<CPSSizedParticle &>(trail).setSize(0); }},
        {"large", [](CPSRibbonBase &trail) { dynamic_cast<CPSSizedParticle &>(trail).setSize(1e30f); }},
        {"size scheme", [](CPSRibbonBase &trail)
         { dynamic_cast<CPSSizedParticle &>(trail).setSizeScheme(std::make_unique<CFixedMaker<float>>(2.5f)); }},
        {"texture", [](CPSRibbonBase &trail)
         { dynamic_cast<CPSTexturedParticleNoAnim &>(trail).setTexture(new CTextureFile("trail.tga")); }},
    };
    const struct
    {
        const char *Setting;
        std::function<void(CPSRibbon &)> Apply;
    } ribbons[] = {
        {"pairs", [](CPSRibbon &ribbon) { ribbon.setShape(CPSRibbon::SegmentX, 2, true); }},
        {"octagon", [](CPSRibbon &ribbon) { ribbon.setShape(CPSRibbon::Octagon, 8, false); }},
        {"largest shape",
         [](CPSRibbon &ribbon)
         {
             // The limit seen from the other side: nine rings share the 65536 indexes, so a ring
             // may have 7281 vertices. One of them is the seam, which leaves 7280 points for the
             // shape.
             const std::vector<CVector> shape(65536 / 9 - 1, CVector(1, 2, 3));
             ribbon.setShape(shape.data(), uint32(shape.size()));
         }},
        {"factors",
         [](CPSRibbon &ribbon)
         {
             ribbon.setTexture(new CTextureFile("trail.tga"));
             ribbon.setTexFactor(0, 1e30f);
         }},
        {"factors kept for later", [](CPSRibbon &ribbon) { ribbon.setTexFactor(-2, 3); }},
        {"upright", [](CPSRibbon &ribbon) { ribbon.setOrientation(CPSRibbon::AlongPathUpright); }},
        {"fixed axes", [](CPSRibbon &ribbon) { ribbon.setOrientation(CPSRibbon::FixedAxes); }},
    };

    const auto check = [](const std::string &kind, const char *setting, CPSRibbonBase *made,
                          const std::function<void(CPSRibbonBase &)> &apply)
    {
        KVTEST::CParticleFixture fixture(4);
        CPSRibbonBase &trail = fixture.bind(made);
        // Applied after binding, because some settings resize the owner, and before particles are
        // added, so that they are born into the final room.
        apply(trail);
        fixture.add(2);
        const std::vector<uint8> stored = KVTEST::storedBytes(fixture.System);
        KVMISC::CMemStream stream{std::span(stored)};
        std::unique_ptr<CParticleSystem> system;
        // The name is part of the compared state, and this flag has the reader load names. It is
        // static and would carry over into other tests, so its old value is put back both after
        // the read and in the handler.
        const bool loadNames = CParticleSystem::LoadNames;
        CParticleSystem::LoadNames = true;
        try
        {
            stream.serialPlainPtr(system);
            CParticleSystem::LoadNames = loadNames;
        }
        catch (const KVMISC::EStream &error)
        {
            CParticleSystem::LoadNames = loadNames;
            // A failure that does not stop the test, so the remaining settings are still tried.
            // The return leaves out the comparison, since the read did not complete.
            ADD_FAILURE() << kind << ", " << setting << ": " << error.what();
            return;
        }
        const auto &located = dynamic_cast<const CPSLocated &>(*system->getProcess(0));
        // The trail was the only object bound to the fixture's located, so it is found at index 0
        // of the first process.
        const auto &readBack = dynamic_cast<const CPSRibbonBase &>(*located.getBoundObject(0));
        EXPECT_EQ(stateOf(readBack), stateOf(trail)) << kind << ", " << setting;
        // A trail in the user basis is counted among the users of the user matrix.
        EXPECT_EQ(system->getUserCoordSystemInfo() != nullptr, readBack.usesUserMatrix()) << kind << ", " << setting;
        system->checkIntegrity();
    };
    // Factories rather than objects: every setting needs a trail of its own, which check then
    // hands to a fixture.
    const std::function<CPSRibbonBase *()> kinds[] = {[] { return new CPSTailDot; }, [] { return new CPSRibbon; },
                                                      [] { return new CPSRibbonLookAt; }};
    for (const auto &make : kinds)
    {
        // A trail made only to be asked for its class name. It is gone at the end of this
        // statement, so the name is copied into a string.
        const std::string kind = std::unique_ptr<CPSRibbonBase>(make())->getClassName();
        for (const auto &[setting, apply] : settings)
            check(kind, setting, make(), apply);
        // The casts to references in the next table would throw std::bad_cast on a trail without a
        // size or texture part.
        if (kind == "CPSTailDot")
            continue;
        for (const auto &[setting, apply] : sized)
            check(kind, setting, make(), apply);
    }
    for (const auto &[setting, apply] : ribbons)
        check("CPSRibbon", setting, new CPSRibbon,
              [&](CPSRibbonBase &trail) { apply(dynamic_cast<CPSRibbon &>(trail)); });
}

TEST(PSTrailsRecord, TrailsOnLocatedsOfTheLargestRoomReadBackAndTrailEveryParticleToCome)
{
    // The rings of their whole rooms take 8, 8 and 11 MB, more together than a stream grants its records.
    KVTEST::registerRecordClasses();
    // A ring holds two samples more than the segments, at 12 bytes each: 10 * 65535 * 12 is about
    // 7.9 MB, and 14 * 65535 * 12 about 11 MB. Together that makes nearly 27 MB.
    const uint32 segments[] = {8, 8, 12};
    KVTEST::CParticleFixture fixture(0xffff);
    for (uint32 k = 0; k < 3; ++k)
    {
        // The fixture already brings the first located with its full room; the other two are made,
        // attached and resized here, before their trails are bound.
        CPSLocated *located = fixture.Located;
        if (k != 0)
        {
            located = new CPSLocated;
            fixture.System.attach(located);
            located->resize(0xffff);
        }
        auto *dots = new CPSTailDot;
        located->bind(dots);
        dots->setTailNbSeg(segments[k]);
    }
    fixture.add(2);
    const std::vector<uint8> stored = KVTEST::storedBytes(fixture.System);
    KVMISC::CMemStream stream{std::span(stored)};
    std::unique_ptr<CParticleSystem> system;
    ASSERT_NO_THROW(stream.serialPlainPtr(system));
    ASSERT_EQ(system->getNbProcess(), 3u);
    // Gives each index a place of its own, particle 299 at (299, 1, 2), so that a trail taken from
    // another particle's ring would not match.
    const auto position = [](uint32 particle) { return CVector(float(particle), 1, 2); };
    for (uint32 k = 0; k < 3; ++k)
    {
        auto &located = dynamic_cast<CPSLocated &>(*system->getProcess(k));
        auto &dots = dynamic_cast<CPSRibbonBase &>(*located.getBoundObject(0));
        EXPECT_EQ(dots.getTailNbSeg(), segments[k]);
        EXPECT_EQ(located.getMaxSize(), 0xffffu);
        // The size is read before each birth, so it is the index the new particle gets. Filling up
        // to 300 goes far past what was stored, into room that the rings must already cover.
        while (located.getSize() < 300)
            located.newElement(position(located.getSize()), CVector::Null, nullptr, 0, PSSystemBasis);
        // Where two particles were stored, index 0 came from the stream, 2 is the first one born
        // after the read and 299 the last.
        for (const uint32 particle : {0u, 2u, 299u})
        {
            const std::vector<CVector> trail = KVTEST::trailOf(dots, particle);
            EXPECT_EQ(trail, std::vector<CVector>(trail.size(), located.getPos()[particle])) << k << " " << particle;
        }
    }
    system->checkIntegrity();
}

TEST(PSTrailsRecord, ASystemOfEveryTrailReadsBackAndSurvivesDamage)
{
    KVTEST::registerRecordClasses();
    const std::vector<uint8> stored = storedSystem();
    {
        // The block ends the life of the read system before the damaged copies are tried.
        KVMISC::CMemStream stream{std::span(stored)};
        std::unique_ptr<CParticleSystem> system;
        stream.serialPlainPtr(system);
        // All the bytes have to be used up; a record that read too little could still give
        // plausible values.
        EXPECT_EQ(size_t(stream.getPosition()), stored.size());
        ASSERT_NE(system, nullptr);
        auto *located = dynamic_cast<CPSLocated *>(system->getProcess(0));
        ASSERT_NE(located, nullptr);
        ASSERT_EQ(located->getNbBoundObjects(), 4u);
        const CPSTailDot *dots = nullptr;
        const CPSRibbon *ribbon = nullptr;
        CPSRibbonLookAt *strip = nullptr;
        const CPSConstraintMesh *meshes = nullptr;
        // The objects are told apart by type, not by position. Each pointer keeps its first match,
        // and one left null fails the assertion behind the loop.
        for (uint32 k = 0; k < 4; ++k)
        {
            CPSLocatedBindable *bound = located->getBoundObject(k);
            meshes = meshes ? meshes : dynamic_cast<const CPSConstraintMesh *>(bound);
            dots = dots ? dots : dynamic_cast<const CPSTailDot *>(bound);
            ribbon = ribbon ? ribbon : dynamic_cast<const CPSRibbon *>(bound);
            strip = strip ? strip : dynamic_cast<CPSRibbonLookAt *>(bound);
        }
        ASSERT_TRUE(dots && ribbon && strip && meshes);
        EXPECT_EQ(meshes->getShapeCount(), 2u);
        EXPECT_EQ(meshes->getShape(0), "a.shape") << "names are stored without their folder";
        // Filled by the call below, whose return value is the number of meshes that share the
        // hint.
        float low = 0;
        float high = 0;
        EXPECT_EQ(meshes->getHintRotateTheSame(low, high), 3u);
        EXPECT_EQ(meshes->getTexAnimType(), CPSConstraintMesh::StageTexAnim);
        EXPECT_NE(meshes->getMorphPositionScheme(), nullptr);
        EXPECT_TRUE(dots->isColorFadingEnabled());
        EXPECT_EQ(dots->getSampleMatrixMode(), PSWorldBasis);
        EXPECT_TRUE(ribbon->getPairMode());
        EXPECT_EQ(ribbon->getNbVerticesInShape(), 4u);
        EXPECT_FLOAT_EQ(ribbon->getVFactor(), 3);
        EXPECT_FLOAT_EQ(ribbon->getRibbonLength(), 3);
        EXPECT_EQ(strip->getTailNbSeg(), 5u);
        EXPECT_FLOAT_EQ(strip->getSegsRatioAtFar(), 0.5f);
        // The rings were rebuilt for the read located: its particles' trails are their positions.
        EXPECT_EQ(KVTEST::trailOf(*strip, 2),
                  std::vector<CVector>(KVTEST::trailOf(*strip, 2).size(), located->getPos()[2]));
    }
    // The trails' records follow their class names, the first one the tail dot's.
    KVTEST::readDamagedSystems(stored, "CPSTailDot");
}
