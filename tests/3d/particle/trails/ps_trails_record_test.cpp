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
#include <string>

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
    fixture.bind(dots);
    auto *ribbon = new CPSRibbon;
    ribbon->setShape(CPSRibbon::Cross, 4, true);
    ribbon->setTexture(new CTextureFile("trail.tga"));
    ribbon->setTexFactor(2, 3);
    ribbon->setSizeScheme(std::make_unique<CFixedMaker<float>>(0.5f));
    ribbon->setRibbonMode(CPSRibbonBase::FixedLength);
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
    fixture.add(3);

    return KVTEST::storedBytes(fixture.System);
}

} // namespace

TEST(PSTrailsRecord, ASystemOfEveryTrailReadsBackAndSurvivesDamage)
{
    KVTEST::registerRecordClasses();
    const std::vector<uint8> stored = storedSystem();
    {
        KVMISC::CMemStream stream{std::span(stored)};
        std::unique_ptr<CParticleSystem> system;
        stream.serialPlainPtr(system);
        EXPECT_EQ(size_t(stream.getPosition()), stored.size());
        ASSERT_NE(system, nullptr);
        auto *located = dynamic_cast<CPSLocated *>(system->getProcess(0));
        ASSERT_NE(located, nullptr);
        ASSERT_EQ(located->getNbBoundObjects(), 4u);
        const CPSTailDot *dots = nullptr;
        const CPSRibbon *ribbon = nullptr;
        CPSRibbonLookAt *strip = nullptr;
        const CPSConstraintMesh *meshes = nullptr;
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
