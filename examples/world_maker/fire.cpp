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

/// A soft round spot of `color`, full in the middle and clear at the rim. A spot that is added to the picture fades by
/// its colour, one that is blended over it by its opacity.
void writePuffTexture(const std::string &path, CRGBA color, bool added)
{
    constexpr uint32 Side = 32;
    const auto paint = [&](uint32 x, uint32 y)
    {
        const float radius = Side / 2.f;
        const float distance = std::hypot(float(x) + 0.5f - radius, float(y) + 0.5f - radius) / radius;
        const float strength = std::pow(std::clamp(1 - distance, 0.f, 1.f), 2.f);
        const auto fade = [&](uint8 channel) { return uint8(std::lround(float(channel) * strength)); };
        return added ? CRGBA(fade(color.R), fade(color.G), fade(color.B), color.A)
                     : CRGBA(color.R, color.G, color.B, fade(color.A));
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

/// Smoke: puffs that grow from `startSize` to `endSize` metres and clear as they climb.
void addSmoke(CPSLocated &smoke, float startSize, float endSize, CRGBA startColor, CRGBA endColor)
{
    auto *puff = new CPSFaceLookAt(new CTextureFile("smoke.tga"));
    smoke.bind(puff);
    puff->setBlendingMode(CPSMaterial::AlphaBlend);
    puff->setColorScheme(std::make_unique<CPSColorBlender>(startColor, endColor));
    puff->setSizeScheme(std::make_unique<CPSFloatBlender>(startSize, endSize));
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

/// A located that holds one particle at the system's origin, which lasts as long as the system.
CPSLocated *addSource(CParticleSystem &system, const std::string &name)
{
    CPSLocated *source = addLocated(system, name, 1, 1);
    source->setLastForever();
    return source;
}

/// `box`, centre and half-size in the system's frame, is what the lighters and the clusters see of the system.
void writeSystem(CParticleSystem &system, const CVector &center, const CVector &halfSize, const std::string &path)
{
    system.setAutoComputeBBox(false);
    CAxisBox box;
    box.setCenter(center);
    box.setHalfSize(halfSize);
    system.setPrecomputedBBox(box);

    CParticleSystemShape shape;
    shape.buildFromPS(system);
    writeShapeFile(prepare(path), shape);
}

/// Flames, sparks and a glow on the hearth, and smoke that warm air lifts and eddies spread, up to the ceiling.
void writeHearth()
{
    CParticleSystem system;
    system.setName("fire");
    CPSLocated *hearth = addSource(system, "hearth");
    CPSLocated *flames = addLocated(system, "flames", 0.8f, 32);
    CPSLocated *smoke = addLocated(system, "smoke", 3.5f, 48);
    CPSLocated *sparks = addLocated(system, "sparks", 1.2f, 48);
    CPSLocated *glow = addLocated(system, "glow", 1.2f, 4);

    emitUpwards(*hearth, *flames, 0.05f, 1, 0.3f, 1.2f);
    emitUpwards(*hearth, *smoke, 0.15f, 1, 0.2f, 0.6f);
    emitUpwards(*hearth, *sparks, 0.1f, 2, 0.8f, 2.5f);
    emitUpwards(*hearth, *glow, 0.6f, 1, 0, 0);
    addFlames(*flames);
    addSmoke(*smoke, 0.2f, 1.2f, CRGBA(90, 85, 80, 230), CRGBA(70, 70, 70, 0));
    addSparks(*sparks);
    addGlow(*glow);
    addForce<CPSDirectionnalForce>(*hearth, *smoke, 0.8f).setDirection({0, 0, 1});
    addForce<CPSBrownianForce>(*hearth, *smoke, 1.5f);
    addForce<CPSFluidFriction>(*hearth, *smoke, 0.8f);
    addForce<CPSGravity>(*hearth, *sparks, 4);
    hearth->newElement(CVector::Null, CVector::Null, nullptr, 0, PSSystemBasis);

    writeSystem(system, {0, 0, 2}, {1.2f, 1.2f, 2}, "shapes/fire.ps");
}

/// The same smoke out of the chimney, larger and paler in daylight, which the wind takes east and a little north. It
/// is seen from across the valley.
void writeChimney()
{
    CParticleSystem system;
    system.setName("chimney");
    system.setMaxViewDist(1000);
    CPSLocated *flue = addSource(system, "flue");
    CPSLocated *smoke = addLocated(system, "smoke", 8, 80);

    emitUpwards(*flue, *smoke, 0.12f, 1, 0.3f, 1.2f);
    addSmoke(*smoke, 1, 6, CRGBA(120, 120, 120, 255), CRGBA(190, 190, 190, 0));
    addForce<CPSDirectionnalForce>(*flue, *smoke, 0.6f).setDirection({0, 0, 1});
    addForce<CPSDirectionnalForce>(*flue, *smoke, 0.5f).setDirection(CVector(1, 0.3f, 0).normalized());
    addForce<CPSBrownianForce>(*flue, *smoke, 2);
    addForce<CPSFluidFriction>(*flue, *smoke, 0.5f);
    flue->newElement(CVector::Null, CVector::Null, nullptr, 0, PSSystemBasis);

    writeSystem(system, {4, 1.2f, 6}, {7, 4, 7}, "shapes/chimney.ps");
}

} // namespace

void writeFire()
{
    writePuffTexture("maps/flame.tga", CRGBA(255, 230, 170, 255), true);
    writePuffTexture("maps/smoke.tga", CRGBA(255, 255, 255, 255), false);
    writeHearth();
    writeChimney();
}

} // namespace SAMPLE
