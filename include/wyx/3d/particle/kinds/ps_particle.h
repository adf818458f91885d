#pragma once

#include "wyx/3d/particle/system/ps_located_bindable.h"
#include "wyx/misc/math/rgba.h"

namespace KV3D
{

/// What the draw-time level of detail of a particle system depends on.
struct CPSDrawLOD
{
    /// Off when the system has no automatic LOD, does not thin out its particles when drawing, or the kind opts out.
    bool Enabled = false;
    /// Whether the particles drawn are spread over the whole array, rather than the first ones.
    bool SkipParticles = false;
    /// 1 at the viewer, 0 at the far end of the LOD range.
    float Nearness = 1;
    /// The LOD ratio from which fewer particles are drawn.
    float Start = 0.1f;
    uint8 Exponent = 1;
};

/// The base of every particle kind: what a located asks of the objects that draw its particles. A kind draws in
/// the opaque or the transparent pass, as its material says, and the editing tools' display draws an icon at each
/// particle.
class CPSParticle : public CPSLocatedBindable
{
public:
    /// Which particles of `size` to draw: the 16.16 step through the arrays (0x10000 takes every particle) and their
    /// number, at least 1 unless `size` is 0.
    static void computeSrcStep(const CPSDrawLOD &lod, uint32 size, uint32 &step, uint32 &numToProcess);

    /// Version 3: the bindable's record, the global colour lighting flag (from version 3), then the auto-LOD opt-out
    /// (from version 2).
    void serial(IStream &stream) override;
    /// Also refuses a colour, size, angle, plane or texture index scheme that keeps values, when it does not keep one
    /// for each particle of the owner in tables that take as many as the owner can hold.
    void checkRead(const IStream &stream) const override;

    uint32 getBindableKind() const override { return PSKindParticle; }
    uint32 getStepPriority() const override { return PSParticlePriority; }
    /// Draws in the pass that the material asks for, or shows the tool icon.
    void step(PSPass pass) override;
    bool hasParticles() const override;

    virtual bool hasTransparentFaces() const = 0;
    virtual bool hasOpaqueFaces() const = 0;
    /// Whether scene lights reach some of the faces.
    virtual bool hasLightableFaces() const = 0;
    virtual bool acceptsGlobalColorLighting() const = 0;
    /// Triangles that the owner's current particles would take.
    virtual uint32 getNumWantedTris() const = 0;
    /// The material's depth bias.
    virtual float getZBias() const = 0;
    void setDepthBias(float bias) override = 0;

    /// Draws the particles of the owner, in the opaque pass or the transparent one.
    virtual void draw(bool /*opaque*/) {}
    /// Draws a star at every particle of the owner.
    virtual void showTool();

    void disableAutoLOD(bool disabled = true) { _AutoLODDisabled = disabled; }
    bool isAutoLODDisabled() const { return _AutoLODDisabled; }
    /// The kind takes the system's lit global colour, and makes the system count as lightable.
    void enableGlobalColorLighting(bool enabled) { _GlobalColorLighting = enabled; }
    bool usesGlobalColorLighting() const { return _GlobalColorLighting; }

protected:
    /// The step and number of the owner's particles to draw. Asserts an owner inside a system.
    void computeSrcStep(uint32 &step, uint32 &numToProcess) const;
    /// computeSrcStep for a bound kind whose owner has particles; false when there is nothing to draw.
    bool computeDrawnParticles(uint32 &step, uint32 &numToProcess) const;

    /// Whether the system's lit global colour applies: forced by the system or asked by the kind.
    bool isLit() const;
    /// The colour that per-particle colours are multiplied by: the lit or the plain global colour.
    CRGBA getSystemColor() const;
    /// Whether per-particle colours must be multiplied by `getSystemColor`, which is then not white.
    bool mustModulateSchemeColors() const;
    /// The colour of a kind without colour scheme whose own colour is `color`.
    CRGBA getConstantColor(CRGBA color) const;

    bool _AutoLODDisabled = false;
    bool _GlobalColorLighting = false;
};

} // namespace KV3D
