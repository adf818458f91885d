/*
 * Holds what the particle kinds share: how many particles to draw, which pass draws them, how
 * their colours combine with the system's, and what is checked and stored with them. The level of
 * detail is taken from the owning system and worked out by the static computeSrcStep. The colour
 * methods read the system through the owner without testing it, so they need a particle attached
 * to a located that belongs to a system.
 */
#include "wyx/3d/particle/kinds/ps_particle.h"

#include "../behaviour/scheme_checks.h"

#include "wyx/3d/particle/kinds/ps_particle_properties.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/vec2.h"
#include "wyx/misc/stream/stream.h"

#include <array>

namespace KV3D
{

void CPSParticle::computeSrcStep(uint32 &step, uint32 &numToProcess) const
{
    kvassertAs(_Owner && _Owner->getOwner(), "_Owner && _Owner->getOwner()");
    if (!_Owner || !_Owner->getOwner())
    {
        // The step is 16.16 fixed point, so 0x10000 advances one source particle per drawn one.
        // Without a system nothing is drawn.
        step = 0x10000;
        numToProcess = 0;
        return;
    }
    const CParticleSystem &system = *_Owner->getOwner();
    CPSDrawLOD lod;
    lod.Enabled = !_AutoLODDisabled && system.isAutoLODEnabled() && system.isSharingEnabled();
    lod.SkipParticles = system.getAutoLODSkipParticles();
    lod.Nearness = system.getNearness();
    lod.Start = system.getAutoLODStartDistPercent();
    lod.Exponent = system.getAutoLODDegradationExponent();
    // For example, 100 particles with nearness 0.25, start 0.5 and exponent 2 give a ratio of 0.5
    // and a factor of 0.25, hence 25 drawn. With skipping, the step is 0x40000, every fourth
    // particle; without it the first 25 are taken.
    computeSrcStep(lod, _Owner->getSize(), step, numToProcess);
}

// Returns false without writing the two outputs when there is no owner or no particle, so callers
// must test the result before using them.
bool CPSParticle::computeDrawnParticles(uint32 &step, uint32 &numToProcess) const
{
    if (!_Owner || _Owner->getSize() == 0)
        return false;
    computeSrcStep(step, numToProcess);
    return numToProcess != 0;
}

// The lighting flag came with version 3 yet is stored ahead of the version 2 flag; this order is
// the format. Older records leave the missing members as they are.
void CPSParticle::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(3);
    CPSLocatedBindable::serial(stream);
    if (version >= 3)
        stream.serial(_GlobalColorLighting);
    if (version >= 2)
        stream.serial(_AutoLODDisabled);
}

void CPSParticle::step(PSPass pass)
{
    if (pass == PSPassTransparent && hasTransparentFaces())
        draw(false);
    else if (pass == PSPassOpaque && hasOpaqueFaces())
        draw(true);
    else if (pass == PSPassTool)
        showTool();
}

void CPSParticle::checkRead(const IStream &stream) const
{
    CPSLocatedBindable::checkRead(stream);
    // Each kind holds its schemes through the property classes it takes; a scheme that keeps values follows the
    // owner's births and deaths, which would reach past a table that a file made too short.
    if (const auto *colored = dynamic_cast<const CPSColoredParticle *>(this))
        checkSchemeValues(stream, colored->getColorScheme(), _Owner);
    // The tests are not chained with else, since one kind can take several property classes.
    if (const auto *sized = dynamic_cast<const CPSSizedParticle *>(this))
        checkSchemeValues(stream, sized->getSizeScheme(), _Owner);
    if (const auto *rotated = dynamic_cast<const CPSRotated2DParticle *>(this))
        checkSchemeValues(stream, rotated->getAngle2DScheme(), _Owner);
    if (const auto *planar = dynamic_cast<const CPSRotated3DPlaneParticle *>(this))
        checkSchemeValues(stream, planar->getPlaneBasisScheme(), _Owner);
    if (const auto *textured = dynamic_cast<const CPSTexturedParticle *>(this))
        checkSchemeValues(stream, textured->getTextureIndexScheme(), _Owner);
}

bool CPSParticle::hasParticles() const
{
    kvassert(_Owner);
    return _Owner && _Owner->getSize() != 0;
}

void CPSParticle::showTool()
{
    using KVMISC::CVec2;
    const CVec2 I(1, 0);
    const CVec2 J(0, 1);
    // Ten segments as pairs of end points. Each starts where the one before ended, and the last
    // returns to 2 * J, which closes the outline.
    const std::array<CVec2, 20> segments{2 * J,     I + J,      I + J,      2 * I + J,  2 * I + J,  I,          I,
                                         2 * I - J, 2 * I - J,  -0.5f * J,  -0.5f * J,  -2 * I - J, -2 * I - J, -1 * I,
                                         -1 * I,    -2 * I + J, -2 * I + J, -1 * I + J, -1 * I + J, 2 * J};
    drawToolIcon(segments.data(), 10, 0.1f);
}

bool CPSParticle::isLit() const
{
    return _GlobalColorLighting || _Owner->getOwner()->getForceGlobalColorLightingFlag();
}

CRGBA CPSParticle::getSystemColor() const
{
    const CParticleSystem &system = *_Owner->getOwner();
    return isLit() ? system.getGlobalColorLighted() : system.getGlobalColor();
}

// Tests the same three conditions as getConstantColor; a new source of system colour has to be
// added to both.
bool CPSParticle::mustModulateSchemeColors() const
{
    const CParticleSystem &system = *_Owner->getOwner();
    return system.getColorAttenuationScheme() || system.getUserColor() != CRGBA::White || isLit();
}

CRGBA CPSParticle::getConstantColor(CRGBA color) const
{
    const CParticleSystem &system = *_Owner->getOwner();
    if (!isLit() && !system.getColorAttenuationScheme() && system.getUserColor() == CRGBA::White)
        return color;
    CRGBA result;
    result.modulate(getSystemColor(), color);
    return result;
}

} // namespace KV3D
