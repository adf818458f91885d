/*
 * Renders a small scene on a recording driver and checks which lights reach a model, at what
 * strength, and what vertex programs and light maps receive. A callback copies the driver's state
 * while the model is being drawn, because the lights are off again once the frame ends. Light slot
 * 0 belongs to the sun and point lights follow it. The last tests leave the drawing aside and
 * follow the colours of static lights through animation tracks, group colours and the lifetime of
 * an instance group.
 */
#include "support/3d/probe_scene.h"
#include "support/records.h"
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/light/point_light_model.h"
#include "wyx/3d/light/point_light_named_array.h"

#include <gtest/gtest.h>

using namespace KV3D;
using namespace KVTEST;

namespace
{

class SceneLighting : public testing::Test, public CProbeScene
{
protected:
    // `Model` is set by its member initializer, so it already exists when this body runs.
    SceneLighting()
    {
        Scene.enableLighting(true);
        Model->setIsLightable(true);
        Probe->OnRender = [this](CTransformShape &) { Seen = Driver.State; };
    }

    /// It fades from the model's side out to 10.
    CPointLightModel *addLight(float distance)
    {
        auto *light = Scene.createModel<CPointLightModel>(PointLightModelId);
        light->ModelLight.setupAttenuation(0, 10);
        // The lamp is level with the model, so its influence is 1 - distance / 10, and 0 from 10
        // on.
        light->setPos({distance, 20, 0});
        return light;
    }

    // Each call draws a frame before it counts. The sun is included, so a model that no point
    // light reaches gives 1.
    long countEnabledLights()
    {
        renderFrames();
        return std::ranges::count(Seen.LightEnabled, true);
    }

    /// Gives `program` an empty source of the engine's profile and compiles it on a driver that takes vertex programs.
    bool compile(CVertexProgramLighted &program)
    {
        auto *source = new IProgram::CSource;
        source->Profile = CVertexProgram::wyxvp;
        program.addSource(source);
        Driver.Caps.VertexPrograms = true;
        return Driver.compileVertexProgram(&program);
    }

    CTransformShape *Model = addProbe({0, 20, 0});
    /// The driver as the model found it.
    CRecordingDriver::CState Seen;
};

} // namespace

TEST_F(SceneLighting, KeepsTheStrongestLightsFadesTheLastAndMergesTheRest)
{
    // The influences are 0.2, 0.75, 0.25, 0.5 and 0. Three lamps fit beside the sun, so 0.2 is the
    // strongest one rejected.
    for (const float distance : {8.f, 2.5f, 7.5f, 5.f, 30.f})
        addLight(distance);

    EXPECT_EQ(countEnabledLights(), 4);
    EXPECT_EQ(Seen.Lights[1].getPosition().x, 2.5f);
    EXPECT_EQ(Seen.Lights[1].getDiffuse().R, 191);
    EXPECT_EQ(Seen.Lights[2].getDiffuse().R, 126);
    // Influence 0.25 lies halfway through the band above the rejected 0.2.
    EXPECT_EQ(Model->getLightContribution().FadeFactors[2], 127);
    // What the kept lamps do not show is merged into the ambient of slot 0 at a quarter: the half
    // that 0.25 lost to its fade plus the whole 0.2, so 255 * 0.25 * 0.325, cut to 20.
    EXPECT_EQ(Seen.Lights[0].getAmbient().R, int(255 * 0.25 * (0.25 * 0.5 + 0.2)));
    EXPECT_EQ(std::ranges::count(Driver.State.LightEnabled, true), 0);

    // Without a band the last lamp kept is no longer dimmed by how close it is to the rejected
    // one.
    Scene.setLightFadeBand(0);
    renderFrames();
    EXPECT_EQ(Model->getLightContribution().FadeFactors[2], 255);
}

TEST_F(SceneLighting, AFrozenModelFollowsLightsThatComeAndGo)
{
    CPointLight fixed;
    fixed.setPosition({20, 20, 0});
    CPointLight *const fixedLights[] = {&fixed};
    Model->freezeStaticLightSetup(fixedLights, 128, nullptr);
    Model->freezeHRC();
    renderFrames(3);
    // The sun and the fixed light, with the sun at the 128 given when the setup was frozen.
    EXPECT_EQ(countEnabledLights(), 2);
    EXPECT_EQ(Seen.Lights[0].getDiffuse().R, 128);
    EXPECT_EQ(Model->getLightContribution().Factors[0], 127);

    CPointLightModel *light = addLight(5);
    EXPECT_EQ(countEnabledLights(), 3);
    // At 50 the lamp is past the end of its fade, and at 1 it is well inside, so the count must
    // drop and rise again although the model itself stays frozen.
    light->setPos({50, 20, 0});
    EXPECT_EQ(countEnabledLights(), 2);
    light->setPos({1, 20, 0});
    EXPECT_EQ(countEnabledLights(), 3);
    Scene.deleteModel(light);
    EXPECT_EQ(countEnabledLights(), 2);

    // Here the model goes while a lamp still lights it. The frame drawn afterwards has no
    // expectation of its own; it has to run without touching the deleted model.
    addLight(5);
    renderFrames();
    Scene.deleteModel(Model);
    renderFrames();
}

TEST_F(SceneLighting, AFrozenModelMadeLightableFollowsTheLightsThatComeNear)
{
    Model->setUserLightable(false);
    Model->freezeHRC();
    renderFrames(3);
    Model->setUserLightable(true);
    CPointLightModel *light = addLight(50);
    EXPECT_EQ(countEnabledLights(), 1);
    light->setPos({2, 20, 0});
    EXPECT_EQ(countEnabledLights(), 2);

    // Turning lightable off and on while the lamp is near must not cut the model off from later
    // moves, so the lamp goes out of reach and comes back.
    Model->setUserLightable(false);
    Model->setUserLightable(true);
    light->setPos({50, 20, 0});
    EXPECT_EQ(countEnabledLights(), 1);
    light->setPos({2, 20, 0});
    EXPECT_EQ(countEnabledLights(), 2);
}

TEST_F(SceneLighting, AVertexProgramFindsItsLightsWhereItsTextReadsThem)
{
    const std::string text = CRenderTrav::getLightVPFragmentWyxVP(1, 24, true, false);
    // With constants starting at 24, the text reads the point light's diffuse at 26, the shininess
    // at 29.w and the light's position at 36. The values checked at the end have to land in those
    // same slots.
    for (const char *line : {"ADD R0.xyz, c[36], -R5;", "MAD R2, R0.y, c[26], R2;", "c[34].zzzx", "MOV R0.w, c[29].w"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    CVertexProgramLighted program({.NumActivePointLights = 1, .SupportSpecular = true, .ConstantStart = 24});
    ASSERT_TRUE(compile(program));

    CMaterial material;
    material.setLighting(true, CRGBA::Black, CRGBA::White, CRGBA::Red, CRGBA::White, 7);
    // The lamp is nearer than 5, where its fade begins, so it is at full strength, and with a
    // black sun it is the strongest light.
    addLight(0.001f)->ModelLight.setupAttenuation(5, 10);
    Scene.setSunDiffuse(CRGBA::Black);
    CRenderTrav &renderTrav = Scene.getRenderTrav();
    CRGBA diffuse, specular;
    // This replaces the fixture's callback, so `Seen` is not refreshed. The setup is prepared
    // first, then bound to the program and the model's space, and the material comes after that;
    // the strongest colours are read last.
    Probe->OnRender = [&](CTransformShape &model)
    {
        renderTrav.prepareVPLightSetup();
        renderTrav.beginVPLightSetup(&program, model.getWorldMatrix().inverted());
        renderTrav.changeVPLightSetupMaterial(material, true);
        renderTrav.getStrongestLightColors(diffuse, specular);
    };
    renderFrames();

    const auto &constants = Driver.State.Constants;
    EXPECT_EQ(diffuse, CRGBA::Red);
    // Passing true with the material keeps the strongest light out of the constants; its colour,
    // white times the red material, comes from getStrongestLightColors instead.
    EXPECT_EQ(constants.at(26).x, 0) << "the point light is left out";
    EXPECT_EQ(constants.at(29).w, 7);
    // Constants are in the model's space: with the model at (0, 20, 0), world height 0 becomes -20
    // and the lamp is left with x 0.001.
    EXPECT_EQ(constants.at(35).y, -20);
    EXPECT_EQ(constants.at(36).x, 0.001f);
}

TEST_F(SceneLighting, AVertexProgramGetsNoColourFromTheLightsThatAreOff)
{
    CVertexProgramLighted program({.NumActivePointLights = 3, .SupportSpecular = true, .ConstantStart = 24});
    ASSERT_TRUE(compile(program));
    const CVertexProgramLighted::CIndexes &indexes = program.getLightingIndexes();
    // What a model lit by more lights left behind.
    for (const uint32 light : {2, 3})
        for (const uint32 index : {indexes.Diffuse[light], indexes.Specular[light]})
            Driver.setProgramConstant(IDriver::VertexProgram, index, 1, 1, 1, 1);

    CMaterial material;
    material.setLighting(true, CRGBA::Black, CRGBA::White, CRGBA::White, CRGBA::White, 7);
    addLight(2);
    CRenderTrav &renderTrav = Scene.getRenderTrav();
    Probe->OnRender = [&](CTransformShape &model)
    {
        renderTrav.prepareVPLightSetup();
        renderTrav.beginVPLightSetup(&program, model.getWorldMatrix().inverted());
        // With false the strongest light stays in the constants, so the lamp's diffuse in slot 1
        // is above 0.
        renderTrav.changeVPLightSetupMaterial(material, false);
    };
    renderFrames();

    const auto &constants = Driver.State.Constants;
    EXPECT_GT(constants.at(indexes.Diffuse[1]).x, 0) << "the lamp";
    // The program has room for three point lights but the scene has one, so the ones left in slots
    // 2 and 3 must be overwritten with 0, w included.
    for (const uint32 light : {2, 3})
        for (const uint32 index : {indexes.Diffuse[light], indexes.Specular[light]})
        {
            EXPECT_EQ(constants.at(index).x, 0) << light;
            EXPECT_EQ(constants.at(index).w, 0) << light;
        }
}

TEST_F(SceneLighting, OnlyALampThatLightsTheLightMapsLightsThemThisFrame)
{
    CPointLightModel *lamp = addLight(2);
    lamp->ModelLight.setDiffuse({90, 80, 70});
    lamp->AffectsLightMaps = true;
    renderFrames();
    EXPECT_TRUE(Driver.State.LightMapLightEnabled);
    // The colour arrives undimmed, although the lamp is 2 away in a fade that begins at 0.
    EXPECT_EQ(Driver.State.LightMapLight.getDiffuse(), CRGBA(90, 80, 70));

    lamp->AffectsLightMaps = false;
    renderFrames();
    EXPECT_FALSE(Driver.State.LightMapLightEnabled);

    lamp->AffectsLightMaps = true;
    renderFrames();
    // The light has to be on here, or finding it off at the end would not show that a frame with
    // lighting disabled still clears it.
    ASSERT_TRUE(Driver.State.LightMapLightEnabled);
    Scene.deleteModel(lamp);
    Scene.enableLighting(false);
    renderFrames();
    EXPECT_FALSE(Driver.State.LightMapLightEnabled) << "a lamp that is gone, with the lighting off";
}

TEST_F(SceneLighting, StaticLightsFollowTheirAnimationAndGroupColour)
{
    auto *set = new CAnimationSet;
    for (const CRGBA color : {CRGBA(128, 128, 128), CRGBA::Black})
    {
        auto animation = std::make_unique<CAnimation>();
        // The light is matched by the last part of the track name: "fire" is found here behind
        // "hall." and in the next test directly after the controller's name.
        animation->addTrack("LightmapController.hall.fire", std::make_unique<CTrackDefaultRGBA>(color));
        set->addAnimation(color.toString(), std::move(animation));
    }
    set->build();
    Scene.setAutomaticAnimationSet(set);
    Scene.setLightGroupColor(1, {128, 64, 0});

    std::vector<CPointLightNamed> lights(2);
    lights[0].LightGroup = lights[1].LightGroup = 1;
    lights[1].AnimatedLight = "fire";
    CPointLightNamedArray array;
    std::vector<uint32> remap;
    array.build(lights, remap);
    // Tracks are looked up by name, so the scene must have its animation set and the array must be
    // built by now. The factors are applied only after the scene has animated.
    array.initAnimatedLightIndex(Scene);
    Scene.animate(0);
    array.setPointLightFactor(Scene);

    EXPECT_EQ(array.getPointLights()[0].getDiffuse(), CRGBA(127, 63, 0, 254));
    // Each step multiplies and shifts right by 8. The group colour turns 255 into 127 and 63, the
    // grey track then halves these to 63 and 31, and alpha goes from 255 to 254 to 253. The black
    // animation added second plays no part.
    EXPECT_EQ(array.getPointLights()[1].getDiffuse(), CRGBA(63, 31, 0, 253));
    EXPECT_EQ(array.getPointLights()[1].getUnanimatedDiffuse(), CRGBA(127, 63, 0, 254));
}

TEST_F(SceneLighting, StaticLightsFollowTheirAnimationIntoANewAnimationSet)
{
    const auto makeSet = [](const std::vector<std::pair<std::string, CRGBA>> &tracks)
    {
        auto *set = new CAnimationSet;
        auto animation = std::make_unique<CAnimation>();
        for (const auto &[group, color] : tracks)
            animation->addTrack("LightmapController." + group, std::make_unique<CTrackDefaultRGBA>(color));
        set->addAnimation("lights", std::move(animation));
        set->build();
        return set;
    };
    Scene.setAutomaticAnimationSet(makeSet({{"fire", CRGBA(128, 128, 128)}}));
    std::vector<CPointLightNamed> lights(1);
    lights[0].AnimatedLight = "fire";
    CInstanceGroup group;
    group.build({}, {}, {}, {}, lights);
    ASSERT_TRUE(group.addToScene(Scene));
    Scene.animate(0);
    EXPECT_EQ(group.getPointLights()[0].getDiffuse(), CRGBA(127, 127, 127, 254));

    // The bytes are dropped; what matters is that saving leaves the group following its track. The
    // next result is again 127, so each animation starts from the unanimated colour and not from
    // the last result.
    storedBytes(group);
    Scene.animate(0.5);
    EXPECT_EQ(group.getPointLights()[0].getDiffuse(), CRGBA(127, 127, 127, 254)) << "once saved";

    // The new set puts another light first.
    Scene.setAutomaticAnimationSet(makeSet({{"ash", CRGBA::Black}, {"fire", CRGBA(64, 64, 64)}}));
    Scene.animate(1);
    // "fire" now stands behind "ash", so an index kept from the old set would pick the black
    // track. Looked up again, it gives 255 * 64 >> 8 = 63.
    EXPECT_EQ(group.getPointLights()[0].getDiffuse(), CRGBA(63, 63, 63, 254));
    group.removeFromScene(Scene);
}

TEST_F(SceneLighting, AGroupThatLostItsLightsInTheSceneStopsFollowingTheAnimationWhenItLeaves)
{
    std::vector<CPointLightNamed> lights(1);
    auto group = std::make_unique<CInstanceGroup>();
    group->build({}, {}, {}, {}, lights);
    ASSERT_TRUE(group->addToScene(Scene));
    renderFrames();
    // The group loses its lights while still in the scene and is then destroyed without
    // removeFromScene. If the scene kept it on the list it animates, the next call would reach
    // freed memory.
    group->build({}, {}, {}, {}, {});
    group.reset();
    Scene.animate(1);
    renderFrames();
}
