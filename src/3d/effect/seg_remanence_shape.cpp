/*
 * Describes a trail and creates the models that leave it: the corners of the moving edge, the
 * number and duration of the slices, the material and its animation. The setters for the counts
 * and serial() both hold to at least two slices, two corners and a vertex count within
 * MaxVertices, which the drawing depends on. Material changes are marked as they come in and
 * worked into the material at the next drawing. The models draw with the shape's own material, so
 * a change to it shows in all of its trails.
 */
#include "wyx/3d/effect/seg_remanence_shape.h"

#include "wyx/3d/effect/seg_remanence.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace KV3D
{

namespace
{

/// Whether the ribbon of a trail of that size can be drawn with 16-bit indices.
bool fitsRibbon(uint32 numSlices, uint32 numCorners)
{
    // Widened to 64 bits, since 4294967295 + 1 would otherwise wrap to 0 and pass. 100 slices of
    // 10 corners need 101 * 10 = 1010 vertices.
    return (uint64{numSlices} + 1) * numCorners <= CSegRemanenceShape::MaxVertices;
}

/// A stopped trail that does not roll up would never end.
bool isRollupRatio(float ratio)
{
    return ratio > 0 && std::isfinite(ratio);
}

} // namespace

CSegRemanenceShape::CSegRemanenceShape()
{
    _Box.setHalfSize({3, 3, 3});
}

void CSegRemanenceShape::setSliceTime(float sliceTime)
{
    kvassert(sliceTime > 0);
    _SliceTime = sliceTime;
}

void CSegRemanenceShape::setNumSlices(uint32 numSlices)
{
    kvassert(numSlices >= 2);
    kvassertAs(fitsRibbon(numSlices, getNumCorners()), "the trail has no more vertices than MaxVertices");
    // Each count is checked against the present value of the other. When one rises and the other
    // falls, set the falling one first, or the rise may be refused.
    if (numSlices >= 2 && fitsRibbon(numSlices, getNumCorners()))
        _NumSlices = numSlices;
}

void CSegRemanenceShape::setNumCorners(uint32 numCorners)
{
    kvassert(numCorners >= 2);
    kvassertAs(fitsRibbon(_NumSlices, numCorners), "the trail has no more vertices than MaxVertices");
    // Puts every corner back to the origin, so the positions have to be set afterwards.
    if (numCorners >= 2 && fitsRibbon(_NumSlices, numCorners))
        _Corners.assign(numCorners, CVector::Null);
}

void CSegRemanenceShape::setCorner(uint32 corner, const CVector &position)
{
    kvassert(corner < _Corners.size());
    if (corner < _Corners.size())
        _Corners[corner] = position;
}

CVector CSegRemanenceShape::getCorner(uint32 corner) const
{
    kvassert(corner < _Corners.size());
    return corner < _Corners.size() ? _Corners[corner] : CVector::Null;
}

void CSegRemanenceShape::setTextureShifting(bool on)
{
    _TextureShift = on;
    _MaterialDirty = true;
}

void CSegRemanenceShape::setRollupRatio(float ratio)
{
    kvassert(ratio > 0);
    if (isRollupRatio(ratio))
        _RollupRatio = ratio;
}

void CSegRemanenceShape::setMaterial(const CMaterial &material)
{
    _Material = material;
    // The new material still lacks the settings that setupMaterial() makes.
    _MaterialDirty = true;
}

void CSegRemanenceShape::setAnimatedMaterial(const std::string &name)
{
    kvassert(!name.empty());
    kvassertAs(!_AnimatedMat, "_AnimatedMat == NULL");
    _AnimatedMat.emplace().Name = name;
}

void CSegRemanenceShape::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(2);
    stream.serial(_NumSlices, _SliceTime, _Corners);
    // Zero is let through: such a trail is created, but its start() does nothing.
    stream.checkData(_SliceTime >= 0 && std::isfinite(_SliceTime), "a trail's slice time is negative or not a number");
    stream.checkData(_NumSlices >= 2 && _Corners.size() >= 2, "a trail needs two slices and two corners");
    stream.checkData(fitsRibbon(_NumSlices, getNumCorners()), "a trail has too many vertices");

    stream.serial(_Material, _Box, _TextureShift);
    serialAnimatedMaterial(stream);
    if (version >= 1)
    {
        stream.serial(_RollupRatio);
        stream.checkData(isRollupRatio(_RollupRatio), "a trail's roll-up ratio is not a positive number");
    }
    if (version >= 2)
        stream.serial(_DefaultPos, _DefaultRotQuat, _DefaultScale);
    // Reading replaces the material, and a mark that is already set has to survive writing.
    _MaterialDirty = _MaterialDirty || stream.isReading();
}

void CSegRemanenceShape::serialAnimatedMaterial(IStream &stream)
{
    if (!stream.isReading())
    {
        CMaterialAnimBase *stored = _AnimatedMat ? &*_AnimatedMat : nullptr;
        return stream.serialPlainPtr(stored);
    }

    // The stream makes an object of its own, which is copied into the shape and let go when this
    // pointer ends.
    CCountedPtr<CMaterialAnimBase> stored;
    stream.serialPlainPtr(stored);
    _AnimatedMat = stored ? std::optional(*stored) : std::nullopt;
}

CTransformShape *CSegRemanenceShape::createInstance(CScene &scene)
{
    auto *trail = scene.createModel<CSegRemanence>(SegRemanenceId);
    if (!trail)
        return nullptr;
    trail->Shape = this;
    if (_AnimatedMat)
    {
        auto animator = std::make_unique<CAnimatedMaterial>(&*_AnimatedMat);
        animator->setMaterial(&_Material);
        trail->setAnimatedMaterial(std::move(animator));
    }
    // Needs Shape, which is why that is set first.
    trail->setupFromShape();
    trail->setLoadBalancingGroup("Fx");
    trail->setPos(_DefaultPos.getDefault());
    trail->setRotQuat(_DefaultRotQuat.getDefault());
    trail->setScale(_DefaultScale.getDefault());
    trail->setSliceTime(_SliceTime);
    return trail;
}

bool CSegRemanenceShape::clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix)
{
    KVMISC::CBoundSphere sphere(_Box.getCenter(), _Box.getMaxRadius());
    sphere.applyTransform(worldMatrix, sphere);
    return std::ranges::all_of(pyramid, [&](const CPlane &plane) { return sphere.clipBack(plane); });
}

void CSegRemanenceShape::render(IDriver *driver, CTransformShape *instance, bool opaquePass)
{
    // A blended material is drawn in the pass that is not opaque, and any other in the opaque one.
    if (opaquePass == _Material.getBlend() || !instance->isStarted())
        return;
    if (std::exchange(_MaterialDirty, false))
        setupMaterial();
    static_cast<CSegRemanence *>(instance)->render(driver, _Material);
}

void CSegRemanenceShape::setupMaterial()
{
    // The trail unrolls by sliding its texture, whose last column then covers the rest.
    _Material.enableUserTexMat(0);
    if (ITexture *texture = _Material.getTexture(0))
    {
        texture->setWrapS(ITexture::Clamp);
        texture->setWrapT(ITexture::Clamp);
    }
    // The ribbon can turn either face to the viewer, and its vertices carry no normals to light.
    _Material.setDoubleSided(true);
    _Material.setLighting(false);
}

void CSegRemanenceShape::flushTextures(IDriver &driver, uint32 selectedTexture)
{
    _Material.flushTextures(driver, selectedTexture);
}

} // namespace KV3D
