/*
 * Sets up, stores and loads ribbons that sweep a shape along each particle's trail, and builds
 * their material. Setters that affect the texture stages only raise TouchFlag; updateMaterial
 * rebuilds the stages when it finds the flag and then clears it. setupColor supplies the colours
 * for those stages, so its stage numbers have to match the ones chosen by the material methods.
 * The shape and the segment count are checked together wherever either changes, because their
 * combination must fit 16-bit indexes.
 */
#include "ps_trail_material.h"
#include "wyx/3d/particle/kinds/ps_ribbon.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

namespace KV3D
{

namespace
{

using TTexSource = CMaterial::TTexSource;

// Built on first use and then shared by the ribbons, which is why clampGradient sets its wrap
// modes again whenever a material takes it up.
ITexture *getRibbonGradient()
{
    static const CCountedPtr<ITexture> gradient(newTrailGradientTexture());
    return gradient;
}

void clampGradient()
{
    getRibbonGradient()->setWrapS(ITexture::Clamp);
    getRibbonGradient()->setWrapT(ITexture::Clamp);
}

/// The old 2D angle of the ribbons, read and dropped.
class CDummy2DAngle : public CPSRotated2DParticle
{
public:
    void read(IStream &stream) { serialAngle2DScheme(stream); }

protected:
    // The object exists only to move the stream past the old data, so there is no located to name.
    CPSLocated *getAngle2DOwnerLocated() const override { return nullptr; }
};

} // namespace

CPSRibbon::CPSRibbon()
{
    setInterpolationMode(Linear);
    setSegDuration(0.06f);
    setShape(Triangle, 3, false);
    _Mat.setDoubleSided(true);
}

uint32 CPSRibbon::getNumWantedTris() const
{
    kvassert(_Owner);
    return _Owner ? _Owner->getSize() * _NbSegs : 0;
}

void CPSRibbon::collectTextures(TPSTextureList &textures, IDriver & /*driver*/)
{
    if (_Tex)
        textures.emplace_back(_Tex);
}

// The base, colour and size tables change in step here, in deleteElement and in resize, so an
// index keeps meaning the same particle in all three.
void CPSRibbon::newElement(const CPSEmitterSnapshot &emitter)
{
    CPSRibbonBase::newElement(emitter);
    newColorElement(emitter);
    newSizeElement(emitter);
}

void CPSRibbon::deleteElement(uint32 index)
{
    CPSRibbonBase::deleteElement(index);
    deleteColorElement(index);
    deleteSizeElement(index);
}

void CPSRibbon::resize(uint32 size)
{
    kvassert(size < (1 << 16));
    CPSRibbonBase::resize(size);
    resizeColor(size);
    resizeSize(size);
}

void CPSRibbon::setTexture(ITexture *texture)
{
    _Tex = texture;
    _Flags |= TouchFlag;
}

void CPSRibbon::enableColorFading(bool enabled)
{
    // Replaces just the fading bit and raises TouchFlag, since fading changes how many texture
    // stages are needed and what they hold.
    _Flags = uint8((_Flags & ~ColorFadingFlag) | (enabled ? ColorFadingFlag : 0) | TouchFlag);
}

// Pair mode takes the points two by two and so needs an even number, at least 2; otherwise at
// least 3 points are needed. A refused shape, such as 5 points in pair mode, leaves the former
// shape and mode in place.
void CPSRibbon::setShape(const CVector *points, uint32 nbPointsInShape, bool pairMode)
{
    // A shape that the mesh builders cannot join would send its triangles past the index buffer.
    bool drawable = true;
    if (pairMode)
    {
        kvassert(nbPointsInShape >= 2);
        kvassert(!(nbPointsInShape & 1));
        drawable = nbPointsInShape >= 2 && !(nbPointsInShape & 1);
    }
    else
    {
        kvassert(nbPointsInShape >= 3);
        drawable = nbPointsInShape >= 3;
    }
    kvassert(fitsIndexBuffer(_NbSegs, nbPointsInShape));
    if (!drawable || !fitsIndexBuffer(_NbSegs, nbPointsInShape))
        return;
    _Shape.assign(points, points + nbPointsInShape);
    _Flags = uint8((_Flags & ~PairModeFlag) | (pairMode ? PairModeFlag : 0));
}

// A count that would not fit the index buffer with the present shape is refused, and the former
// count stays. To change both, the order matters: each step must fit with the other value as it
// then is.
void CPSRibbon::setTailNbSeg(uint32 nbSegs)
{
    kvassert(fitsIndexBuffer(nbSegs, getNbVerticesInShape()));
    if (fitsIndexBuffer(nbSegs, getNbVerticesInShape()))
        CPSRibbonBase::setTailNbSeg(nbSegs);
}

// The destination needs room for as many points as the shape holds.
void CPSRibbon::getShape(CVector *dest) const
{
    std::copy(_Shape.begin(), _Shape.end(), dest);
}

void CPSRibbon::setTexFactor(float uFactor, float vFactor)
{
    _UFactor = uFactor;
    _VFactor = vFactor;
    _Flags |= TouchFlag;
}

void CPSRibbon::setOrientation(TOrientation orientation)
{
    kvassert(orientation >= AlongPath && orientation < OrientationLast);
    if (orientation >= AlongPath && orientation < OrientationLast)
        _Orientation = orientation;
}

// Brings the cached colour state up to date. Multiplying by GlobalColorFlag moves the state bits
// up to their place in _Flags, so the three flags in Mask must keep the same order as those bits.
void CPSRibbon::refreshFlags()
{
    const uint8 wanted = uint8(getColorStateBits() * GlobalColorFlag);
    constexpr uint8 Mask = GlobalColorFlag | LightedFlag | ForceLightingFlag;
    // Comparing first keeps an unchanged state from raising TouchFlag and rebuilding the material
    // each time.
    if ((_Flags & Mask) != wanted)
        _Flags = uint8((_Flags & ~Mask) | wanted | TouchFlag);
}

void CPSRibbon::updateUntexturedMaterial()
{
    const bool global = mustModulateSchemeColors();
    if (_ColorScheme && !global && isColorFadingEnabled())
        clampGradient();
    setupUntexturedTrailStages(*this, _ColorScheme != nullptr, global, isColorFadingEnabled(), getRibbonGradient());
}

// With a scheme and fading, stage 0 multiplies the gradient by the vertex colour, stage 1 brings
// in the ribbon's texture, and stage 2 applies the global colour if needed. In the other cases the
// ribbon's texture sits on stage 0 and one further stage at most is used.
void CPSRibbon::updateTexturedMaterial()
{
    clearTrailStages(_Mat);
    const bool fading = isColorFadingEnabled();
    if (_ColorScheme && fading)
    {
        const bool global = mustModulateSchemeColors();
        clampGradient();
        _Mat.setTexture(0, getRibbonGradient());
        _Mat.setTexture(1, _Tex);
        forceTexturedMaterialStages(global ? 3 : 2);
        setupModulatedStage(_Mat, 0, TTexSource::Texture, TTexSource::Diffuse);
        setupModulatedStage(_Mat, 1, TTexSource::Texture, TTexSource::Previous);
        if (global)
            setupModulatedStage(_Mat, 2, TTexSource::Previous, TTexSource::Constant);
    }
    else
    {
        // Without a scheme, fading multiplies by the constant colour on stage 1; with one, the global colour does.
        const bool secondStage = _ColorScheme ? mustModulateSchemeColors() : fading;
        _Mat.setTexture(0, _Tex);
        forceTexturedMaterialStages(secondStage ? 2 : 1);
        setupModulatedStage(_Mat, 0, TTexSource::Texture, TTexSource::Diffuse);
        if (secondStage)
            setupModulatedStage(_Mat, 1, TTexSource::Previous, TTexSource::Constant);
    }
}

// Scales only the ribbon's own texture, which moves to stage 1 when the gradient occupies stage 0.
// Factors of 2 and 1 turn (0.5, 0.5) into (1, 0.5).
void CPSRibbon::setupTextureMatrix()
{
    const uint32 textureStage = _Tex && _ColorScheme && isColorFadingEnabled() ? 1 : 0;
    for (uint32 stage = 0; stage < 2; ++stage)
    {
        const bool scaled = _Tex && stage == textureStage && (_UFactor != 1.f || _VFactor != 1.f);
        // Both stages are visited so that a matrix left from an earlier setup is switched off when
        // the texture changes stage.
        _Mat.enableUserTexMat(stage, scaled);
        if (!scaled)
            continue;
        CMatrix scale;
        scale.setRot(CVector(_UFactor, 0, 0), CVector(0, _VFactor, 0), CVector(0, 0, 1));
        _Mat.setUserTexMat(stage, scale);
    }
}

void CPSRibbon::updateMaterial()
{
    if (!(_Flags & TouchFlag))
        return;
    if (_Tex)
        updateTexturedMaterial();
    else
        updateUntexturedMaterial();
    setupTextureMatrix();
    _Flags &= uint8(~TouchFlag);
}

// Does not look at TouchFlag, so a new colour takes effect without rebuilding the stages.
void CPSRibbon::setupColor()
{
    const bool fading = isColorFadingEnabled();
    if (_ColorScheme)
    {
        if (!_Tex)
            _Mat.texConstantColor(0, getSystemColor());
        else
            _Mat.texConstantColor(fading ? 2 : 1, getSystemColor());
        return;
    }
    const CRGBA color = getConstantColor(_Color);
    if (fading)
        _Mat.texConstantColor(_Tex ? 1 : 0, color);
    else
        updateColor(color);
}

// Applies the rules of setShape to loaded data, but reports through the stream. It reads the pair
// mode from _Flags and the count from _NbSegs, so both must be set before the call.
void CPSRibbon::checkShape(const IStream &stream) const
{
    const uint32 points = uint32(_Shape.size());
    const bool drawable = getPairMode() ? points >= 2 && !(points & 1) : points >= 3;
    stream.checkData(drawable, "a ribbon's shape cannot be drawn");
    stream.checkData(fitsIndexBuffer(_NbSegs, points), "a ribbon's trail passes 16-bit indexes");
}

void CPSRibbon::serialVersion1(IStream &stream)
{
    kvassertAs(stream.isReading(), "f.isReading()");
    readOldParticleHeader(stream);
    serialColorScheme(stream);
    serialSizeScheme(stream);
    // The old angle scheme and the flags after it are read only to keep the stream in step.
    CDummy2DAngle angle;
    angle.read(stream);
    bool ignored = false;
    stream.serial(ignored, ignored);
    CPSMaterial::serial(stream);
    stream.serial(ignored);
    uint32 oldCount = 0;
    stream.serial(oldCount);
    CCountedPtr<ITexture> texture;
    stream.serialPolymorphicPtr(texture);
    _Tex = texture;
    if (_Tex)
        stream.serial(_UFactor, _VFactor);
    stream.serialContainer(_Shape);
    _Flags &= uint8(~PairModeFlag);
    stream.checkData(oldCount / 2 <= MaxNbSegs, "a trail has too many segments");
    // The old count is halved, rounding down: 9 gives 4 segments. A stored 0 or 1 would give none,
    // so 2 is used instead.
    setOldSegmentCount(oldCount / 2 == 0 ? 2 : oldCount / 2);
    setInterpolationMode(Linear);
    checkShape(stream);
    // Its rings are sized from the owner at once.
    stream.checkData(_Owner != nullptr, "an old ribbon has no owner");
    claimRings(stream);
    rebuildRings();
}

void CPSRibbon::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(4);
    if (version == 1)
    {
        serialVersion1(stream);
        _Flags |= TouchFlag;
        return;
    }
    CPSRibbonBase::serial(stream);
    serialColorScheme(stream);
    serialSizeScheme(stream);
    CPSMaterial::serial(stream);
    stream.serialContainer(_Shape);
    bool fading = isColorFadingEnabled();
    stream.serial(fading);
    // This copy of the segment count is read into a local and goes no further; the checks below
    // use _NbSegs.
    uint32 nbSegs = _NbSegs;
    stream.serial(nbSegs);
    CCountedPtr<ITexture> texture = _Tex;
    stream.serialPolymorphicPtr(texture);
    // From version 4 the texture's scale is kept without a texture too, for the one set later.
    if (version >= 4 || texture)
        stream.serial(_UFactor, _VFactor);
    bool pairMode = getPairMode();
    if (version >= 3)
    {
        stream.serial(pairMode);
        // Another orientation is read: its trails report and collapse onto their heads.
        stream.serialEnumValue(_Orientation);
    }
    if (!stream.isReading())
        return;
    _Tex = texture;
    // Assigning all of _Flags drops the cached lighting and global colour bits, which refreshFlags
    // sets again. It has to come before checkShape, which needs the new pair mode.
    _Flags = uint8((pairMode ? PairModeFlag : 0) | (fading ? ColorFadingFlag : 0));
    checkShape(stream);
    setTailNbSeg(_NbSegs);
    _Flags |= TouchFlag;
}

} // namespace KV3D
