#include "ps_test_objects.h"
#include "support/log_capture.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/system/ps_enter_leave.h"
#include "wyx/misc/math/quat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace KV3D;
using KVTEST::CTestProcess;

namespace
{

struct CSteppedSystem
{
    CParticleSystem System;
    CParticleSystemShape Shape;
    CMatrix Matrix;
    CTestProcess *Process = new CTestProcess;

    CSteppedSystem()
    {
        System.attach(Process);
        System.setSysMat(&Matrix);
    }

    void step(float seconds) { System.step(PSPassSimulate, seconds, Shape, nullptr); }
};

} // namespace

TEST(ParticleSystemStep, SplitsAnAnimationStepIntoIntegrationSteps)
{
    const struct
    {
        const char *Name;
        float Elapsed;
        bool CanSlowDown;
        bool Bypass;
        bool RealTimeLife;
        size_t Steps;
        float StepTime;
        float RealStepTime;
        float InvTotal;
    } cases[] = {
        {"the defaults cap three steps to two, slowed", 0.4f, true, false, false, 2, 0.15f, 0.15f, 1 / 0.3f},
        {"without slow-down", 0.4f, false, false, false, 2, 0.2f, 0.2f, 2.5f},
        {"with the bypass", 0.4f, true, true, false, 3, 0.4f / 3, 0.4f / 3, 2.5f},
        {"at the threshold, one step", 0.15f, true, false, false, 1, 0.15f, 0.15f, 1 / 0.15f},
        {"ages keep real time", 0.4f, true, false, true, 2, 0.15f, 0.2f, 1 / 0.3f},
    };
    for (const auto &c : cases)
    {
        CSteppedSystem stepped;
        stepped.System.setCanSlowDown(c.CanSlowDown);
        stepped.System.setBypassMaxNumIntegrationSteps(c.Bypass);
        stepped.System.setKeepRealTimeForLife(c.RealTimeLife);
        stepped.step(c.Elapsed);

        const auto &seen = stepped.Process->Seen;
        ASSERT_EQ(seen.size(), c.Steps) << c.Name;
        EXPECT_FLOAT_EQ(seen[0].EllapsedTime, c.StepTime) << c.Name;
        EXPECT_FLOAT_EQ(seen[0].RealEllapsedTime, c.RealStepTime) << c.Name;
        EXPECT_FLOAT_EQ(seen[0].RealTimeRatio, c.RealStepTime / c.StepTime) << c.Name;
        EXPECT_FLOAT_EQ(seen[0].InvTotalEllapsedTime, c.InvTotal) << c.Name;
        EXPECT_NEAR(stepped.System.getSystemDate(), float(c.Steps) * c.RealStepTime, 1e-6f) << c.Name;
        EXPECT_EQ(CParticleSystem::RealTimeRatio, 0.f) << c.Name;
    }
}

TEST(ParticleSystemStep, AStepOfNoTimeOfNotANumberOrOfEndlessTimeChangesNothing)
{
    CSteppedSystem stepped;
    CParticleSystem::RealTimeRatio = 0.5f;
    for (const float seconds : {0.f, -1.f, std::numeric_limits<float>::quiet_NaN(),
                                -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                // So short that its inverse is endless, which would make the system's motion not a
                                // number.
                                1e-40f})
        stepped.step(seconds);
    ASSERT_TRUE(stepped.Process->Seen.empty());
    // Nor with the step limit bypassed, which would split an endless time into endless steps.
    stepped.System.setBypassMaxNumIntegrationSteps(true);
    stepped.step(std::numeric_limits<float>::infinity());
    EXPECT_TRUE(stepped.Process->Seen.empty());
    EXPECT_EQ(stepped.System.getSystemDate(), 0.f);
    EXPECT_EQ(CParticleSystem::RealTimeRatio, 0.5f);
}

TEST(ParticleSystemStep, InterpolatesTheMovingSystemOnlyOnceItWasShown)
{
    CSteppedSystem stepped;
    stepped.System.setHiddenAtCurrentFrame(false);
    stepped.Matrix.setPos({10, 0, 0});
    stepped.System.setSysMat(&stepped.Matrix);
    stepped.step(0.4f);
    // The first step follows a hidden frame: no sweep from where the system was.
    for (const auto &seen : stepped.Process->Seen)
        EXPECT_EQ(seen.FxDelta, CVector::Null);

    stepped.Process->Seen.clear();
    stepped.Matrix.setPos({13, 0, 0});
    stepped.step(0.4f);
    ASSERT_EQ(stepped.Process->Seen.size(), 2u);
    EXPECT_FLOAT_EQ(stepped.Process->Seen[0].FxDelta.x, -1.5f);
    EXPECT_FLOAT_EQ(stepped.Process->Seen[1].FxDelta.x, 0.f);
}

TEST(ParticleSystemStep, AUserMatrixThatComesIntoUseOnARunningSystemMovesFromNowhere)
{
    for (const bool givenAtOnce : {true, false})
    {
        CSteppedSystem stepped;
        CMatrix user;
        user.setPos({100, 0, 0});
        stepped.Matrix.setPos({10, 0, 0});
        stepped.System.setSysMat(&stepped.Matrix);
        stepped.System.setHiddenAtCurrentFrame(false);
        stepped.step(0.1f);
        stepped.step(0.1f);

        // Neither matrix moves: a particle born in the user basis is where it was emitted, from the first step on.
        stepped.Process->UserMatrixUsers = 1;
        stepped.Process->setMatrixMode(PSUserBasis);
        stepped.Process->Seen.clear();
        if (givenAtOnce)
            stepped.System.setUserMatrix(&user);
        stepped.step(0.1f);
        stepped.System.setUserMatrix(&user);
        stepped.step(0.1f);
        ASSERT_EQ(stepped.Process->Seen.size(), 2u);
        for (const auto &seen : stepped.Process->Seen)
            EXPECT_EQ(seen.UserDeltaAtStart, CVector::Null) << givenAtOnce;
    }
}

TEST(ParticleSystemStep, TheBasesConvertBothWaysWhetherOrNotAUserMatrixIsGiven)
{
    CSteppedSystem stepped;
    CMatrix system;
    system.rotateZ(0.7f);
    system.setPos({3, 1, 2});
    stepped.System.setSysMat(&system);
    CMatrix user;
    user.rotateX(0.4f);
    user.setPos({-5, 2, 0});
    // A user of the user basis before any matrix is given, then one given and taken away.
    stepped.System.addRefForUserSysCoordInfo(1);
    const CVector point(1, 10, 0);
    const CMatrix *const givens[] = {nullptr, &user, nullptr};
    for (const CMatrix *given : givens)
    {
        stepped.System.setUserMatrix(given);
        for (const PSMatrixMode target : {PSSystemBasis, PSWorldBasis, PSUserBasis})
            for (const PSMatrixMode source : {PSSystemBasis, PSWorldBasis, PSUserBasis})
            {
                const CVector there = CPSLocated::getConversionMatrix(stepped.System, target, source).mulPoint(point);
                const CVector back = CPSLocated::getConversionMatrix(stepped.System, source, target).mulPoint(there);
                EXPECT_LT((back - point).norm(), 1e-4f)
                    << "user matrix " << (given != nullptr) << ", from " << source << " to " << target;
            }
    }
}

TEST(ParticleSystemStep, ThinsEmissionWithDistanceInAutomaticLevelOfDetail)
{
    const struct
    {
        float Distance;
        float Start;
        float Ratio;
    } cases[] = {// A start that is not a number thins nothing, as when drawing a shared instance.
                 {165, 0.1f, 0.2875f},
                 {15, 0.1f, 1},
                 {30, 0.1f, 1},
                 {165, std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const auto &[distance, start, ratio] : cases)
    {
        CSteppedSystem stepped;
        stepped.System.setAutoLOD(true);
        stepped.System.setupAutoLOD(start, 2);
        CMatrix eye;
        eye.setPos({0, -distance, 0});
        stepped.System.setViewMat(eye.inverted());
        stepped.step(0.01f);
        EXPECT_NEAR(stepped.System.getAutoLODEmitRatio(), ratio, 1e-5f) << distance;
    }
}

TEST(ParticleSystemStep, BudgetsTrianglesByDistance)
{
    // Half the wanted triangles, those of all the processes, near the viewer halve the view distance; far away the
    // budget is enough.
    const struct
    {
        float Distance;
        float InvViewDist;
    } cases[] = {{100, 1.f / 200}, {200, 1.f / 300}};
    for (const auto &[distance, invViewDist] : cases)
    {
        CSteppedSystem stepped;
        stepped.Process->WantedTris = 600;
        auto *other = new CTestProcess;
        other->WantedTris = 400;
        stepped.System.attach(other);
        stepped.System.updateNumWantedTris();
        EXPECT_EQ(stepped.System.getNumWantedTris(), 1000u);
        CMatrix eye;
        eye.setPos({0, -distance, 0});
        stepped.System.setViewMat(eye.inverted());
        stepped.System.setTriangleBudget(500);
        EXPECT_FLOAT_EQ(stepped.System.getInvCurrentViewDist(), invViewDist) << distance;
        stepped.System.updateNearness();
        EXPECT_FLOAT_EQ(stepped.System.getNearness(), distance == 100 ? 0.5f : 1 - 200.f / 300) << distance;
    }
}

TEST(ParticleSystemStep, ASystemWhosePlaceIsNotANumberIsBeyondTheViewDistance)
{
    // A default rotation far from a unit quaternion, as a file may hold, makes the model's matrix infinite and leaves
    // its place not a number; a distance that overflows when the view distance has no end makes their product not a
    // number too (infinity times 0). The nearness and the distance colour then take the far end of their range.
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        const char *Name;
        CVector Pos;
        float MaxViewDist;
    } cases[] = {
        {"a place that is not a number", {std::nanf(""), std::nanf(""), 0}, 300},
        {"an overflowing distance and no view limit", {3e38f, 3e38f, 0}, infinity},
    };
    for (const auto &c : cases)
    {
        CSteppedSystem stepped;
        stepped.System.setMaxViewDist(c.MaxViewDist);
        stepped.Matrix.setPos(c.Pos);
        stepped.System.setSysMat(&stepped.Matrix);
        auto colors = std::make_unique<CPSColorBlender>(CRGBA(255, 0, 0, 255), CRGBA(0, 0, 255, 255));
        // The user's colour, white, modulates the scheme's.
        CRGBA farColor;
        farColor.modulate(colors->get(1.f), CRGBA::White);
        stepped.System.setColorAttenuationScheme(std::move(colors));

        const float distance = stepped.System.updateNearness();
        EXPECT_EQ(stepped.System.getNearness(), 0.f) << c.Name;
        stepped.System.updateColor(distance);
        EXPECT_EQ(stepped.System.getGlobalColor(), farColor) << c.Name;
    }
}

TEST(ParticleSystemStep, TracesOnlyTheOutermostScope)
{
    KVTEST::CLogCapture log;
    {
        const CPSEnterLeave outer("outer");
        const CPSEnterLeave inner("inner");
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Entering  outer in ", "Leaving  outer in "}));
}

TEST(ParticleSystemStep, PassesCountOnlyTheDrawingOnes)
{
    CSteppedSystem stepped;
    stepped.System.step(PSPassOpaque, 0.01f, stepped.Shape, nullptr);
    stepped.System.step(PSPassTransparent, 0.01f, stepped.Shape, nullptr);
    stepped.System.step(PSPassTool, 0.01f, stepped.Shape, nullptr);
    EXPECT_EQ(stepped.System.getPassCounter(), 2u);
}

TEST(ParticleSystemStep, CurrentLevelOfDetailIsTwoOnlyBeyondItsRatio)
{
    CParticleSystem system;
    CMatrix identity;
    system.setSysMat(&identity);
    CMatrix eye;
    eye.setPos({0, -150, 0});
    system.setViewMat(eye.inverted());
    EXPECT_EQ(system.getCurrentLOD(), 1u);
    eye.setPos({0, -151, 0});
    system.setViewMat(eye.inverted());
    EXPECT_EQ(system.getCurrentLOD(), 2u);
}

TEST(ParticleSystemStep, LevelOfDetailVectorGivesTheDepthInEveryBasis)
{
    // The depth of a position, along the view and over the view distance, worked out in the world; the system and the
    // user matrix scale what they place, as a model scaled by its tracks does.
    CMatrix systemMatrix;
    systemMatrix.setRot(KVMISC::CQuat(CVector(0, 0, 1), 0.7f));
    systemMatrix.scale(2);
    systemMatrix.setPos({0, 100, 0});
    CMatrix userMatrix;
    userMatrix.setRot(KVMISC::CQuat(CVector(1, 0, 0), -0.4f));
    userMatrix.scale(CVector(3, 0.5f, 1));
    userMatrix.setPos({-20, 40, 6});
    CMatrix eye;
    eye.setRot(KVMISC::CQuat(CVector(0, 0, 1), 0.3f));
    eye.setPos({5, -20, 7});

    CParticleSystem system;
    system.addRefForUserSysCoordInfo();
    system.setSysMat(&systemMatrix);
    system.setUserMatrix(&userMatrix);
    system.setViewMat(eye.inverted());
    const CVector position(3, 10, -5);
    const struct
    {
        PSMatrixMode Mode;
        CVector World;
    } cases[] = {{PSSystemBasis, systemMatrix.mulPoint(position)},
                 {PSWorldBasis, position},
                 {PSUserBasis, userMatrix.mulPoint(position)}};
    for (const auto &[mode, world] : cases)
    {
        CVector v;
        float offset = 0;
        system.getLODVect(v, offset, mode);
        EXPECT_NEAR(position.dot(v) + offset, (world - eye.getPos()).dot(eye.getJ()) / 300, 1e-5f) << mode;
    }
    system.releaseRefForUserSysCoordInfo();
}
