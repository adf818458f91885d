/*
 * Checks skeletons from their stored bytes to the drawn frame: bone matrices, bone levels of
 * detail, skins, stuck objects, spawn scripts and the simple characters that replace distant
 * skeletons. The fixture places skeletons in a probe scene at a distance along Y, dresses them,
 * plays one animation on them and reads back which bones were computed and what was drawn. Bones
 * follow use: a skin or a stuck object asks for its bone, which brings in the fathers above it.
 * Many tests mix sticking, skinning, linking, freezing and deleting, since these relations must
 * never form a loop or outlive a model.
 */
#include "support/3d/probe_scene.h"
#include "support/3d/progressive_meshes.h"
#include "support/3d/skeletons.h"
#include "support/3d/tracks.h"
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/animation/channel_mixer.h"
#include "wyx/3d/character_lod/lod_character_manager.h"
#include "wyx/3d/light/point_light_model.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/stream/class_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr float QuarterTurn = std::numbers::pi_v<float> / 2;

// Takes three numbers or one CVector. The actual value is evaluated twice, so it must not have
// side effects.
#define EXPECT_AT(actual, ...) EXPECT_LT(((actual)-CVector(__VA_ARGS__)).norm(), 1e-4f) << (actual).toString()

Bytes boneRecord(uint8 version, sint32 father = -1)
{
    CBytes record;
    // A father of -1 is written as an unsigned number with all bits set and means that the bone
    // has none.
    record.u8(version).str("hip").append(storedBytes(CMatrix())).u32(father).u8(0);
    // The disable distance came with version 1; older records leave it out and read back as 0.
    if (version >= 1)
        record.f32(7);
    record.u8(0).f32(1, 2, 3).u8(0).f32(0, 0, 0).u8(0).f32(0, 0, 0, 1).u8(0).f32(4, 4, 4).u8(0).f32(0, 0, 5);
    // The scale of the skin matrix came with version 2; without it a bone gets (1, 1, 1).
    return version >= 2 ? record.f32(1, 1, 2) : record;
}

// Holds one bone and a name map with one entry. A skeleton of version 0 ends here; from version 1
// the tests append the bone levels themselves, which is why the result can be written to further.
CBytes skeletonWithoutLods(uint8 version, const Bytes &bone, uint32 mappedId = 0)
{
    return CBytes().u8(version).u32(1).append(bone).u32(1).str("hip").u32(mappedId);
}

class Skeleton : public testing::Test, public CProbeScene
{
protected:
    Skeleton() { Scene.getRenderTrav().setMeshSkinManager(&SkinStream); }

    // The camera looks from the origin, so distance is what the levels of detail see.
    CSkeletonModel *place(const std::vector<CBoneDesc> &bones = describeLimbBones(), float distance = 10)
    {
        // The cast is not checked; a skeleton shape creates a skeleton model.
        auto *skeleton = static_cast<CSkeletonModel *>(makeSkeletonShape(bones).release()->createInstance(Scene));
        skeleton->setPos({0, distance, 0});
        return skeleton;
    }

    template <class TMesh = CMeshMRMSkinned>
    CTransformShape *dress(CSkeletonModel *skeleton, const CMeshBuildData &build = describeLimb())
    {
        CTransformShape *skin = makeProgressiveMesh<TMesh>(build).release()->createInstance(Scene);
        EXPECT_TRUE(skeleton->bindSkin(skin));
        return skin;
    }

    const std::vector<CRecordingDriver::CDraw> &drawFrame()
    {
        // The result refers to the driver's own list, so the next frame empties it; copy it if two
        // frames are to be compared.
        Driver.Draws.clear();
        renderFrames();
        return Driver.Draws;
    }

    /// One digit a bone.
    std::string computedBones(CSkeletonModel *skeleton)
    {
        // Renders a frame first, because the flags tell what that frame computed. Calling this
        // therefore also moves the scene on.
        drawFrame();
        std::string digits;
        for (uint32 bone = 0; bone < skeleton->Bones.size(); ++bone)
            digits += skeleton->isBoneComputed(bone) ? '1' : '0';
        return digits;
    }

    void play(CSkeletonModel *skeleton, std::unique_ptr<CAnimation> animation)
    {
        // The set is built before the mixer gets it, and the skeleton is registered before the
        // slot starts. It holds one animation, number 0, so a test calls this once.
        Animations.addAnimation("only", std::move(animation));
        Animations.build();
        Mixer.setAnimationSet(&Animations);
        skeleton->registerToChannelMixer(&Mixer, "");
        Mixer.setSlotAnimation(0, 0);
    }

    void giveLodCharacter(CSkeletonModel *skeleton)
    {
        // The first call makes the bank with a single shape, number 0, and the later ones just
        // attach to it.
        if (!Scene.getLodCharacterManager())
        {
            CLodCharacterShapeBank &bank = *Crowds.getShapeBank(Crowds.createShapeBank());
            CLodCharacterShape &shape = *bank.getShape(bank.addShape());
            shape.buildMesh("square", describeLodSquare());
            shape.addAnim({"still", 1, 1, describeLodSquare().Vertices});
            Scene.setLodCharacterManager(&Crowds);
        }
        skeleton->setLodCharacterShape(0);
        // Further than most places in these tests, so there a skeleton is replaced because of the
        // limit on full forms and not because of its distance.
        skeleton->setLodCharacterDistance(50);
    }

    CVertexStreamManager SkinStream;
    CAnimationSet Animations;
    CChannelMixer Mixer;
    CLodCharacterManager Crowds;
};

} // namespace

TEST(SkeletonShape, ReadsEveryVersionAndWritesTheNewest)
{
    // Two bone levels follow the skeleton: from 0 the bone is on, from 7 it is off, which is its
    // disable distance. The call u8(0xFF, 0) spans both, since its first byte ends one mask and
    // its second begins the next level.
    const Bytes newest =
        skeletonWithoutLods(1, boneRecord(2)).u32(2).u8(0).f32(0).u32(1).u8(0xFF, 0).f32(7).u32(1).u8(0);
    CSkeletonShape shape;
    loadFromBytes(shape, newest);
    EXPECT_EQ(storedBytes(shape), newest);
    std::vector<CBoneDesc> bones;
    shape.copyBoneDescs(bones);
    EXPECT_EQ(bones.at(0).DefaultScaleTrack.getDefault(), CVector(4, 4, 4));
    // The levels are worked out again from the bone descriptions and must give the same bytes.
    shape.buildFromDescs(bones);
    EXPECT_EQ(storedBytes(shape), newest);
    expectEveryCutThrows<CSkeletonShape>(newest);

    for (const uint8 version : {0, 1})
    {
        // The skeleton itself is of version 0 and has no levels, so it gets a single one with the
        // bone on, even where the bone has a disable distance of 7.
        loadFromBytes(shape, skeletonWithoutLods(0, boneRecord(version)));
        shape.copyBoneDescs(bones);
        EXPECT_EQ(bones.at(0).DisableDistance, version * 7);
        EXPECT_EQ(bones.at(0).SkinMatrixScale, CVector(1, 1, 1));
        EXPECT_EQ(shape.getBoneLodCount(), 1u);
        EXPECT_EQ(shape.getBoneLod(0).ActiveMask, Bytes{0xFF});
    }
}

TEST(SkeletonShape, RefusesIndicesThatLeadNowhere)
{
    // In turn: a bone that is its own father, a name mapped to bone 1 of a single bone, no bone
    // level at all, and a level with an empty mask. No bytes are cut off, so it is the contents
    // that must be refused.
    for (const CBytes &damaged : {skeletonWithoutLods(0, boneRecord(2, 0)), skeletonWithoutLods(0, boneRecord(2), 1),
                                  skeletonWithoutLods(1, boneRecord(2)).u32(0),
                                  skeletonWithoutLods(1, boneRecord(2)).u32(1).u8(0).f32(0).u32(0)})
    {
        CSkeletonShape shape;
        EXPECT_THROW(loadFromBytes(shape, damaged), EInvalidDataStream);
    }
}

TEST(SkeletonShape, NoBoneOutlastsItsFather)
{
    std::vector<CBoneDesc> bones = describeLimbBones(5);
    // Zero and -1 mean no limit. Bone 4 has none of its own but goes with bone 3 at 10, and bone
    // 2, good for 30, goes with bone 1 at 20. That leaves levels at 0, 10 and 20.
    for (size_t bone = 0; const float distance : {-1, 20, 30, 10, 0})
        bones[bone++].DisableDistance = distance;
    const auto shape = makeSkeletonShape(bones);

    ASSERT_EQ(shape->getBoneLodCount(), 3u);
    EXPECT_EQ(shape->getBoneLod(1).ActiveMask, (Bytes{255, 255, 255, 0, 0}));
    EXPECT_EQ(shape->getBoneLod(2).ActiveMask, (Bytes{255, 0, 0, 0, 0}));
    // A level begins at its distance, so 10 belongs to level 1 already, and a negative distance
    // counts as nearest.
    for (const auto &[distance, lod] : {std::pair{-1.f, 0u}, {9.99f, 0u}, {10.f, 1u}, {25.f, 2u}})
        EXPECT_EQ(shape->findBoneLod(distance), lod) << distance;
}

TEST_F(Skeleton, AChainWithATurnedAndScaledMiddleBoneMatchesTheClosedForm)
{
    for (const bool compensate : {true, false})
    {
        std::vector<CBoneDesc> bones = describeLimbBones();
        // Turns the middle bone's K onto -J, so the tip, one unit along K and doubled by the
        // scale, lands 2 below in y: (5, 0, 1) + (0, -2, 0).
        bones[1].DefaultRotQuatTrack.setDefault(CQuat(CVector::I, QuarterTurn));
        bones[1].DefaultScaleTrack.setDefault({2, 2, 2});
        bones[2].CompensateFatherScale = compensate;
        bones[2].SkinMatrixScale = {1, 1, 3};
        CSkeletonModel *skeleton = place(bones);
        CMatrix root;
        root.setPos({5, 0, 0});
        skeleton->computeAllBones(root);

        const CBone &tip = skeleton->Bones[2];
        // Compensating takes the father's scale out of the tip's own size but leaves its place in
        // the scaled father alone, so the position does not depend on it.
        const float size = compensate ? 1 : 2;
        EXPECT_AT(tip.getWorldMatrix().getPos(), 5, -2, 1);
        EXPECT_AT(tip.getWorldMatrix().getK(), 0, -size, 0);
        // Skin matrices do not contain the root, hence x without the 5. The point (1, 0, 3) is (1,
        // 0, 1) from the tip's rest place at height 2, becomes (1, 0, 3) through the skin scale,
        // and is then turned and sized.
        EXPECT_AT(tip.getSkinMatrix().mulPoint({1, 0, 3}), size, -2 - 3 * size, 1);
    }
}

TEST_F(Skeleton, AFatherScaledToZeroHidesItsSonsAlongThatAxis)
{
    // Taking a scale of 0 back out would be a division by zero, so infinities and not-a-number are
    // looked for in all axes and positions.
    const auto isFinite = [](const CMatrix &matrix)
    {
        return std::ranges::all_of(std::array{matrix.getI(), matrix.getJ(), matrix.getK(), matrix.getPos()},
                                   [](const CVector &axis)
                                   { return std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z); });
    };
    for (const CVector &scale : {CVector(0, 0, 0), CVector(0, 2, 2), CVector(3, 1, 0)})
    {
        std::vector<CBoneDesc> bones = describeLimbBones(4);
        bones[1].DefaultScaleTrack.setDefault(scale);
        CSkeletonModel *skeleton = place(bones);
        CMatrix root;
        root.setPos({5, 0, 0});
        skeleton->computeAllBones(root);

        for (const CBone &bone : skeleton->Bones)
        {
            EXPECT_TRUE(isFinite(bone.getSkeletonMatrix())) << scale.toString();
            EXPECT_TRUE(isFinite(bone.getWorldMatrix())) << scale.toString();
            EXPECT_TRUE(isFinite(bone.getSkinMatrix())) << scale.toString();
        }
        // The son keeps its place in the scaled father and its own size, but is flattened with it along the axes
        // that it scales to 0; so is the grandson.
        const CVector kept(scale.x != 0, scale.y != 0, scale.z != 0);
        const CBone &son = skeleton->Bones[2];
        const CBone &grandson = skeleton->Bones[3];
        EXPECT_AT(son.getWorldMatrix().getPos(), 5, 0, 1 + scale.z);
        EXPECT_AT(grandson.getWorldMatrix().getPos(), 5, 0, 1 + scale.z + kept.z);
        // With the scale (0, 2, 2), kept is (0, 1, 1). The point is (1, 1, 0.5) from the son's
        // rest place at height 2 and lands at (0, 1, 3.5).
        EXPECT_AT(son.getSkinMatrix().mulPoint({1, 1, 2.5f}), kept.x, kept.y, 1 + scale.z + kept.z / 2);
        EXPECT_AT(grandson.getSkinMatrix().mulPoint({1, 1, 3.5f}), kept.x, kept.y, 1 + scale.z + 1.5f * kept.z);
    }
}

TEST_F(Skeleton, AnimatesOnlyTheBonesInUseAndCarriesWhatIsStuckToThem)
{
    CSkeletonModel *skeleton = place(describeLimbBones(4));
    play(skeleton,
         animationOf("bone1.pos", keyedTrack<CTrackKeyFramerLinearVector>({{0, {{0, 0, 1}}}, {1, {{4, 0, 1}}}})));
    Mixer.setSlotTime(0, 0.5f);
    // Nothing uses the skeleton yet, so no bone is computed although an animation plays.
    EXPECT_EQ(computedBones(skeleton), "0000");

    CTransformShape *sword = addProbe({0, 0, 0.5f});
    skeleton->stickObject(sword, 0);
    EXPECT_EQ(computedBones(skeleton), "1000");
    // The channel of a bone that is not computed is switched off in the mixer as well.
    EXPECT_FALSE(Mixer.isChannelLodEnabled(Animations.getChannelIdByName("bone1.pos")));
    skeleton->stickObject(sword, 2);
    // Bone 2 needs both of its fathers; bone 3 below it stays off.
    EXPECT_EQ(computedBones(skeleton), "1110");
    EXPECT_EQ(Drawn, TModels{sword});
    // Half way through, the track gives bone 1 x = 2. The heights are 1 for each of bones 1 and 2
    // and 0.5 for the sword's own place.
    EXPECT_AT(sword->getWorldPos(), 2, 10, 2.5f);
    CAxisBox box;
    ASSERT_TRUE(skeleton->computeRenderedBBox(box, true));
    EXPECT_AT(box.getMax(), 2, 10, 2);

    Mixer.setSlotTime(0, 1);
    // Unlike the rendered box, this one is taken without a new frame, in the skeleton's own space
    // and with all bones computed: y is 0 without the distance of 10, and bone 3 raises the top to
    // 3.
    ASSERT_TRUE(skeleton->computeCurrentBBox(box, true));
    EXPECT_AT(box.getMax(), 4, 0, 3);

    Scene.deleteModel(skeleton);
    // Once the skeleton is gone the sword is an ordinary model again and its position is in the
    // world.
    sword->setPos({0, 3, 0});
    EXPECT_EQ(renderFrames(), TModels{sword});
    EXPECT_AT(sword->getWorldPos(), 0, 3, 0);
}

TEST_F(Skeleton, NoBoneIsInUseOnceAllHasLeftInAnyOrder)
{
    const std::vector skeletons{place(), place()};
    const CCountedPtr<IShape> shapes[] = {makeMesh(describeLimb()).release(),
                                          makeProgressiveMesh(describeLimb(2)).release(),
                                          makeProgressiveMesh<CMeshMRMSkinned>(describeLimb()).release(), Probe.get()};
    std::vector<CTransformShape *> models;
    for (const auto &shape : shapes)
        models.push_back(shape->createInstance(Scene));

    // A fixed seed makes a failing order of steps come back in the next run.
    std::mt19937 random(7);
    for (int step = 0; step < 400; ++step)
    {
        CSkeletonModel *skeleton = skeletons[random() % 2];
        const size_t index = random() % models.size();
        const uint32 bone = random() % 3;
        switch (random() % 5)
        {
        case 0:
            // The probe, number 3, is the one shape that cannot be bound as a skin.
            EXPECT_EQ(skeleton->bindSkin(models[index]), index != 3);
            break;
        case 1:
            skeleton->stickObjectEx(models[index], bone, random() % 2);
            break;
        case 2:
            // The model is often not a son of this skeleton; that must change no bone's count of
            // users.
            skeleton->detachSkeletonSon(models[index]);
            break;
        case 3:
            Scene.deleteModel(models[index]);
            // Replaced at once, so the list never holds a deleted model.
            models[index] = shapes[index]->createInstance(Scene);
            break;
        default:
            drawFrame();
        }
    }

    for (CSkeletonModel *skeleton : skeletons)
    {
        for (CTransformShape *model : models)
            skeleton->detachSkeletonSon(model);
        CAxisBox box;
        // There is no box when no bone is in use. A count left over from one of the 400 steps
        // would show here.
        EXPECT_FALSE(skeleton->computeCurrentBBox(box));
    }
}

TEST_F(Skeleton, ABoneFadesIntoItsFatherBeforeItStopsUnlessItCarriesSomething)
{
    std::vector<CBoneDesc> bones = describeLimbBones();
    bones[2].DisableDistance = 20;
    CSkeletonModel *skeleton = place(bones);
    // The bone fades over the last 4 units before 20, so its shift of 8 is whole at 16, a quarter,
    // 2, at 19, and gone at 20.
    skeleton->setLodTransitionDistance(4);
    skeleton->Bones[2].setPos({8, 0, 1});
    dress(skeleton);

    for (const auto &[distance, shift] : {std::pair{16.f, 8.f}, {19.f, 2.f}, {20.f, 0.f}})
    {
        skeleton->setPos({0, distance, 0});
        EXPECT_EQ(computedBones(skeleton), distance < 20 ? "111" : "110");
        EXPECT_AT(skeleton->getActiveSkinMatrix(2).getPos(), shift, 0, 0);
    }
    // Still at distance 20, but a bone that carries something neither fades nor stops.
    skeleton->stickObject(addProbe({}), 2);
    drawFrame();
    EXPECT_AT(skeleton->getActiveSkinMatrix(2).getPos(), 8, 0, 0);
}

TEST_F(Skeleton, ARidersBoneIsComputedOnDemandThroughItsMountsOwnMixer)
{
    CSkeletonModel *mount = place();
    play(mount, animationOf("bone1.pos", std::make_unique<CTrackDefaultVector>(CVector(3, 0, 1))));
    CSkeletonModel *rider = place(describeLimbBones(), 1);
    mount->stickObject(rider, 2);

    ASSERT_TRUE(rider->forceComputeBone(1));
    // No frame is drawn here: the call has to compute the mount first. Its bone 2 is at (3, 10,
    // 2), the rider sits 1 further in y, and its bone 1 is 1 higher.
    EXPECT_AT(rider->Bones[1].getWorldMatrix().getPos(), 3, 11, 3);
    // There are three bones, so 3 is just past the last one.
    EXPECT_FALSE(rider->forceComputeBone(3));
}

TEST_F(Skeleton, ABoneIsComputedOnDemandBelowASkinAndAboveAFrozenRider)
{
    CSkeletonModel *skeleton = place();
    CTransformShape *skin = makeProgressiveMesh<CMeshMRMSkinned>(describeLimb()).release()->createInstance(Scene);
    // A skin keeps no bone, whatever it was stuck to before.
    place(describeLimbBones(3, 40))->stickObject(skin, 42);
    // The skin was on bone 42 of another skeleton and this one has three bones, so a number left
    // from before would point outside them.
    ASSERT_TRUE(skeleton->bindSkin(skin));
    CSkeletonModel *rider = place(describeLimbBones(), 1);
    skin->hrcLinkSon(rider);
    ASSERT_TRUE(rider->forceComputeBone(1));
    // The skin adds nothing of its own: 10 from the skeleton, 1 from the rider, and 1 up for the
    // bone.
    EXPECT_AT(rider->Bones[1].getWorldMatrix().getPos(), 0, 11, 1);

    // Nor is the mount hung below what its rider carries, once the rider is moved out of its hierarchy and frozen.
    CSkeletonModel *mount = place();
    CTransformShape *sword = addProbe({});
    mount->stickObject(rider, 2);
    // The rider is still stuck to the mount, but the hierarchy no longer shows it. Hanging the
    // mount below the rider's sword would therefore close a loop that a look at parents alone
    // would miss.
    Scene.getRoot()->hrcLinkSon(rider);
    rider->stickObject(sword, 1);
    {
        const CExpectedAssertion loop("son is not this model nor above it");
        sword->hrcLinkSon(mount);
    }
    rider->freezeHRC();
    // Freezing takes a few frames, after which the rider has no parent; computing on demand must
    // cope with that.
    renderFrames(3);
    ASSERT_EQ(rider->hrcGetParent(), nullptr);
    EXPECT_TRUE(mount->forceComputeBone(2));
    EXPECT_TRUE(rider->forceComputeBone(1));
}

TEST_F(Skeleton, IsNotStuckToItselfNorToItsRider)
{
    CSkeletonModel *mount = place(), *rider = place(describeLimbBones(), 12);
    mount->stickObject(rider, 2);
    // First the rider on itself, then the mount on its own rider.
    for (CSkeletonModel *stuck : {rider, mount})
    {
        const CExpectedAssertion loop("mi is not this skeleton nor above it");
        rider->stickObject(stuck, 1);
    }
    EXPECT_EQ(mount->getFatherSkeletonModel(), nullptr);
    EXPECT_EQ(rider->getFatherSkeletonModel(), mount);
    renderFrames();
    // Both must still be reached by the frame; models caught in a loop would hang below nothing
    // that is drawn.
    EXPECT_TRUE(mount->isClipVisible());
    EXPECT_TRUE(rider->isClipVisible());

    // Hung below another father, the rider still follows its mount's bone.
    Scene.getRoot()->hrcLinkSon(rider);
    {
        const CExpectedAssertion loop("mi is not this skeleton nor above it");
        rider->stickObject(mount, 1);
    }
    EXPECT_EQ(mount->getFatherSkeletonModel(), nullptr);
    renderFrames();
    EXPECT_TRUE(mount->isClipVisible());
}

TEST_F(Skeleton, IsNotDressedInASkinThatItHangsBelowNorHungBelowItsSkin)
{
    CSkeletonModel *skeleton = place();
    CTransformShape *cloak = makeProgressiveMesh<CMeshMRMSkinned>(describeLimb()).release()->createInstance(Scene);
    // Now the skeleton follows the cloak, so the cloak cannot also follow the skeleton as its
    // skin.
    cloak->hrcLinkSon(skeleton);
    {
        const CExpectedAssertion loop("mi is not above this skeleton");
        EXPECT_FALSE(skeleton->bindSkin(cloak));
    }
    EXPECT_EQ(cloak->getFatherSkeletonModel(), nullptr);

    Scene.getRoot()->hrcLinkSon(skeleton);
    Scene.deleteModel(cloak);
    CTransformShape *skin = dress(skeleton);
    {
        const CExpectedAssertion loop("son is not this model nor above it");
        // The same loop made in the other order: skin first, link second.
        skin->hrcLinkSon(skeleton);
    }
    EXPECT_EQ(skeleton->hrcGetParent(), Scene.getRoot());
    EXPECT_TRUE(skeleton->forceComputeBone(2));
    EXPECT_EQ(drawFrame().size(), 1u);
}

TEST_F(Skeleton, AModelMadeWithoutShapeHasNoBone)
{
    auto *skeleton = Scene.createModel<CSkeletonModel>(SkeletonModelId);
    EXPECT_EQ(skeleton->getBoneIdByName("bone0"), -1);
    CTransformShape *skin = makeMesh(describeLimb()).release()->createInstance(Scene);
    const CLogCapture warnings;
    // Binding succeeds with a warning for a bone that is not found, and the frame that follows has
    // to cope with a skin without bones.
    EXPECT_TRUE(skeleton->bindSkin(skin));
    EXPECT_NE(warnings.text().find("Bone bone0 not found in the skeleton."), std::string::npos);
    drawFrame();
    Scene.deleteModel(skeleton);
    // Deleting the skeleton hands its skins back to the root.
    EXPECT_EQ(skin->hrcGetParent(), Scene.getRoot());
}

TEST_F(Skeleton, ABoundSkinIsNotHungInTheHierarchyNorFrozen)
{
    CSkeletonModel *skeleton = place();
    CTransformShape *skin = dress(skeleton);
    for (CTransform *father : {Scene.getRoot(), static_cast<CTransform *>(addProbe({0, 10, 0}))})
    {
        {
            const CExpectedAssertion refused("son is not a bound skin");
            father->hrcLinkSon(skin);
        }
        // A bound skin has no parent in the hierarchy and is drawn through its skeleton, once,
        // however often someone tries to link it.
        EXPECT_EQ(skin->hrcGetParent(), nullptr);
        EXPECT_EQ(drawFrame().size(), 1u);
    }
    // As an instance group freezes all of its models, one of which may be bound since.
    skin->freezeHRC();
    // Stands in for the frames that freezing needs, which a bound skin is asked for directly.
    for (int frame = 0; frame < 3; ++frame)
        skin->forceCompute();
    skin->unfreezeHRC();
    EXPECT_EQ(skin->hrcGetParent(), nullptr);
    EXPECT_EQ(drawFrame().size(), 1u);

    skeleton->detachSkeletonSon(skin);
    // Detaching puts the skin back below the root, also after a freeze and a thaw in between.
    EXPECT_EQ(skin->hrcGetParent(), Scene.getRoot());

    // Frozen when it is bound, it is thawed, and stays out of the hierarchy.
    skin->freezeHRC();
    // Lets the freeze take effect, so the skin is really out of the hierarchy when it is bound.
    renderFrames(3);
    EXPECT_EQ(skin->hrcGetParent(), nullptr);
    EXPECT_TRUE(skeleton->bindSkin(skin));
    EXPECT_EQ(skin->hrcGetParent(), nullptr);
    EXPECT_EQ(drawFrame().size(), 1u);
}

TEST_F(Skeleton, AFrozenModelThatIsStuckFollowsItsBoneAndCarriesNotItsMount)
{
    CSkeletonModel *mount = place(), *rider = place(describeLimbBones(), 12);
    CTransformShape *sword = addProbe({});
    sword->freezeHRC();
    // The sword is fully frozen by now, while the rider below is asked to freeze with no frame in
    // between, so both stages are stuck to the mount.
    renderFrames(3);
    rider->freezeHRC();
    mount->stickObject(rider, 0);
    mount->stickObject(sword, 2);
    {
        const CExpectedAssertion loop("mi is not this skeleton nor above it");
        rider->stickObject(mount, 0);
    }
    EXPECT_EQ(mount->getFatherSkeletonModel(), nullptr);

    mount->setPos({3, 20, 0});
    renderFrames(2);
    // The mount's new place plus 2 for the height of its bone 2, so the sword is no longer still.
    EXPECT_AT(sword->getWorldPos(), 3, 20, 2);
    CAxisBox box;
    // Walks over what is stuck to the mount, and would not return if the rider carried it in turn.
    EXPECT_TRUE(mount->computeWorldAxisBoxForShadow(box));
}

TEST_F(Skeleton, WhatHungBelowADeletedSkeletonNoLongerNamesIt)
{
    // The hierarchy pass that would find the skeleton gone is skipped on demand, and never reaches a frozen model nor
    // what hangs below one; the clip step reads the skeleton all the same.
    enum TCase
    {
        // Here the frame after the deletion is rendered with the hierarchy pass switched off.
        SkippedPass,
        FrozenStuckObject,
        FrozenBetween
    };
    for (const TCase kind : {SkippedPass, FrozenStuckObject, FrozenBetween})
    {
        CSkeletonModel *skeleton = place();
        CTransformShape *held = addProbe({}), *box = addProbe({0, 0, 1}), *gem = addProbe({0, 1, 0});
        skeleton->stickObject(held, 0);
        held->hrcLinkSon(box);
        box->hrcLinkSon(gem);
        renderFrames();
        // The gem knows the skeleton through two links, which is what has to be forgotten.
        ASSERT_EQ(gem->getAncestorSkeletonModel(), skeleton);
        if (kind != SkippedPass)
        {
            (kind == FrozenStuckObject ? held : box)->freezeHRC();
            renderFrames(2);
        }

        Scene.deleteModel(skeleton);
        Scene.render(kind != SkippedPass);
        // All three are asked, since the models in between hold the skeleton as well.
        for (CTransformShape *model : {held, box, gem})
            EXPECT_EQ(model->getAncestorSkeletonModel(), nullptr) << kind;
        for (CTransformShape *model : {gem, box, held})
            Scene.deleteModel(model);
    }
}

TEST_F(Skeleton, SkinsShareTheStreamInBatchesAndOneThatCannotFitIsSkipped)
{
    CSkeletonModel *skeleton = place();
    skeleton->Bones[0].setPos({1, 0, 0});
    // The third skin is of another mesh class and still has to share the stream.
    const std::vector skins{dress(skeleton), dress(skeleton), dress<CMeshMRM>(skeleton)};
    const uint32 vertices = static_cast<CProgressiveMesh &>(*skins[0]->Shape).getMeshGeom().getNumVertices();
    // Keeps the skins at full detail, so that all three have the same number of triangles at
    // distance 10.
    skeleton->changeMRMDistanceSetup(50, 60, 70);
    // Room for two skins and 10 vertices more in each buffer, so the third has to begin a new one.
    SkinStream.init(&Driver, 7, 2 * vertices + 10, 4, "skins");
    renderFrames(2);

    std::vector<std::string> buffers;
    for (const CRecordingDriver::CDraw &draw : drawFrame())
    {
        buffers.push_back(draw.BufferName);
        EXPECT_TRUE(draw.State.SkinRenderFlag);
        EXPECT_EQ(draw.getPrimitiveCount(), 192u);
        for (const CVector &position : draw.Positions)
        {
            const CVector inWorld = draw.State.Model.mulPoint(position);
            // Bone 0 is moved to x = 1 and the skeleton stands at y = 10, so each vertex must lie
            // 0.25 from that axis.
            ASSERT_NEAR(CVector(inWorld.x - 1, inWorld.y - 10, 0).norm(), 0.25f, 0.002f);
        }
    }
    ASSERT_EQ(buffers.size(), 3u);
    EXPECT_EQ(buffers[0], buffers[1]);
    EXPECT_NE(buffers[1], buffers[2]);

    skins[1]->hide();
    EXPECT_EQ(drawFrame().size(), 2u);

    SkinStream.init(&Driver, 7, 10, 4, "skins");
    const CLogCapture log;
    EXPECT_TRUE(drawFrame().empty());
    // One of the three skins is hidden, so two are reported as too large for 10 vertices.
    EXPECT_EQ(log.count("is not drawn"), 2);
}

TEST_F(Skeleton, CastsTheShadowOfItsShadowSkinsInsideItsMap)
{
    CVertexStreamManager shadowStream;
    shadowStream.init(&Driver, CVertexBuffer::PositionFlag, 100, 2, "shadows");
    Scene.getRenderTrav().setShadowMeshSkinManager(&shadowStream);
    auto mesh = makeProgressiveMesh<CMeshMRMSkinned>(describeLimb(1));
    // A single triangle, so the count below shows that the shadow is drawn from the shadow skin
    // and not from the full mesh.
    mesh->getMeshGeom().setShadowSkin({{{-0.25f, 0, 0}, 0}, {{0.25f, 0, 0}, 0}, {{0, 0.25f, 1}, 0}}, {0, 1, 2});
    CSkeletonModel *skeleton = place();
    skeleton->bindSkin(mesh.release()->createInstance(Scene));
    // Moves the skin away from its rest place, so a map fitted to the resting bones would miss it.
    skeleton->Bones[0].setPos({2, 0, 0});
    skeleton->enableCastShadowMap(true);
    SkinStream.init(&Driver, 7, 5000, 2, "skins");
    // The shadow uses bones that are already computed, so a frame comes first.
    drawFrame();

    Driver.Draws.clear();
    skeleton->generateShadowMap(CVector(0, 1, -1).normalized());
    ASSERT_EQ(Driver.countTriangles(), 1u);
    const CRecordingDriver::CDraw &draw = Driver.Draws[0];
    for (const CVector &position : draw.Positions)
    {
        // Inside the map x and z run from 0 to 1.
        const CVector inMap = (draw.State.View * draw.State.Model).mulPoint(position);
        EXPECT_TRUE(inMap.x > 0 && inMap.x < 1 && inMap.z > 0 && inMap.z < 1) << inMap.toString();
    }
    Scene.deleteModel(skeleton);
    // A caster left in the scene's list would be a pointer to a deleted model.
    EXPECT_TRUE(Scene.getShadowCasters().empty());
}

TEST_F(Skeleton, TheSpawnScriptKeepsOneObjectForEachLine)
{
    std::vector<CBoneDesc> bones = describeLimbBones();
    // A bone name with a space, which the script line has to take up to its end.
    bones[2].Name = "left hand";
    CSkeletonModel *skeleton = place(bones);
    skeleton->setSpawnWorldPos({1, 20, 0});
    Bank.add("spark.shape", Probe.get());
    // The second key repeats the first line, then adds one with stray spaces, one for an unknown
    // bone and one without a shape. Just the first two give objects. The last key is empty and
    // removes them.
    play(skeleton,
         animationOf("spawn_script",
                     keyedTrack<CTrackKeyFramerConstString>(
                         {{0, {"objw a spark.shape"}},
                          {1, {"objw a spark.shape\n objl  b spark.shape left hand\nobjl c spark.shape tail\nobjw d"}},
                          {2, {""}}})));
    const std::vector<CTransform *> &objects = skeleton->getStuckObjects();

    renderFrames(2);
    ASSERT_EQ(objects.size(), 1u);
    // Shows that an unchanged line keeps its object instead of making a new one. The weak pointer
    // notices if it is deleted.
    const CWeakRefPtr<CTransform> first = objects[0];
    EXPECT_AT(first->getWorldPos(), 1, 20, 0);

    Mixer.setSlotTime(0, 1);
    renderFrames(2);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], first);
    // The objl line follows the bone left hand, 2 up from the skeleton at y = 10, while objw above
    // uses the world position.
    EXPECT_AT(objects[1]->getWorldPos(), 0, 10, 2);

    Mixer.setSlotTime(0, 2);
    renderFrames();
    EXPECT_TRUE(objects.empty());

    Mixer.setSlotTime(0, 0);
    renderFrames();
    Scene.deleteModel(skeleton);
    // The objects of the script belong to the skeleton and go with it; the list above must not be
    // read after that.
    EXPECT_TRUE(renderFrames().empty());
}

TEST_F(Skeleton, ASpawnedObjectStuckElsewhereFollowsItsNewBone)
{
    CSkeletonModel *skeleton = place();
    CSkeletonModel *other = place(describeLimbBones(), 30);
    // Both skeletons get a spawn position, so following either of them would be told apart from
    // following the bone.
    skeleton->setSpawnWorldPos({1, 20, 0});
    other->setSpawnWorldPos({5, 5, 5});
    Bank.add("spark.shape", Probe.get());
    play(skeleton, animationOf("spawn_script", keyedTrack<CTrackKeyFramerConstString>({{0, {"objw a spark.shape"}}})));
    renderFrames(2);
    ASSERT_EQ(skeleton->getStuckObjects().size(), 1u);
    CTransform *spawned = skeleton->getStuckObjects()[0];

    // Takes the object out of the script's control: it now sits on bone 2 of the other skeleton,
    // at height 2.
    other->stickObject(spawned, 2);
    renderFrames();
    EXPECT_AT(spawned->getWorldPos(), 0, 30, 2);
}

TEST_F(Skeleton, ALongSpawnScriptChangesInAMoment)
{
    // Each line was compared with every object's: changing a script of forty thousand lines took two minutes.
    CSkeletonModel *skeleton = place();
    Bank.add("spark.shape", Probe.get());
    std::string unknownBones;
    for (int line = 0; line < 40000; ++line)
        unknownBones += "objl a spark.shape no bone " + std::to_string(line) + "\n";
    // The unknown bones create nothing, so the lines are pure matching work. The second key puts a
    // new line in front, which shifts all the others.
    play(skeleton,
         animationOf("spawn_script", keyedTrack<CTrackKeyFramerConstString>(
                                         {{0, {unknownBones + "objw a spark.shape"}},
                                          {1, {"objw b spark.shape\n" + unknownBones + "objw a spark.shape"}}})));
    const std::vector<CTransform *> &objects = skeleton->getStuckObjects();

    renderFrames();
    ASSERT_EQ(objects.size(), 1u);
    const CWeakRefPtr<CTransform> first = objects[0];
    Mixer.setSlotTime(0, 1);
    renderFrames();
    ASSERT_EQ(objects.size(), 2u);
    // The kept object stays first although its line is now the last one.
    EXPECT_EQ(objects[0], first);
}

TEST_F(Skeleton, ADamagedShapeInTheSpawnScriptCreatesNothingAndLetsTheFrameEnd)
{
    // The error came out of the render and took the objects of the lines after it with it, for as long as they stayed.
    if (!CClassRegistry::checkObject(Probe))
        CClassRegistry::registerClass<CProbeShape>("CProbeShape");
    CTempDir folder;
    // Lacks the float after the class name, so loading it throws.
    folder.write("cut.shape", CBytes().text("SHAP").u64(1).str("CProbeShape"));
    CPath::addSearchPath(folder.path());
    CSkeletonModel *skeleton = place();
    Bank.add("spark.shape", Probe.get());
    play(skeleton, animationOf("spawn_script", keyedTrack<CTrackKeyFramerConstString>(
                                                   {{0, {"objw a cut.shape\nobjw b spark.shape"}}})));

    const CLogCapture log;
    EXPECT_NO_THROW(renderFrames(2));
    CPath::clearMap();
    // The line after the damaged one still gets its object.
    EXPECT_EQ(skeleton->getStuckObjects().size(), 1u);
    // Two frames were drawn, but the failed line is reported once.
    EXPECT_EQ(log.count("creates nothing for cut.shape"), 1);
}

TEST_F(Skeleton, TheWorldSpawnFrameIsARotationAlongAnyDirection)
{
    CSkeletonModel *skeleton = place();
    const struct
    {
        CVector Direction, J, K;
    } cases[] = {{{0, 2, 0}, {0, 1, 0}, {0, 0, 1}},
                 {{3, 0, 0}, {1, 0, 0}, {0, 0, 1}},
                 {{0, 0, 1}, {0, 0, 1}, {0, -1, 0}},
                 {{0, 0, -3}, {0, 0, -1}, {0, 1, 0}},
                 {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (const auto &[direction, j, k] : cases)
    {
        SCOPED_TRACE(direction.toString());
        skeleton->setSpawnWorldDir(direction);
        const CMatrix frame = skeleton->getWorldSpawnMatrix();
        EXPECT_AT(frame.getJ(), j);
        EXPECT_AT(frame.getK(), k);
        EXPECT_AT(frame.getI(), j.cross(k));
    }
}

TEST_F(Skeleton, TheFurthestGiveWayToCharacterLodsThatShowOnlyWhatIsWorn)
{
    SkinStream.init(&Driver, 7, 5000, 2, "skins");
    const std::vector crowd{place(describeLimbBones(), 30), place(), place(describeLimbBones(), 20)};
    for (CSkeletonModel *skeleton : crowd)
    {
        giveLodCharacter(skeleton);
        dress(skeleton, describeLimb(1));
    }
    // The skeleton at 10 is the nearest and keeps its full form; those at 20 and 30 become
    // characters.
    Scene.setMaxSkeletonsInFullForm(1);
    // A square fills these 4 vertices, so the two characters come as two draws, from which one
    // distance each is read.
    Crowds.setMaxVertex(4);

    std::multiset<float> distances;
    for (const CRecordingDriver::CDraw &draw : drawFrame())
    {
        if (!draw.BufferName.starts_with("CLodManagerVB"))
            continue;
        distances.insert(draw.State.Model.mulPoint(draw.Positions[0]).y);
        // The skin covers bone 0 alone. The corners that belong to it, 0 and 1, are opaque and the
        // others transparent.
        for (size_t corner = 0; corner < draw.Indexes.size(); ++corner)
            EXPECT_EQ(draw.Colors[corner].A, draw.Indexes[corner] < 2 ? 255 : 0);
    }
    EXPECT_EQ(distances, (std::multiset{20.f, 30.f}));
    // A character needs no bones, while the full form beside it computes the one its skin uses.
    EXPECT_EQ(computedBones(crowd[0]), "000");
    EXPECT_EQ(computedBones(crowd[1]), "100");

    CTransformShape *hidden = addProbe({});
    CTransformShape *shown = addProbe({});
    crowd[0]->stickObject(hidden, 2);
    // The last argument keeps an object on show while its skeleton is a character, so bone 1 and
    // its father are computed for it. The object on bone 2 is neither drawn nor does it ask for
    // its bone.
    crowd[0]->stickObjectEx(shown, 1, true);
    EXPECT_EQ(computedBones(crowd[0]), "110");
    EXPECT_EQ(Drawn, TModels{shown});

    // Without a character shape the furthest skeleton returns to its full form, and bone 2 is
    // computed again.
    crowd[0]->setLodCharacterShape(-1);
    EXPECT_EQ(computedBones(crowd[0]), "111");
}

TEST_F(Skeleton, ACharacterLodFollowsTheBankThatReplacedItsOwn)
{
    SkinStream.init(&Driver, 7, 5000, 2, "skins");
    CSkeletonModel *skeleton = place(describeLimbBones(), 30);
    // The second skeleton is nearer and takes the one full form, so the first is drawn as a
    // character.
    for (CSkeletonModel *each : {skeleton, place()})
        giveLodCharacter(each);
    dress(skeleton, describeLimb(1));
    Scene.setMaxSkeletonsInFullForm(1);
    const auto alphas = [&]
    {
        std::string shown;
        for (const CRecordingDriver::CDraw &draw : drawFrame())
            for (size_t corner = 0; draw.BufferName.starts_with("CLodManagerVB") && corner < draw.Indexes.size();
                 ++corner)
            {
                // Indexes may come in any order, so the string grows as needed and a corner that
                // is not drawn keeps its question mark.
                shown.resize(std::max<size_t>(shown.size(), draw.Indexes[corner] + 1), '?');
                shown[draw.Indexes[corner]] = draw.Colors[corner].A ? '1' : '0';
            }
        return shown;
    };
    ASSERT_EQ(alphas(), "1100");

    // The same square with its bones the other way round.
    Crowds.deleteShapeBank(0);
    CLodCharacterShapeBank &bank = *Crowds.getShapeBank(Crowds.createShapeBank());
    CLodCharacterShapeBuild turned = describeLodSquare();
    std::ranges::reverse(turned.BoneNames);
    CLodCharacterShape &shape = *bank.getShape(bank.addShape());
    shape.buildMesh("square", turned);
    shape.addAnim({"still", 1, 1, turned.Vertices});
    // Done after the bank is filled and before the next frame, which has to work out the visible
    // corners anew.
    Crowds.compile();
    // With the bone names reversed, the worn bone 0 now owns the last two corners.
    EXPECT_EQ(alphas(), "0011");
}

TEST_F(Skeleton, TheNearestKeepTheirFullFormAlsoBeyondTheirCharacterLodDistance)
{
    SkinStream.init(&Driver, 7, 5000, 2, "skins");
    const std::vector crowd{place(describeLimbBones(), 100), place(describeLimbBones(), 10),
                            place(describeLimbBones(), 50)};
    for (CSkeletonModel *skeleton : crowd)
    {
        giveLodCharacter(skeleton);
        // All three stand beyond this distance, so distance alone would turn each of them into a
        // character.
        skeleton->setLodCharacterDistance(5);
        dress(skeleton, describeLimb(1));
    }
    Scene.setMaxSkeletonsInFullForm(2);
    drawFrame();
    std::string shown;
    for (const CSkeletonModel *skeleton : crowd)
        shown += skeleton->isDisplayedAsLodCharacter() ? 'c' : 'f';
    // Two full forms are allowed and go to those at 10 and 50, so the one at 100 is left over.
    EXPECT_EQ(shown, "cff");
}

TEST_F(Skeleton, ASpotOutOfSightTurnsBackFromWhereItPointedWhenItWasHidden)
{
    Scene.enableLighting(true);
    // Behind the camera, so the skeleton and what it carries are not in view.
    CSkeletonModel *skeleton = place(describeLimbBones(), -10);
    dress(skeleton);
    auto *light = Scene.createModel<CPointLightModel>(PointLightModelId);
    light->ModelLight.setType(CPointLight::SpotLight);
    light->ModelLight.setupSpotDirection(CVector::I);
    skeleton->stickObject(light, 0);

    drawFrame();
    EXPECT_AT(light->ModelLight.getPosition(), 0, -10, 1.5f);
    // Changed while hidden, to tell the two possible starting points apart.
    light->ModelLight.setupSpotDirection(CVector::K);
    drawFrame();

    skeleton->setPos({0, 10, 0});
    drawFrame();
    // Turns a twentieth of the way from I, where it pointed when it was hidden, towards J. Had it
    // started from the K set above, z would not be 0.
    EXPECT_AT(light->ModelLight.getSpotDirection(), CVector(0.95f, 0.05f, 0).normalized());
}
