/*
 * Keeps the state of the collision zones: a base that ties a zone to its targets, and five shapes
 * built on it. One zone object holds many instances, one for each particle of its owner; the
 * particle's position is the instance's centre, while normals, axes and sizes sit in arrays under
 * the same index. Adding, deleting and resizing must therefore follow the owner. A target takes
 * collision info and a force reference when it is attached or read, and releasing gives both back.
 * Matrices and scales let a caller place and size an instance, and computeCollisions reads the
 * arrays directly.
 */
#include "wyx/3d/particle/behaviour/ps_zone.h"

#include "wyx/3d/particle/behaviour/ps_zone_kinds.h"

#include "particle_arrays.h"
#include "scheme_checks.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{

namespace
{

/// The per-instance arrays must follow the owner's particles.
template <class... Arrays>
void checkInstanceArrays(const IStream &stream, const CPSLocated *owner, const Arrays &...arrays)
{
    checkParticleArrays(stream, owner, "zone instances do not match the particles of the owner", arrays...);
}

/// The frame whose rotation has the given axes, at `pos`.
CMatrix frameAt(const CVector &i, const CVector &j, const CVector &k, const CVector &pos)
{
    CMatrix frame;
    frame.setRot(i, j, k);
    frame.setPos(pos);
    return frame;
}

// A normal fixes only one axis, so the turn about it is whatever buildBasisFromVector picks.
CMatrix basisOfNormalAt(const CVector &normal, const CVector &pos)
{
    CMatrix frame;
    CPSUtil::buildBasisFromVector(normal, frame);
    frame.setPos(pos);
    return frame;
}

} // namespace

void CRadiusPair::serial(IStream &stream)
{
    // Both values are stored: the collision tests compare squared distances with R2, while
    // getScaleVector reports R. Sphere and disc records both contain these pairs, so a change here
    // alters the format of both.
    stream.serial(R, R2);
}

// The base

CPSZone::~CPSZone()
{
    // Only a zone without an owner gives back its targets' resources here; with an owner, this
    // destructor leaves the targets alone.
    if (_Owner)
        return;
    for (CPSLocated *target : _Targets)
        CPSZone::releaseTargetResources(target);
}

void CPSZone::serial(IStream &stream)
{
    // Version 2 keeps the zone's level of detail and external id, as every other bound object keeps them.
    const uint32 version = stream.serialClassVersion(2);
    CPSTargetLocatedBindable::serial(stream);
    if (version >= 2)
        CPSLocatedBindable::serial(stream);
    stream.serialCheckedEnum(_CollisionBehaviour, destroy);
    stream.serial(_BounceFactor);
    if (stream.isReading())
    {
        // Takes for each target read what attachTarget takes for an attached one, so that one call
        // of releaseTargetResources balances either. The loop needs the target list in place and
        // so must stay behind the base's serial.
        for (CPSLocated *target : _Targets)
        {
            target->queryCollisionInfo(&stream);
            target->addNonIntegrableForceRef();
        }
    }
}

void CPSZone::setCollisionBehaviour(CollisionBehaviour behaviour)
{
    kvassertAs(behaviour == bounce || behaviour == destroy, "behaviour == bounce || behaviour == destroy");
    // Any other value, such as one cast from an integer, leaves the previous behaviour in place.
    if (behaviour == bounce || behaviour == destroy)
        _CollisionBehaviour = behaviour;
}

void CPSZone::step(PSPass pass)
{
    // Passes other than the tool pass do nothing here: the collisions are found by
    // computeCollisions, not by step.
    if (pass == PSPassTool)
        show();
}

bool CPSZone::attachTarget(CPSLocated *located)
{
    // A refused target takes no resources, so there is nothing to give back for it.
    if (!CPSTargetLocatedBindable::attachTarget(located))
        return false;
    located->queryCollisionInfo();
    located->addNonIntegrableForceRef();
    return true;
}

// The counterpart of the two calls in attachTarget, to be run once for each time they were made.
void CPSZone::releaseTargetResources(CPSLocated *located)
{
    located->releaseCollisionInfo();
    located->releaseNonIntegrableForceRef();
}

// The plane

void CPSZonePlane::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSZone::serial(stream);
    stream.serial(_Normal);
}

void CPSZonePlane::checkRead(const IStream &stream) const
{
    CPSZone::checkRead(stream);
    // computeCollisions counts by _Normal and reads the owner's position at the same index, so the
    // array and the owner's particles must agree in number before a zone that was read is used.
    checkInstanceArrays(stream, _Owner, _Normal);
}

void CPSZonePlane::newElement(const CPSEmitterSnapshot &)
{
    // A full array has no room for the new particle, so resize must have run first.
    kvassertAs(_Normal.getSize() != _Normal.getMaxSize(), "_Normal.getSize() != _Normal.getMaxSize()");
    // A new plane lies across the K axis, whatever the emitter.
    _Normal.insert(CVector::K);
}

void CPSZonePlane::deleteElement(uint32 index)
{
    _Normal.remove(index);
}

void CPSZonePlane::resize(uint32 size)
{
    // A size that fitsParticleIndexes refuses leaves the array as it was.
    if (fitsParticleIndexes(size))
        _Normal.resize(size);
}

CVector CPSZonePlane::getNormalVector(uint32 index) const
{
    kvassertAs(index < _Normal.getSize(), "index < _Normal.getSize()");
    // A null normal stands for a bad index; computeCollisions would skip a plane with such a
    // normal.
    return index < _Normal.getSize() ? _Normal[index] : CVector::Null;
}

void CPSZonePlane::setNormalVector(uint32 index, const CVector &normal)
{
    kvassertAs(index < _Normal.getSize(), "index < _Normal.getSize()");
    // Kept at the length given: computeCollisions makes the normal unit after converting it to the
    // target's basis.
    if (index < _Normal.getSize())
        _Normal[index] = normal;
}

void CPSZonePlane::setMatrix(uint32 index, const CMatrix &matrix)
{
    kvassertAs(index < _Normal.getSize(), "index < _Normal.getSize()");
    if (index >= _Normal.getSize() || !_Owner)
        return;
    // Only K and the position survive. A matrix turned by 90 degrees about its K axis stores the
    // same normal as the unturned one, so getMatrix returns the same frame for both, not
    // necessarily the one that was set.
    _Normal[index] = matrix.getK();
    _Owner->setParticlePos(index, matrix.getPos());
}

CMatrix CPSZonePlane::getMatrix(uint32 index) const
{
    kvassertAs(index < _Normal.getSize(), "index < _Normal.getSize()");
    if (index >= _Normal.getSize() || !_Owner)
        return CMatrix::Identity;
    return basisOfNormalAt(_Normal[index], _Owner->getPos()[index]);
}

// The sphere

CPSZoneSphere::CPSZoneSphere()
{
    if (CParticleSystem::LoadNames)
        _Name = "ZoneSphere";
}

void CPSZoneSphere::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSZone::serial(stream);
    stream.serial(_Radius);
}

void CPSZoneSphere::checkRead(const IStream &stream) const
{
    CPSZone::checkRead(stream);
    checkInstanceArrays(stream, _Owner, _Radius);
}

void CPSZoneSphere::newElement(const CPSEmitterSnapshot &)
{
    kvassertAs(_Radius.getSize() != _Radius.getMaxSize(), "_Radius.getSize() != _Radius.getMaxSize()");
    _Radius.insert(CRadiusPair());
}

void CPSZoneSphere::deleteElement(uint32 index)
{
    _Radius.remove(index);
}

void CPSZoneSphere::resize(uint32 size)
{
    if (fitsParticleIndexes(size))
        _Radius.resize(size);
}

void CPSZoneSphere::setUniformScale(uint32 index, float scale)
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    // Goes through set because the pair holds two values: writing R alone would change what
    // getScaleVector reports and leave the R2 that computeCollisions tests.
    if (index < _Radius.getSize())
        _Radius[index].set(scale);
}

CVector CPSZoneSphere::getScaleVector(uint32 index) const
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    if (index >= _Radius.getSize())
        return IPSMover::getScaleVector(index);
    const float radius = _Radius[index].R;
    return {radius, radius, radius};
}

void CPSZoneSphere::setMatrix(uint32 index, const CMatrix &matrix)
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    if (index >= _Radius.getSize() || !_Owner)
        return;
    // Rotation means nothing to a sphere, and a scale in the matrix is ignored too: the radius
    // changes through setUniformScale.
    _Owner->setParticlePos(index, matrix.getPos());
}

CMatrix CPSZoneSphere::getMatrix(uint32 index) const
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    // Only the position is filled in; with a bad index or no owner the frame is returned as
    // constructed.
    CMatrix frame;
    if (index < _Radius.getSize() && _Owner)
        frame.setPos(_Owner->getPos()[index]);
    return frame;
}

// The disc

CPSZoneDisc::CPSZoneDisc()
{
    if (CParticleSystem::LoadNames)
        _Name = "ZoneDisc";
}

void CPSZoneDisc::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSZone::serial(stream);
    stream.serial(_Normal, _Radius);
}

void CPSZoneDisc::checkRead(const IStream &stream) const
{
    CPSZone::checkRead(stream);
    // Both arrays are checked, since computeCollisions counts by _Normal and then reads _Radius at
    // the same index.
    checkInstanceArrays(stream, _Owner, _Normal, _Radius);
}

void CPSZoneDisc::newElement(const CPSEmitterSnapshot &)
{
    kvassertAs(_Radius.getSize() != _Radius.getMaxSize(), "_Radius.getSize() != _Radius.getMaxSize()");
    // The two arrays take their entries together: setMatrix and getMatrix check the index against
    // _Radius and then use _Normal.
    _Normal.insert(CVector::K);
    _Radius.insert(CRadiusPair());
}

void CPSZoneDisc::deleteElement(uint32 index)
{
    removeParticleElement(index, _Normal, _Radius);
}

void CPSZoneDisc::resize(uint32 size)
{
    if (fitsParticleIndexes(size))
        resizeParticleArrays(size, _Normal, _Radius);
}

void CPSZoneDisc::setUniformScale(uint32 index, float scale)
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    if (index < _Radius.getSize())
        _Radius[index].set(scale);
}

CVector CPSZoneDisc::getScaleVector(uint32 index) const
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    if (index >= _Radius.getSize())
        return IPSMover::getScaleVector(index);
    const float radius = _Radius[index].R;
    // The radius is repeated for all three axes, although the disc is flat and z is no extent of
    // it.
    return {radius, radius, radius};
}

CVector CPSZoneDisc::getNormalVector(uint32 index) const
{
    kvassertAs(index < _Normal.getSize(), "index < _Normal.getSize()");
    return index < _Normal.getSize() ? _Normal[index] : CVector::Null;
}

void CPSZoneDisc::setNormalVector(uint32 index, const CVector &normal)
{
    kvassertAs(index < _Normal.getSize(), "index < _Normal.getSize()");
    if (index < _Normal.getSize())
        _Normal[index] = normal;
}

void CPSZoneDisc::setMatrix(uint32 index, const CMatrix &matrix)
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    if (index >= _Radius.getSize() || !_Owner)
        return;
    _Owner->setParticlePos(index, matrix.getPos());
    // As with the plane, the turn about the normal is lost, which makes no difference to a disc.
    _Normal[index] = matrix.getK();
}

CMatrix CPSZoneDisc::getMatrix(uint32 index) const
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    if (index >= _Radius.getSize() || !_Owner)
        return CMatrix::Identity;
    return basisOfNormalAt(_Normal[index], _Owner->getPos()[index]);
}

// The cylinder

CPSZoneCylinder::CPSZoneCylinder()
{
    if (CParticleSystem::LoadNames)
        _Name = "ZoneCylinder";
}

void CPSZoneCylinder::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSZone::serial(stream);
    stream.serial(_Basis, _Dimensions);
}

void CPSZoneCylinder::checkRead(const IStream &stream) const
{
    CPSZone::checkRead(stream);
    checkInstanceArrays(stream, _Owner, _Basis, _Dimensions);
}

void CPSZoneCylinder::newElement(const CPSEmitterSnapshot &)
{
    _Basis.insert(CPlaneBasis(CVector::K));
    // x and y are the radii along the two basis axes and z is half the height, so a new cylinder
    // is 2 across and 2 high.
    _Dimensions.insert({1, 1, 1});
}

void CPSZoneCylinder::deleteElement(uint32 index)
{
    removeParticleElement(index, _Basis, _Dimensions);
}

void CPSZoneCylinder::resize(uint32 size)
{
    if (fitsParticleIndexes(size))
        resizeParticleArrays(size, _Basis, _Dimensions);
}

void CPSZoneCylinder::setNonUniformScale(uint32 index, const CVector &scale)
{
    kvassertAs(index < _Dimensions.getSize(), "index < _Dimensions.getSize()");
    // The sign is kept, so getScaleVector gives back what was set, while computeCollisions takes
    // absolute values: (2, 3, -4) makes radii of 2 and 3 and a height of 8.
    if (index < _Dimensions.getSize())
        _Dimensions[index] = scale;
}

CVector CPSZoneCylinder::getScaleVector(uint32 index) const
{
    kvassertAs(index < _Dimensions.getSize(), "index < _Dimensions.getSize()");
    return index < _Dimensions.getSize() ? _Dimensions[index] : IPSMover::getScaleVector(index);
}

void CPSZoneCylinder::setMatrix(uint32 index, const CMatrix &matrix)
{
    if (index >= _Basis.getSize() || !_Owner)
        return;
    // The matrix's K is not stored, and getMatrix rebuilds it from the other two. With I = (1, 0,
    // 0), J = (0, 1, 0) and K = (0, 0, -1), the frame comes back with K = (0, 0, 1), so a mirrored
    // matrix does not survive.
    _Basis[index] = CPlaneBasis(matrix.getI(), matrix.getJ());
    _Owner->setParticlePos(index, matrix.getPos());
}

CMatrix CPSZoneCylinder::getMatrix(uint32 index) const
{
    if (index >= _Basis.getSize() || !_Owner)
        return CMatrix::Identity;
    const CPlaneBasis &basis = _Basis[index];
    // The product is not made unit: perpendicular axes of length 2 give a third axis of length 4.
    return frameAt(basis.X, basis.Y, basis.X.cross(basis.Y), _Owner->getPos()[index]);
}

// The rectangle

CPSZoneRectangle::CPSZoneRectangle()
{
    if (CParticleSystem::LoadNames)
        _Name = "CPSZoneRectangle";
}

void CPSZoneRectangle::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSZone::serial(stream);
    stream.serial(_Basis, _Width, _Height);
}

void CPSZoneRectangle::checkRead(const IStream &stream) const
{
    CPSZone::checkRead(stream);
    // All three arrays must match the owner: the other methods check an index against one of them
    // and then use it on the rest.
    checkInstanceArrays(stream, _Owner, _Basis, _Width, _Height);
}

void CPSZoneRectangle::newElement(const CPSEmitterSnapshot &)
{
    _Basis.insert(CPlaneBasis(CVector::K));
    // Width and height are measured from the centre to either side, so a new rectangle is 2 by 2.
    _Width.insert(1);
    _Height.insert(1);
}

void CPSZoneRectangle::deleteElement(uint32 index)
{
    removeParticleElement(index, _Basis, _Width, _Height);
}

void CPSZoneRectangle::resize(uint32 size)
{
    if (fitsParticleIndexes(size))
        resizeParticleArrays(size, _Basis, _Width, _Height);
}

void CPSZoneRectangle::setNonUniformScale(uint32 index, const CVector &scale)
{
    kvassertAs(index < _Width.getSize(), "index < _Width.getSize()");
    if (index >= _Width.getSize())
        return;
    // The z of the scale has no place in a flat shape and is dropped: after setting (3, 2, 7),
    // getScaleVector returns (3, 2, 1).
    _Width[index] = scale.x;
    _Height[index] = scale.y;
}

CVector CPSZoneRectangle::getScaleVector(uint32 index) const
{
    kvassertAs(index < _Width.getSize(), "index < _Width.getSize()");
    if (index >= _Width.getSize())
        return IPSMover::getScaleVector(index);
    return {_Width[index], _Height[index], 1};
}

void CPSZoneRectangle::setMatrix(uint32 index, const CMatrix &matrix)
{
    kvassertAs(_Owner, "_Owner");
    if (!_Owner || index >= _Basis.getSize())
        return;
    _Owner->setParticlePos(index, matrix.getPos());
    // Holds the two axes in the plane; the normal is their cross product, in getMatrix as in
    // computeCollisions. Parallel axes give a null product, and computeCollisions then skips the
    // rectangle.
    _Basis[index] = CPlaneBasis(matrix.getI(), matrix.getJ());
}

CMatrix CPSZoneRectangle::getMatrix(uint32 index) const
{
    kvassertAs(_Owner, "_Owner");
    if (!_Owner || index >= _Basis.getSize())
        return CMatrix::Identity;
    const CPlaneBasis &basis = _Basis[index];
    return frameAt(basis.X, basis.Y, basis.X.cross(basis.Y), _Owner->getPos()[index]);
}

// Makes the five concrete shapes known to the class registry, each under its own class name. The
// base CPSZone is not registered, and a new shape needs its own line here.
void registerPSZones()
{
    using KVMISC::CClassRegistry;
    CClassRegistry::registerClass<CPSZonePlane>("CPSZonePlane");
    CClassRegistry::registerClass<CPSZoneSphere>("CPSZoneSphere");
    CClassRegistry::registerClass<CPSZoneDisc>("CPSZoneDisc");
    CClassRegistry::registerClass<CPSZoneRectangle>("CPSZoneRectangle");
    CClassRegistry::registerClass<CPSZoneCylinder>("CPSZoneCylinder");
}

} // namespace KV3D
