/*
 * Lights one model with two lights while the out-of-range slope is NaN, and expects the light
 * still in range to be the one chosen, without any fade.
 */
#include "wyx/3d/light/lighting_manager.h"
#include "wyx/3d/light/point_light.h"
#include "wyx/3d/scene/transform.h"

#include <gtest/gtest.h>

#include <limits>

using namespace KV3D;

namespace
{

struct CLitModel : CTransform
{
    // The manager fills a contribution passed by reference, so the test reaches the model's own
    // through a derived type.
    CLightContribution &getContribution() { return _LightContribution; }
};

} // namespace

TEST(LightingManager, ASlopeThatIsNotANumberCountsAsFlat)
{
    CLitModel model;
    CPointLight inRange;
    CPointLight beyondRange;
    inRange.setPosition({5, 0, 0});
    inRange.setupAttenuation(0, 10);
    // Its sphere reaches the model when it is filed; its fade has ended by the time the model is lit.
    beyondRange.setPosition({50, 0, 0});
    beyondRange.setupAttenuation(0, 60);

    CLightingManager manager(false);
    manager.setMaxLightContribution(1);
    manager.setOutOfRangeInfluenceSlope(std::numeric_limits<float>::quiet_NaN());
    manager.addDynamicLight(&inRange);
    manager.addDynamicLight(&beyondRange);
    beyondRange.setupAttenuation(0, 10);

    CLightContribution &contribution = model.getContribution();
    manager.computeModelLightContributions(CRGBA::Black, &model, contribution, nullptr);
    EXPECT_EQ(contribution.PointLights[0], &inRange);
    EXPECT_EQ(contribution.FadeFactors[0], 255);
    // The model is 5 away in a fade that runs from 0 to 10, so the influence is 0.5, kept as 127
    // out of 255.
    EXPECT_EQ(contribution.Factors[0], 127);
    EXPECT_EQ(contribution.PointLights[1], nullptr);
}
