/*
 * Draws one particle quad off screen and checks the colour in the middle of the picture. drawQuad
 * builds a whole particle system around the quad for each call, and the test runs it for a
 * constant colour and a colour scheme, each with and without a second texture stage; the four must
 * agree.
 */
#include "support/3d/off_screen.h"
#include "wyx/3d/particle/kinds/ps_face_look_at.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/3d/texture/texture_mem.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// The pixels are borrowed.
ITexture *whiteTexture()
{
    // The texture keeps pointing at these pixels, so they are static and outlive each texture made
    // from them.
    static std::vector<CRGBA> white{CRGBA::White};
    auto *texture = new CTextureMem(&white[0].R, 4, false, false, 1, 1);
    texture->setFilterMode(ITexture::Nearest, ITexture::NearestNoMipMap);
    return texture;
}

/// One opaque white quad over the whole picture, coloured `color` by a scheme or as its constant, in a system whose
/// user colour is `user`; what the middle of the picture shows.
CRGBA drawQuad(IDriver &driver, bool secondStage, bool scheme, CRGBA color, CRGBA user)
{
    // The system is given the address of this matrix, so it is declared first and destroyed last.
    CMatrix identity;
    CParticleSystem system;
    auto *located = new CPSLocated;
    system.attach(located);
    system.setDriver(&driver);
    system.setSysMat(&identity);
    system.setViewMat(CMatrix());
    system.setUserColor(user);
    system.updateColor(1);
    located->resize(1);
    auto *quad = new CPSFaceLookAt(whiteTexture());
    located->bind(quad);
    // This mode goes with the opaque pass that the step below asks for.
    quad->setBlendingMode(CPSMaterial::AlphaTest);
    quad->setSize(3);
    if (scheme)
        quad->setColorScheme(std::make_unique<CPSColorBlender>(color, color));
    else
        quad->setColor(color);
    if (secondStage)
    {
        quad->enableMultiTexture();
        quad->setSecondTexture(whiteTexture());
    }
    located->newElement(CVector(0, 2, 0), CVector::Null, nullptr, 0, PSSystemBasis);

    driver.clearColorBuffer(CRGBA::Black);
    driver.clearDepthBuffer();
    quad->step(PSPassOpaque);
    CBitmap picture;
    driver.getBuffer(picture);
    return colorAt(picture, 0.5f, 0.5f);
}

} // namespace

TEST(ParticlePictures, QuadsShowTheSystemsColourWithOrWithoutASecondStage)
{
    // These tables are shared by the particle classes and are filled before the first quad is
    // made.
    CPSRotated2DParticle::initRotTable();
    CPSUtil::buildCosSinTables();
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(32, 32);
    driver->setFrustumProjection(-1, 1, -1, 1, 1, 100);
    const CRGBA color(200, 100, 50);
    const CRGBA user(128, 128, 128);
    // White texels leave the product of the two colours: 200 × 128 / 255 is about 100, and
    // likewise 50 and 25.
    for (const bool secondStage : {false, true})
        for (const bool scheme : {false, true})
            EXPECT_TRUE(isNearColor(drawQuad(*driver, secondStage, scheme, color, user), {100, 50, 25}, 3))
                << "second stage " << secondStage << ", scheme " << scheme;
    EXPECT_TRUE(driver->swapBuffers()) << "OpenGL reported an error";
}
