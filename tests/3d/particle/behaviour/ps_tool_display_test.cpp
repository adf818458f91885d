/*
 * Steps bound particle objects in the tool pass against a recording driver and checks the draws
 * that come out, by colour, by number or by model position. The first two tests go through
 * toolColors, which builds a fresh two-particle system for each call and returns the recorded
 * colours. The vortex test builds its own system, because it also needs fonts and a system matrix
 * to see where the labels land.
 */
#include "ps_fixture.h"
#include "support/3d/font.h"
#include "support/3d/recording_driver.h"
#include "support/expected_assertion.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/behaviour/ps_light.h"
#include "wyx/3d/particle/behaviour/ps_zone_kinds.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/3d/text/font_generator.h"
#include "wyx/3d/text/glyph_cache_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace KV3D;
using KVMISC::CVector;
using KVTEST::CTestSystem;

namespace
{

/// The colours of the lines that one bound object draws in the tool pass, with its instance 0 selected.
std::vector<CRGBA> toolColors(CPSLocatedBindable *bindable, bool withDriver = true)
{
    KVTEST::CRecordingDriver driver;
    // Declared after the driver, so it is destroyed first and its pointer to the driver stays
    // valid until then.
    CTestSystem system(2);
    if (withDriver)
        system.System.setDriver(&driver);
    system.addParticle(0, CVector::Null);
    system.addParticle(0, {3, 0, 0});
    // The system takes over the bindable here: callers pass a newly allocated object and never
    // delete it.
    system.Locateds[0]->bind(bindable);
    // The cast gives null for a kind that takes no targets, which is then stepped without one.
    if (auto *target = dynamic_cast<CPSTargetLocatedBindable *>(bindable))
        target->attachTarget(system.Locateds[1]);
    // Only instance 0 is selected, so instance 1 supplies the unselected colour in the same pass.
    system.System.setCurrentEditedElement(system.Locateds[0], 0, nullptr);
    CPSUtil::buildCosSinTables();
    system.Locateds[0]->step(PSPassTool);
    std::vector<CRGBA> colors;
    for (const auto &draw : driver.Draws)
        colors.push_back(draw.Material.getColor());
    // One entry for each recorded draw, repeats included, so the size can be used as a draw count.
    return colors;
}

bool has(const std::vector<CRGBA> &colors, CRGBA color)
{
    return std::find(colors.begin(), colors.end(), color) != colors.end();
}

} // namespace

TEST(ToolDisplay, DrawsEachKindWithItsSelectedInstanceInRed)
{
    const CRGBA red(255, 0, 0, 255), grey(127, 127, 127, 255);
    const struct
    {
        const char *Name;
        std::function<CPSLocatedBindable *()> Make;
        /// The labels need the system's fonts, which it has not.
        bool Labelled = false;
    } cases[] = {
        {"plane", [] { return new CPSZonePlane; }},
        {"sphere", [] { return new CPSZoneSphere; }},
        {"disc", [] { return new CPSZoneDisc; }},
        {"cylinder", [] { return new CPSZoneCylinder; }},
        {"rectangle", [] { return new CPSZoneRectangle; }},
        {"omni emitter", [] { return new CPSEmitterOmni; }},
        {"rectangle emitter", [] { return new CPSEmitterRectangle; }},
        {"spherical emitter", [] { return new CPSSphericalEmitter; }},
        {"directional force", [] { return new CPSDirectionnalForce; }},
        {"vortex", [] { return new CPSCylindricVortex; }, true},
        {"spring", [] { return new CPSSpring; }},
        {"central gravity", [] { return new CPSCentralGravity; }},
    };
    for (const auto &[name, make, labelled] : cases)
    {
        SCOPED_TRACE(name);
        // Held outside the if so that the expectation lasts through both runs of this case.
        std::unique_ptr<KVTEST::CExpectedAssertion> noFonts;
        if (labelled)
            noFonts = std::make_unique<KVTEST::CExpectedAssertion>("getFontGenerator()");
        // Each run needs its own object from make(), as the previous one went away with its
        // system.
        const std::vector<CRGBA> colors = toolColors(make());
        EXPECT_TRUE(has(colors, red));
        EXPECT_TRUE(has(colors, grey));
        EXPECT_TRUE(toolColors(make(), false).empty()) << "without a driver";
    }
}

TEST(ToolDisplay, DrawsALightsAttenuationCircles)
{
    auto *light = new CPSLight;
    light->setAttenStart(0.5f);
    // With two particles this gives 3 x 2 x 2 = 12 draws.
    const std::vector<CRGBA> colors = toolColors(light);
    // Three circles at each end of the attenuation for each particle.
    EXPECT_EQ(colors.size(), 12u);
    EXPECT_TRUE(has(colors, CRGBA(0, 0, 255, 255)));
    EXPECT_TRUE(has(colors, CRGBA(127, 0, 0, 255)));
}

TEST(ToolDisplay, DrawsEveryVortexInstanceAndItsLabelWhereTheInstanceIs)
{
    KVTEST::CRecordingDriver driver;
    driver.Caps.Width = 800;
    driver.Caps.Height = 600;
    CFontGenerator font(KVTEST::FontPath);
    CGlyphCacheManager fonts;
    CTestSystem system(2);
    // Shifts the system by 10 along x, so the instances at 0 and 3 stand at 10 and 13 in the
    // world.
    KVMISC::CMatrix placed;
    placed.setPos({10, 0, 0});
    system.System.setSysMat(&placed);
    system.System.setDriver(&driver);
    system.System.setFontGenerator(&font);
    system.System.setFontManager(&fonts);
    system.addParticle(0, CVector::Null);
    system.addParticle(0, {3, 0, 0});
    auto *vortex = new CPSCylindricVortex;
    system.Locateds[0]->bind(vortex);
    vortex->attachTarget(system.Locateds[1]);
    system.Locateds[0]->step(PSPassTool);

    std::vector<float> labels;
    for (const auto &draw : driver.Draws)
    {
        // Four vertices in a draw mark a label, whose model matrix stands at its instance. Other
        // draws must keep the system's own position, which fails if a label's matrix is still set
        // when the next instance is drawn.
        if (draw.VerticesEach == 4)
            labels.push_back(draw.State.Model.getPos().x);
        else
            EXPECT_EQ(draw.State.Model.getPos(), placed.getPos()) << "a circle or arrow after a label";
    }
    // Each label is centred on its instance, less half its width.
    ASSERT_EQ(labels.size(), 2u);
    // The tolerance of 1 leaves room for the half width, yet is well under the 3 between the
    // instances, so swapped or coinciding labels fail.
    EXPECT_NEAR(labels[0], 10, 1);
    EXPECT_NEAR(labels[1], 13, 1);
}
