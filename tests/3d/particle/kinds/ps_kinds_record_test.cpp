#include "fixed_maker.h"
#include "particle_fixture.h"
#include "wyx/3d/particle/kinds/ps_face.h"
#include "wyx/3d/particle/kinds/ps_face_look_at.h"
#include "wyx/3d/particle/kinds/ps_shock_wave.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/texture/texture_grouped.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace KV3D;
using KVTEST::CFixedMaker;

namespace
{

void registerEverything()
{
    static const bool registered = []
    {
        register3dSerialClasses();
        CFixedMaker<CRGBA>::registerOnce();
        CFixedMaker<float>::registerOnce();
        CFixedMaker<sint32>::registerOnce();
        return true;
    }();
    (void)registered;
}

/// A system of one located that holds one of each kind, with schemes, a group and a second stage.
std::vector<uint8> storedSystem()
{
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
    fixture.add(3);

    KVMISC::CMemStream stream;
    CParticleSystem *system = &fixture.System;
    stream.serialPlainPtr(system);
    return {stream.bytes().begin(), stream.bytes().end()};
}

} // namespace

TEST(PSKindsRecord, ASystemOfEveryKindReadsBackAndSurvivesDamage)
{
    registerEverything();
    const std::vector<uint8> stored = storedSystem();
    {
        KVMISC::CMemStream stream{std::span(stored)};
        std::unique_ptr<CParticleSystem> system;
        stream.serialPlainPtr(system);
        EXPECT_EQ(size_t(stream.getPosition()), stored.size());
        ASSERT_NE(system, nullptr);
        const auto *located = dynamic_cast<const CPSLocated *>(system->getProcess(0));
        ASSERT_NE(located, nullptr);
        EXPECT_EQ(located->getNbBoundObjects(), 5u);
    }
    // The kinds' records follow their class names, the first one the dot's.
    const std::string firstKind = "CPSDot";
    const size_t first =
        size_t(std::search(stored.begin(), stored.end(), firstKind.begin(), firstKind.end()) - stored.begin());
    ASSERT_LT(first, stored.size());
    // Each damaged record reads, throws a stream error or names a class that does not exist: no signal, no hang,
    // nothing out of bounds.
    for (uint32 trial = 0; trial < 500; ++trial)
    {
        std::vector<uint8> damaged = stored;
        const size_t position = first + size_t(trial) * 7919 % (damaged.size() - first);
        damaged[position] = uint8(damaged[position] + 1 + trial % 254);
        KVMISC::CMemStream stream{std::span(damaged)};
        std::unique_ptr<CParticleSystem> system;
        try
        {
            stream.serialPlainPtr(system);
        }
        catch (const KVMISC::EStream &)
        {
        }
        catch (const KVMISC::EUnregisteredClass &)
        {
        }
    }
}
