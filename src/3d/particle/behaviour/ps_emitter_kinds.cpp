/*
 * Decides where an emitted particle starts and how fast it leaves, for point, directional, radial,
 * conic, rectangular and spherical emitters. Each emit() takes a source position and the index of
 * the emitting particle, makes random draws where its shape needs them, and writes pos and speed.
 * The magnitude of the speed comes from getSpeedOf(), which CPSModulatedEmitter backs with either
 * a constant or a scheme. The rectangle and the sphere also hold arrays with one element per
 * particle of the owner, so their newElement(), deleteElement() and resize() run the base version
 * and then make the same change to those arrays.
 */
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"

#include "particle_arrays.h"
#include "scheme_checks.h"
#include "scheme_memory.h"
#include "wyx/misc/log/debug.h"

#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/stream.h"

#include <cmath>
#include <limits>

namespace KV3D
{

namespace
{

/// One draw mapped to [-1, 1].
float drawUnit()
{
    return static_cast<float>(KVMISC::nextRandom()) * (2.0f / 32767.0f) - 1;
}

/// Three draws, x first.
CVector drawUnitVector()
{
    const float x = drawUnit();
    const float y = drawUnit();
    const float z = drawUnit();
    return {x, y, z};
}

/// One draw mapped to [-1, 1) in steps of 1/16000.
float drawOnRectangle()
{
    // A remainder of 0 gives -1, 16000 gives 0 and 31999 gives 0.9999375, so 1 itself is not
    // reached.
    return static_cast<float>(KVMISC::nextRandom() % 32000) * 0.0000625f - 1;
}

} // namespace

// The speed magnitude

CPSModulatedEmitter::~CPSModulatedEmitter() = default;

void CPSModulatedEmitter::setEmitteeSpeed(float speed)
{
    // getSpeedOf() prefers a scheme whenever there is one, so the new constant would have no
    // effect if the old scheme stayed.
    _EmittedSpeedScheme.reset();
    _EmittedSpeed = speed;
}

void CPSModulatedEmitter::setEmitteeSpeedScheme(std::unique_ptr<CPSAttribMaker<float>> scheme)
{
    adoptScheme(_EmittedSpeedScheme, std::move(scheme), getModulatedOwner());
}

float CPSModulatedEmitter::getSpeedOf(uint32 index)
{
    return _EmittedSpeedScheme ? _EmittedSpeedScheme->get(getModulatedOwner(), index) : _EmittedSpeed;
}

void CPSModulatedEmitter::serialEmittedSpeed(IStream &stream)
{
    serialSchemeOrValue(stream, _EmittedSpeedScheme, _EmittedSpeed);
}

void CPSModulatedEmitter::newSpeedElement(const CPSEmitterSnapshot &emitter)
{
    newSchemeElements(emitter, _EmittedSpeedScheme);
}

void CPSModulatedEmitter::deleteSpeedElement(uint32 index)
{
    deleteSchemeElements(index, _EmittedSpeedScheme);
}

void CPSModulatedEmitter::resizeSpeed(uint32 capacity)
{
    resizeSchemes(capacity, getModulatedOwner(), _EmittedSpeedScheme);
}

void CPSModulatedEmitterKind::checkRead(const IStream &stream) const
{
    CPSEmitter::checkRead(stream);
    checkSchemeValues(stream, _EmittedSpeedScheme, _Owner);
}

void CPSModulatedEmitterKind::newElement(const CPSEmitterSnapshot &emitter)
{
    CPSEmitter::newElement(emitter);
    newSpeedElement(emitter);
}

void CPSModulatedEmitterKind::deleteElement(uint32 index)
{
    CPSEmitter::deleteElement(index);
    deleteSpeedElement(index);
}

void CPSModulatedEmitterKind::deleteElement(uint32 index, float timeUntilNextSimStep)
{
    CPSEmitter::deleteElement(index, timeUntilNextSimStep);
    deleteSpeedElement(index);
}

void CPSModulatedEmitterKind::resize(uint32 capacity)
{
    kvassertAs(capacity < (1 << 16), "capacity < (1 << 16)");
    // A capacity of 65535 passes and 65536 is refused. The test stands before both calls, so that
    // a refusal leaves the emitter and its speed scheme at their old sizes together.
    if (capacity >= (1 << 16))
        return;
    CPSEmitter::resize(capacity);
    resizeSpeed(capacity);
}

// Omni, directional, radial and conic

CPSEmitterOmni::CPSEmitterOmni()
{
    if (CParticleSystem::LoadNames)
        _Name = "EmitterOmni";
}

void CPSEmitterOmni::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSEmitter::serial(stream);
    serialEmittedSpeed(stream);
}

void CPSEmitterOmni::emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed)
{
    kvassertAs(getEmittedType(), "_EmittedType");
    // A remainder of 750 gives 250 / 500 = 0.5, and the largest, 999, gives 0.998.
    const auto draw = [] { return static_cast<float>(KVMISC::nextRandom() % 1000 - 500) / 500.0f; };
    // Named variables fix the order of the draws: the arguments of a constructor call in
    // parentheses may be evaluated in any order, and the same random sequence could then give
    // other directions.
    const float x = draw();
    const float y = draw();
    const float z = draw();
    speed = CVector(x, y, z).normalized() * getSpeedOf(index);
    pos = srcPos;
}

CPSEmitterDirectionnal::CPSEmitterDirectionnal()
{
    if (CParticleSystem::LoadNames)
        _Name = "DirectionnalEmitter";
}

void CPSEmitterDirectionnal::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSEmitter::serial(stream);
    serialEmittedSpeed(stream);
    stream.serial(_Direction);
}

void CPSEmitterDirectionnal::emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed)
{
    kvassertAs(getEmittedType(), "_EmittedType");
    // _Direction is not normalised here, so its length multiplies the speed: a direction of length
    // 2 with a speed of 3 gives 6.
    speed = getSpeedOf(index) * _Direction;
    pos = srcPos;
}

CPSRadialEmitter::CPSRadialEmitter()
{
    if (CParticleSystem::LoadNames)
        _Name = "RadialEmitter";
}

void CPSRadialEmitter::serial(IStream &stream)
{
    // The record holds this class's version and then the whole record of CPSEmitterDirectionnal
    // with a version of its own.
    stream.serialClassVersion(1);
    CPSEmitterDirectionnal::serial(stream);
}

void CPSRadialEmitter::emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed)
{
    kvassertAs(getEmittedType(), "_EmittedType");
    CVector direction = drawUnitVector();
    // Taking away the part along _Direction leaves a vector perpendicular to it, provided
    // _Direction has length 1. With _Direction (0, 0, 1), a draw of (0.6, 0.8, 0.5) becomes (0.6,
    // 0.8, 0).
    direction -= direction.dot(_Direction) * _Direction;
    speed = getSpeedOf(index) * direction.normalized();
    pos = srcPos;
}

CPSEmitterConic::CPSEmitterConic()
{
    if (CParticleSystem::LoadNames)
        _Name = "EmitterConic";
}

void CPSEmitterConic::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSEmitterDirectionnal::serial(stream);
    stream.serial(_ConeRadius);
}

void CPSEmitterConic::emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed)
{
    kvassertAs(getEmittedType(), "_EmittedType");
    // The cone is built one unit along _Direction, where _ConeRadius is the radius of its section.
    // With _Direction (0, 0, 1) and a radius of 0.5, the unit draw (0.6, 0, 0.8) is scaled to
    // (0.3, 0, 0.4), flattened to (0.3, 0, 0) and moved to (0.3, 0, 1). A radius of 1 thus allows
    // at most 45 degrees from the axis.
    CVector direction = drawUnitVector().normalized() * _ConeRadius;
    direction -= direction.dot(_Direction) * _Direction;
    direction += _Direction;
    speed = getSpeedOf(index) * direction.normalized();
    pos = srcPos;
}

// Rectangle

CPSEmitterRectangle::CPSEmitterRectangle()
{
    if (CParticleSystem::LoadNames)
        _Name = "EmitterRectangle";
}

void CPSEmitterRectangle::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSEmitter::serial(stream);
    serialEmittedSpeed(stream);
    stream.serial(_Basis, _Width, _Height, _Direction);
}

void CPSEmitterRectangle::checkRead(const IStream &stream) const
{
    CPSModulatedEmitterKind::checkRead(stream);
    // emit() indexes these three arrays without a bounds check, so a record in which they do not
    // match the owner's particles has to be caught here.
    checkParticleArrays(stream, _Owner, "emitter rectangles do not match the particles of the owner", _Basis, _Width,
                        _Height);
}

void CPSEmitterRectangle::emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed)
{
    const CPlaneBasis &basis = _Basis[index];
    // The first draw goes along Y.
    const float alongY = drawOnRectangle();
    const float alongX = drawOnRectangle();
    // Width and height are half extents, because the draws run from -1 to almost 1: a width of 2
    // spreads the particles from -2 to almost 2 along X.
    pos = srcPos + (alongX * _Width[index]) * basis.X + (alongY * _Height[index]) * basis.Y;
    const CVector normal = basis.X.cross(basis.Y);
    // _Direction is given in the frame of the rectangle, so each particle's basis turns it: (0, 0,
    // 1) emits along the normal, whichever way the rectangle faces.
    speed = (_Direction.x * basis.X + _Direction.y * basis.Y + _Direction.z * normal) * getSpeedOf(index);
}

// Gives an upper bound on how far emit() can place a particle from its source, which
// findOfferedEmissions() uses to keep emissions that may still start before a collision point. The
// sum of both half extents is never too small: with unit axes, a width of 3 and a height of 4 it
// gives 7, while a corner of a right-angled rectangle lies 5 away. An index without a rectangle
// gets infinity, which sets no bound.
float CPSEmitterRectangle::getPlacementReach(uint32 index) const
{
    if (index >= _Basis.getSize())
        return std::numeric_limits<float>::infinity();
    const CPlaneBasis &basis = _Basis[index];
    return std::abs(_Width[index]) * basis.X.norm() + std::abs(_Height[index]) * basis.Y.norm();
}

void CPSEmitterRectangle::newElement(const CPSEmitterSnapshot &emitter)
{
    CPSModulatedEmitterKind::newElement(emitter);
    // A new particle starts with half extents of 1. The three inserts belong together, since one
    // index addresses all three arrays.
    _Basis.insert(CPlaneBasis(CVector::K));
    _Width.insert(1);
    _Height.insert(1);
}

void CPSEmitterRectangle::deleteElement(uint32 index)
{
    // The base runs while the particle still has the basis and sizes that emit() reads; they are
    // removed afterwards.
    CPSModulatedEmitterKind::deleteElement(index);
    removeParticleElement(index, _Basis, _Width, _Height);
}

void CPSEmitterRectangle::deleteElement(uint32 index, float timeUntilNextSimStep)
{
    CPSModulatedEmitterKind::deleteElement(index, timeUntilNextSimStep);
    removeParticleElement(index, _Basis, _Width, _Height);
}

void CPSEmitterRectangle::resize(uint32 capacity)
{
    // The base resize() returns nothing, so a capacity refused there could not stop the arrays
    // below from being resized alone. Hence the test is made here first.
    if (!fitsParticleIndexes(capacity))
        return;
    CPSModulatedEmitterKind::resize(capacity);
    resizeParticleArrays(capacity, _Basis, _Width, _Height);
}

void CPSEmitterRectangle::setNonUniformScale(uint32 index, const CVector &scale)
{
    kvassertAs(index < _Width.getSize(), "index < _Width.getSize()");
    if (index >= _Width.getSize())
        return;
    // The z component is dropped, as a rectangle has no depth; getScaleVector() reports 1 for it.
    _Width[index] = scale.x;
    _Height[index] = scale.y;
}

CVector CPSEmitterRectangle::getScaleVector(uint32 index) const
{
    kvassertAs(index < _Width.getSize(), "index < _Width.getSize()");
    if (index >= _Width.getSize())
        return IPSMover::getScaleVector(index);
    return {_Width[index], _Height[index], 1};
}

// Moves the particle itself as well as turning its rectangle. The third axis of the matrix is not
// kept: getMatrix() rebuilds it as the cross product of X and Y, so a mirrored or scaled third
// axis does not come back.
void CPSEmitterRectangle::setMatrix(uint32 index, const CMatrix &matrix)
{
    if (!_Owner || index >= _Basis.getSize())
        return;
    _Owner->setParticlePos(index, matrix.getPos());
    _Basis[index] = CPlaneBasis(matrix.getI(), matrix.getJ());
}

CMatrix CPSEmitterRectangle::getMatrix(uint32 index) const
{
    CMatrix frame;
    if (!_Owner || index >= _Basis.getSize())
        return frame;
    const CPlaneBasis &basis = _Basis[index];
    frame.setRot(basis.X, basis.Y, basis.X.cross(basis.Y));
    frame.setPos(_Owner->getPos()[index]);
    return frame;
}

// Sphere

CPSSphericalEmitter::CPSSphericalEmitter()
{
    if (CParticleSystem::LoadNames)
        _Name = "spherical emitter";
}

void CPSSphericalEmitter::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSEmitter::serial(stream);
    serialEmittedSpeed(stream);
    stream.serial(_Radius);
}

void CPSSphericalEmitter::checkRead(const IStream &stream) const
{
    CPSModulatedEmitterKind::checkRead(stream);
    checkParticleArray(stream, _Radius, _Owner, "emitter spheres do not match the particles of the owner");
}

void CPSSphericalEmitter::emit(const CVector &srcPos, uint32 index, CVector &pos, CVector &speed)
{
    const CVector direction = drawUnitVector().normalized();
    // One direction serves both for the place and for the speed, so with a positive radius the
    // particles start on the surface and leave straight outwards.
    pos = srcPos + _Radius[index] * direction;
    speed = getSpeedOf(index) * direction;
}

float CPSSphericalEmitter::getPlacementReach(uint32 index) const
{
    // The radius may have been set negative, as setUniformScale() stores what it is given, but the
    // distance from the centre is its absolute value.
    return index < _Radius.getSize() ? std::abs(_Radius[index]) : std::numeric_limits<float>::infinity();
}

void CPSSphericalEmitter::newElement(const CPSEmitterSnapshot &emitter)
{
    CPSModulatedEmitterKind::newElement(emitter);
    _Radius.insert(1);
}

void CPSSphericalEmitter::deleteElement(uint32 index)
{
    CPSModulatedEmitterKind::deleteElement(index);
    _Radius.remove(index);
}

void CPSSphericalEmitter::deleteElement(uint32 index, float timeUntilNextSimStep)
{
    CPSModulatedEmitterKind::deleteElement(index, timeUntilNextSimStep);
    _Radius.remove(index);
}

void CPSSphericalEmitter::resize(uint32 capacity)
{
    // Tested before the base call for the same reason as in the rectangle: the radii must not
    // change size when the base refuses.
    if (!fitsParticleIndexes(capacity))
        return;
    CPSModulatedEmitterKind::resize(capacity);
    _Radius.resize(capacity);
}

void CPSSphericalEmitter::setUniformScale(uint32 index, float scale)
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    if (index < _Radius.getSize())
        _Radius[index] = scale;
}

CVector CPSSphericalEmitter::getScaleVector(uint32 index) const
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    if (index >= _Radius.getSize())
        return IPSMover::getScaleVector(index);
    const float radius = _Radius[index];
    return {radius, radius, radius};
}

void CPSSphericalEmitter::setMatrix(uint32 index, const CMatrix &matrix)
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    if (!_Owner || index >= _Radius.getSize())
        return;
    // Only the position is taken, since a sphere looks the same however it is turned; getMatrix()
    // likewise sets nothing but the position.
    _Owner->setParticlePos(index, matrix.getPos());
}

CMatrix CPSSphericalEmitter::getMatrix(uint32 index) const
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    CMatrix frame;
    if (_Owner && index < _Radius.getSize())
        frame.setPos(_Owner->getPos()[index]);
    return frame;
}

void registerPSEmitters()
{
    using KVMISC::CClassRegistry;
    // These strings are the registry's keys and are separate from the _Name that a constructor
    // sets while LoadNames is on, such as "EmitterOmni" for this class.
    CClassRegistry::registerClass<CPSEmitterOmni>("CPSEmitterOmni");
    CClassRegistry::registerClass<CPSEmitterDirectionnal>("CPSEmitterDirectionnal");
    CClassRegistry::registerClass<CPSEmitterRectangle>("CPSEmitterRectangle");
    CClassRegistry::registerClass<CPSEmitterConic>("CPSEmitterConic");
    CClassRegistry::registerClass<CPSSphericalEmitter>("CPSSphericalEmitter");
    CClassRegistry::registerClass<CPSRadialEmitter>("CPSRadialEmitter");
}

} // namespace KV3D
