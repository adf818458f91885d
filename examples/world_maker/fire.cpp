#include "support/pictures.h"
#include "world.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/kinds/ps_dot.h"
#include "wyx/3d/particle/kinds/ps_face_look_at.h"
#include "wyx/3d/particle/kinds/ps_shock_wave.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/texture/texture_file.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace SAMPLE
{

namespace
{

/// A soft round spot of `color`, full in the middle and clear at the rim. The colour fades with the opacity, so that
/// the spot is as round where it is added as where it is blended.
void writePuffTexture(const std::string &path, CRGBA color)
{
    constexpr uint32 Side = 32;
    const auto paint = [&](uint32 x, uint32 y)
    {
        const float radius = Side / 2.f;
        const float distance = std::hypot(float(x) + 0.5f - radius, float(y) + 0.5f - radius) / radius;
        const float opacity = std::pow(std::clamp(1 - distance, 0.f, 1.f), 2.f);
        const auto fade = [&](uint8 channel) { return uint8(std::lround(float(channel) * opacity)); };
        return CRGBA(fade(color.R), fade(color.G), fade(color.B), fade(color.A));
    };
    writePicture(path, paintPicture(Side, Side, paint));
}

/// A located of short-lived particles, of at most `capacity` at once.
CPSLocated *addLocated(CParticleSystem &system, const std::string &name, float life, uint32 capacity)
{
    auto *located = new CPSLocated;
    located->setName(name);
    located->setInitialLife(life);
    located->resize(capacity);
    system.attach(located);
    return located;
}

/// Binds to `source` an emitter of `perEmission` particles into `target` every `period` seconds, upwards inside a
/// cone of `spread` metres at one metre, at `speed` m/s.
void emitUpwards(CPSLocated &source, CPSLocated &target, float period, uint32 perEmission, float spread, float speed)
{
    auto *emitter = new CPSEmitterConic;
    source.bind(emitter);
    emitter->setEmittedType(&target);
    emitter->setEmitPeriod(period);
    emitter->setParticlesPerEmission(perEmission);
    emitter->setDirection({0, 0, 1});
    emitter->setConeRadius(spread);
    emitter->setEmitteeSpeed(speed);
}

/// Flames: bright quads that face the camera, shrink and redden as they rise.
void addFlames(CPSLocated &flames)
{
    auto *flame = new CPSFaceLookAt(new CTextureFile("flame.tga"));
    flames.bind(flame);
    flame->setBlendingMode(CPSMaterial::Add);
    flame->setColorScheme(std::make_unique<CPSColorBlender>(CRGBA(255, 200, 90), CRGBA(140, 30, 0)));
    flame->setSizeScheme(std::make_unique<CPSFloatBlender>(0.6f, 0.1f));
}

/// Smoke: grey puffs that grow and clear as they climb.
void addSmoke(CPSLocated &smoke)
{
    auto *puff = new CPSFaceLookAt(new CTextureFile("smoke.tga"));
    smoke.bind(puff);
    puff->setBlendingMode(CPSMaterial::AlphaBlend);
    puff->setColorScheme(std::make_unique<CPSColorBlender>(CRGBA(90, 85, 80, 230), CRGBA(70, 70, 70, 0)));
    puff->setSizeScheme(std::make_unique<CPSFloatBlender>(0.2f, 1.2f));
}

/// Sparks: points that cool from yellow to red.
void addSparks(CPSLocated &sparks)
{
    auto *spark = new CPSDot;
    sparks.bind(spark);
    spark->setBlendingMode(CPSMaterial::Add);
    spark->setColorScheme(std::make_unique<CPSColorBlender>(CRGBA(255, 230, 140), CRGBA(200, 40, 0)));
}

/// Glow: a ring of heat that spreads over the hearth's floor and fades.
void addGlow(CPSLocated &glow)
{
    auto *ring = new CPSShockWave(16, 0.2f);
    glow.bind(ring);
    ring->setBlendingMode(CPSMaterial::Add);
    ring->setColorScheme(std::make_unique<CPSColorBlender>(CRGBA(200, 90, 20), CRGBA(0, 0, 0)));
    ring->setSizeScheme(std::make_unique<CPSFloatBlender>(0.2f, 0.8f));
}

/// Binds to `source` a force of `intensity` that acts on `target`.
template <class TForce>
TForce &addForce(CPSLocated &source, CPSLocated &target, float intensity)
{
    auto *force = new TForce;
    source.bind(force);
    force->setIntensity(intensity);
    force->attachTarget(&target);
    return *force;
}

/// Warm air lifts the smoke and it wanders; the sparks fall back.
void addForces(CPSLocated &hearth, CPSLocated &smoke, CPSLocated &sparks)
{
    addForce<CPSDirectionnalForce>(hearth, smoke, 0.8f).setDirection({0, 0, 1});
    addForce<CPSBrownianForce>(hearth, smoke, 1.5f);
    addForce<CPSFluidFriction>(hearth, smoke, 0.8f);
    addForce<CPSGravity>(hearth, sparks, 4);
}

} // namespace

void writeFire()
{
    writePuffTexture("maps/flame.tga", CRGBA(255, 230, 170, 255));
    writePuffTexture("maps/smoke.tga", CRGBA(255, 255, 255, 255));

    CParticleSystem system;
    system.setName("fire");
    auto *hearth = new CPSLocated;
    hearth->setName("hearth");
    hearth->resize(1);
    system.attach(hearth);
    hearth->setLastForever();
    CPSLocated *flames = addLocated(system, "flames", 0.8f, 32);
    CPSLocated *smoke = addLocated(system, "smoke", 3.5f, 48);
    CPSLocated *sparks = addLocated(system, "sparks", 1.2f, 48);
    CPSLocated *glow = addLocated(system, "glow", 1.2f, 4);

    emitUpwards(*hearth, *flames, 0.05f, 1, 0.3f, 1.2f);
    emitUpwards(*hearth, *smoke, 0.15f, 1, 0.2f, 0.6f);
    emitUpwards(*hearth, *sparks, 0.1f, 2, 0.8f, 2.5f);
    emitUpwards(*hearth, *glow, 0.6f, 1, 0, 0);
    addFlames(*flames);
    addSmoke(*smoke);
    addSparks(*sparks);
    addGlow(*glow);
    addForces(*hearth, *smoke, *sparks);
    hearth->newElement(CVector::Null, CVector::Null, nullptr, 0, PSSystemBasis);

    // The lighters and the clusters see the fire as this box, which holds the smoke up to the ceiling.
    system.setAutoComputeBBox(false);
    CAxisBox box;
    box.setCenter({0, 0, 2});
    box.setHalfSize({1.2f, 1.2f, 2});
    system.setPrecomputedBBox(box);

    CParticleSystemShape shape;
    shape.buildFromPS(system);
    writeShapeFile(prepare("shapes/fire.ps"), shape);
}

} // namespace SAMPLE
