/*
 * Holds the forces that change particle speeds, the records they are read from and their
 * registration. In a step, computeForces brings the force from its owner's basis into the
 * target's, then adds to each speed a change scaled by intensity and step length, and in most
 * forces by inverse mass. Gravity can also give a motion directly from a particle's age, which
 * holds only for a constant intensity; changing between a constant and a scheme therefore has to
 * tell the targets. The vortex keeps arrays of its own that must stay in step with the owner's
 * particles.
 */
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"

#include "particle_arrays.h"
#include "scheme_checks.h"
#include "wyx/misc/log/debug.h"

#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{

namespace
{

/// What multiplies a change by the particle's mass: each particle's own inverse mass when the target has a mass
/// scheme, else the one of its initial mass.
struct CMassFactor
{
    explicit CMassFactor(const CPSLocated &target)
        : InvMass(target.getMassScheme() ? target.getInvMass().data() : nullptr),
          Constant(1.0f / target.getInitialMass())
    {
    }
    float operator[](uint32 particle) const { return InvMass ? InvMass[particle] : Constant; }

    // Borrowed from the target's array, so a CMassFactor is for use within one computation and not
    // for keeping.
    const float *InvMass;
    float Constant;
};

/// -1 where the change of basis mirrors, else 1. A mirror turns over the cross product of two converted vectors; times
/// this, a turn worked out from them goes the way it goes in the force's own basis.
float turnOf(const CMatrix &conversion)
{
    return conversion.getI().cross(conversion.getJ()).dot(conversion.getK()) < 0 ? -1.f : 1.f;
}

/// Where a particle is at an age under gravity `g`: fallen by g t² / 2 below its straight path, or by that much
/// further when the other forces' part is already there.
auto fallenPosition(float g)
{
    // Takes g by value, because the returned function outlives this call. With g = 9.8 and t = 2
    // the particle is 19.6 below its straight path.
    return [g](const CPSLocated::CParametricInfo &info, float t, bool accumulated, CVector &position)
    {
        if (accumulated)
            position.z -= t * 0.5f * t * g;
        else
            position = info.StartPos + t * info.StartSpeed - CVector(0, 0, g * t * t / 2);
    };
}

/// Changes the speed of each particle of `target` towards each instance of `owner`: `pull(speed, toCentre,
/// factor)`, with the factor of the instance's intensity, the step's length and the particle's inverse mass.
template <class Pull>
void pullTowardsInstances(CPSLocated &target, CPSLocated *owner, CPSForceIntensity &intensity, Pull pull)
{
    // Shared by central gravity and the spring, which differ only in how the pull depends on
    // toCentre. That vector is not normalized, so its length is still the distance.
    kvassertAs(CParticleSystem::InsideSimLoop, "CParticleSystem::InsideSimLoop");
    CVector *speed = target.getSpeed().data();
    const CVector *pos = target.getPos().data();
    const float *invMass = target.getInvMass().data();
    const CMatrix &m = CPSLocated::getConversionMatrix(&target, owner);
    for (uint32 i = 0; i < owner->getSize(); ++i)
    {
        // The centre is taken into the target's basis, where the positions and speeds already are;
        // the pull then needs no conversion.
        const CVector centre = m.mulPoint(owner->getPos()[i]);
        const float factor = intensity.getIntensityOf(i) * CParticleSystem::EllapsedTime;
        for (uint32 p = 0; p < target.getSize(); ++p)
            pull(speed[p], centre - pos[p], invMass[p] * factor);
    }
}

} // namespace

// Directional and magnetic forces

CPSDirectionnalForce::CPSDirectionnalForce()
{
    if (CParticleSystem::LoadNames)
        _Name = "DirectionnalForce";
}

void CPSDirectionnalForce::serial(IStream &stream)
{
    // Three layouts: version 1 holds the direction alone, version 2 a flag followed by either the
    // direction or a name, and version 3 the direction, the flag, and a name if the flag is set.
    const uint32 version = stream.serialClassVersion(3);
    CPSForceIntensityHelper::serial(stream);
    if (version == 1)
    {
        stream.serial(_Direction);
        // A record of version 1 knows no global value, so one bound before reading must be
        // dropped.
        _GlobalValueHandle = {};
        return;
    }
    // The direction is kept while a global value is bound: the magnetic force bends speeds around it, and it is
    // what the force acts along once the value is unbound. Version 2 held it only without a global value.
    if (version >= 3)
        stream.serial(_Direction);
    bool useGlobalValue = stream.isReading() ? false : _GlobalValueHandle.isSet();
    stream.serial(useGlobalValue);
    if (!useGlobalValue)
    {
        if (version == 2)
            stream.serial(_Direction);
        // Only reading unbinds; when writing, the handle is already unset on this path.
        if (stream.isReading())
            _GlobalValueHandle = {};
        return;
    }
    std::string name = stream.isReading() ? std::string() : _GlobalValueHandle.getName();
    stream.serial(name);
    if (stream.isReading())
    {
        stream.checkData(!name.empty(), "a directional force names an empty global value");
        _GlobalValueHandle = CParticleSystem::getGlobalVectorValueHandle(name);
    }
}

// An empty name unbinds the force, which then acts along _Direction again.
void CPSDirectionnalForce::useGlobalVectorValue(const std::string &name)
{
    if (name.empty())
        _GlobalValueHandle = {};
    else
        _GlobalValueHandle = CParticleSystem::getGlobalVectorValueHandle(name);
}

std::string CPSDirectionnalForce::getUsedGlobalVectorValueName() const
{
    return _GlobalValueHandle.isSet() ? _GlobalValueHandle.getName() : std::string();
}

// The global value is fetched at each call, so a change to it acts from the next step on.
CVector CPSDirectionnalForce::getUsedDirection() const
{
    return _GlobalValueHandle.isSet() ? _GlobalValueHandle.get() : _Direction;
}

void CPSDirectionnalForce::computeForces(CPSLocated &target)
{
    kvassertAs(CParticleSystem::InsideSimLoop, "CParticleSystem::InsideSimLoop");
    const CVector direction = getUsedDirection();
    const CMassFactor massFactor(target);
    CVector *speed = target.getSpeed().data();
    const CMatrix &m = CPSLocated::getConversionMatrix(&target, _Owner);
    for (uint32 i = 0; i < _Owner->getSize(); ++i)
    {
        // mulVector turns the direction without moving it, as suits a vector that is no position.
        // With no change of basis, an intensity of 2, a step of 0.1, a direction of (0, 0, 1) and
        // an inverse mass of 0.5, z speed grows by 0.1.
        const CVector change = m.mulVector((getIntensityOf(i) * CParticleSystem::EllapsedTime) * direction);
        for (uint32 p = 0; p < target.getSize(); ++p)
            speed[p] += massFactor[p] * change;
    }
}

CPSMagneticForce::CPSMagneticForce()
{
    if (CParticleSystem::LoadNames)
        _Name = "MagneticForce";
}

void CPSMagneticForce::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSDirectionnalForce::serial(stream);
}

void CPSMagneticForce::computeForces(CPSLocated &target)
{
    kvassertAs(CParticleSystem::InsideSimLoop, "CParticleSystem::InsideSimLoop");
    const CMassFactor massFactor(target);
    CVector *speed = target.getSpeed().data();
    const CMatrix &m = CPSLocated::getConversionMatrix(&target, _Owner);
    // The field follows the stored direction only, whatever global value the force is bound to.
    const CVector field = m.mulVector(_Direction);
    const float turn = turnOf(m);
    for (uint32 i = 0; i < _Owner->getSize(); ++i)
    {
        // The sign keeps the particles bending the same way when the conversion mirrors, since the
        // cross product below is taken in the target's basis.
        const float factor = turn * getIntensityOf(i) * CParticleSystem::EllapsedTime;
        // The change is at right angles to the speed and nothing happens to a particle at rest or
        // one moving along the field. A speed of (1, 0, 0), a field of (0, 0, 1) and a total
        // factor of 0.1 give (1, -0.1, 0).
        for (uint32 p = 0; p < target.getSize(); ++p)
            speed[p] += (massFactor[p] * factor) * speed[p].cross(field);
    }
}

// Gravity

void CPSIntegrableIntensityForce::setIntensity(float value)
{
    // Read before the base class call, so that it tells the state before the change.
    const bool wasIntegrable = !_IntensityScheme;
    CPSForceIntensity::setIntensity(value);
    // A force that is not bound has no targets to move it between their lists.
    if (!wasIntegrable && _Owner)
        renewIntegrable();
}

void CPSIntegrableIntensityForce::setIntensityScheme(std::unique_ptr<CPSAttribMaker<float>> scheme)
{
    // Without a scheme the force stays integrable: cancelling first would leave the targets counting it twice.
    kvassertAs(scheme, "scheme");
    if (!scheme)
        return;
    // Only the change from a constant to a scheme cancels. Going from one scheme to another finds
    // the force already out of the integrable ones, and an unbound force has no targets to tell.
    if (!_IntensityScheme && _Owner)
        cancelIntegrable();
    CPSForceIntensity::setIntensityScheme(std::move(scheme));
}

CPSGravity::CPSGravity()
{
    _Intensity = 9.8f;
    if (CParticleSystem::LoadNames)
        _Name = "Gravity";
}

void CPSGravity::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSForceIntensityHelper::serial(stream);
}

// Mass plays no part, unlike in the directional force: particles of different mass fall alike.
void CPSGravity::computeForces(CPSLocated &target)
{
    kvassertAs(CParticleSystem::InsideSimLoop, "CParticleSystem::InsideSimLoop");
    CVector *speed = target.getSpeed().data();
    const CMatrix &m = CPSLocated::getConversionMatrix(&target, _Owner);
    for (uint32 i = 0; i < _Owner->getSize(); ++i)
    {
        // Down is -z of the owner's basis and is then turned into the target's. An intensity of
        // 9.8 and a step of 0.1 change the speed by 0.98.
        const CVector change = m.mulVector({0, 0, -getIntensityOf(i) * CParticleSystem::EllapsedTime});
        for (uint32 p = 0; p < target.getSize(); ++p)
            speed[p] += change;
    }
}

// Uses the constant _Intensity for the whole motion and no scheme, which is why a force with a
// scheme may not stay integrable.
void CPSGravity::integrate(float date, CPSLocated *src, uint32 startIndex, uint32 numObjects, CVector *destPos,
                           CVector *destSpeed, bool accumulate, uint32 posStride, uint32 speedStride) const
{
    const float g = _Intensity;
    integrateByAge(date, src, startIndex, numObjects, destPos, destSpeed, accumulate, posStride, speedStride,
                   fallenPosition(g),
                   [g](const CPSLocated::CParametricInfo &info, float t, bool accumulated, CVector &speed)
                   {
                       // When other forces have already written the speed, only the fall is added;
                       // starting again from StartSpeed would lose their part.
                       if (accumulated)
                           speed.z -= g * t;
                       else
                           speed = info.StartSpeed - CVector(0, 0, g * t);
                   });
}

void CPSGravity::integrateSingle(float startDate, float deltaT, uint32 numStep, const CPSLocated *src,
                                 uint32 indexInLocated, CVector *destPos, bool accumulate, uint32 stride) const
{
    integrateSingleByAge(startDate, deltaT, numStep, src, indexInLocated, destPos, accumulate, stride,
                         fallenPosition(_Intensity));
}

// Central gravity and spring

CPSCentralGravity::CPSCentralGravity()
{
    if (CParticleSystem::LoadNames)
        _Name = "CentralGravity";
}

void CPSCentralGravity::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSForceIntensityHelper::serial(stream);
}

void CPSCentralGravity::computeForces(CPSLocated &target)
{
    pullTowardsInstances(target, _Owner, *this,
                         [](CVector &speed, const CVector &toCentre, float factor)
                         {
                             // Dividing a vector of length d by d squared leaves a pull of 1/d: at
                             // a distance of 2 the speed changes by half the factor. The limit on
                             // the squared distance, about 0.003 in length, keeps the division
                             // from blowing up.
                             const float squaredDistance = toCentre.squaredNorm();
                             // No pull at the attractor itself.
                             if (squaredDistance > 0.00001f)
                                 speed += (factor / squaredDistance) * toCentre;
                         });
}

CPSSpring::CPSSpring()
{
    if (CParticleSystem::LoadNames)
        _Name = "Spring";
}

void CPSSpring::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSForceIntensityHelper::serial(stream);
}

// The pull grows with the distance and there is no rest length: at a distance of 2 the speed
// changes by twice the factor, at the centre by nothing.
void CPSSpring::computeForces(CPSLocated &target)
{
    pullTowardsInstances(target, _Owner, *this,
                         [](CVector &speed, const CVector &toCentre, float factor) { speed += factor * toCentre; });
}

// Cylindric vortex

CPSCylindricVortex::CPSCylindricVortex()
{
    if (CParticleSystem::LoadNames)
        _Name = "Cylindric Vortex";
}

void CPSCylindricVortex::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSForceIntensityHelper::serial(stream);
    stream.serial(_Normal, _Radius, _RadialDamping, _TangentialDamping);
}

// Both arrays need an entry for each particle of the owner, because computeForces indexes them by
// particle with no test of its own.
void CPSCylindricVortex::checkRead(const IStream &stream) const
{
    CPSForceIntensityHelper::checkRead(stream);
    checkParticleArrays(stream, _Owner, "vortex instances do not match the particles of the owner", _Normal, _Radius);
}

// Within the radius, the speed away from or towards the axis is damped, and the speed around it is
// drawn towards 1 - distance / radius, which is close to 1 near the axis and 0 at the rim. The
// part along the axis is left alone.
void CPSCylindricVortex::computeForces(CPSLocated &target)
{
    kvassertAs(CParticleSystem::InsideSimLoop, "CParticleSystem::InsideSimLoop");
    kvassertAs(_Owner, "_Owner");
    if (!_Owner)
        return;
    CVector *speed = target.getSpeed().data();
    const CVector *pos = target.getPos().data();
    const float dt = CParticleSystem::EllapsedTime;
    const CMatrix &m = CPSLocated::getConversionMatrix(&target, _Owner);
    // The radius is a length of the owner's basis, where the distance to the axis is measured; the speeds change in
    // the particles' basis, along the axes of the vortex taken there.
    const CMatrix toOwner = m.inverted();
    const float turn = turnOf(m);
    for (uint32 i = 0; i < _Owner->getSize(); ++i)
    {
        const float radius = _Radius[i];
        // A radius of 0 makes this infinite, but it is then never used: no squared distance is
        // below 0, so the test below skips each particle.
        const float invRadius = 1.0f / radius;
        const float squaredRadius = radius * radius;
        const CVector &centre = _Owner->getPos()[i];
        const CVector ownAxis = _Normal[i].normalized();
        const CVector axis = m.mulVector(ownAxis).normalized();
        // The intensity scales only the turning, not the radial damping.
        const float radialFactor = _RadialDamping * dt;
        const float tangentialFactor = _TangentialDamping * getIntensityOf(i) * dt;
        for (uint32 p = 0; p < target.getSize(); ++p)
        {
            const CVector fromCentre = toOwner.mulPoint(pos[p]) - centre;
            // Taking off the part along the axis leaves the distance to the axis and not to the
            // centre, so the vortex reaches without end along its axis.
            const CVector across = fromCentre - fromCentre.dot(ownAxis) * ownAxis;
            const float squaredDistance = across.squaredNorm();
            // Next to the axis there is no radial direction to normalize. The negated comparisons
            // also skip a distance that is NaN.
            if (!(squaredDistance < squaredRadius) || !(squaredDistance > 0.00001f))
                continue;
            const float distance = std::sqrt(squaredDistance);
            const CVector radialAxis = m.mulVector(across).normalized();
            // With the axis along z and the particle out along x, this is y, so particles turn
            // from x towards y.
            const CVector tangentAxis = turn * axis.cross(radialAxis).normalized();
            const CVector radial = radialAxis.dot(speed[p]) * radialAxis;
            const CVector tangential = speed[p].dot(tangentAxis) * tangentAxis;
            // Both parts were worked out from the same speed above, so this change does not
            // disturb the next.
            speed[p] -= radialFactor * radial;
            // With a radius of 4 and a distance of 1 the wanted speed is 0.75. A tangential speed
            // of 0.25 and a factor of 0.1 give 0.25 - 0.1 * (0.25 - 0.75) = 0.3.
            speed[p] -= tangentialFactor * (tangential - (1 - distance * invRadius) * tangentAxis);
        }
    }
}

// A new vortex turns about z with a radius of 1. Both arrays grow together with the base class, or
// the indexes would no longer match the owner's particles.
void CPSCylindricVortex::newElement(const CPSEmitterSnapshot &emitter)
{
    CPSForceIntensityHelper::newElement(emitter);
    _Normal.insert(CVector::K);
    _Radius.insert(1);
}

void CPSCylindricVortex::deleteElement(uint32 index)
{
    CPSForceIntensityHelper::deleteElement(index);
    removeParticleElement(index, _Normal, _Radius);
}

void CPSCylindricVortex::resize(uint32 size)
{
    // Tested before the base class is resized, so that a refused size leaves everything as it was.
    if (!fitsParticleIndexes(size))
        return;
    CPSForceIntensityHelper::resize(size);
    resizeParticleArrays(size, _Normal, _Radius);
}

void CPSCylindricVortex::setUniformScale(uint32 index, float scale)
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    if (index < _Radius.getSize())
        _Radius[index] = scale;
}

// The scale of a vortex is its radius, the same along the three axes; an index out of range gets
// the default of IPSMover.
CVector CPSCylindricVortex::getScaleVector(uint32 index) const
{
    kvassertAs(index < _Radius.getSize(), "index < _Radius.getSize()");
    if (index >= _Radius.getSize())
        return IPSMover::getScaleVector(index);
    const float radius = _Radius[index];
    return {radius, radius, radius};
}

CVector CPSCylindricVortex::getNormalVector(uint32 index) const
{
    kvassertAs(index < _Normal.getSize(), "index < _Normal.getSize()");
    return index < _Normal.getSize() ? _Normal[index] : CVector::Null;
}

void CPSCylindricVortex::setNormalVector(uint32 index, const CVector &normal)
{
    kvassertAs(index < _Normal.getSize(), "index < _Normal.getSize()");
    // Kept as given, whatever its length: computeForces normalizes it at each use.
    if (index < _Normal.getSize())
        _Normal[index] = normal;
}

void CPSCylindricVortex::setMatrix(uint32 index, const CMatrix &matrix)
{
    kvassertAs(index < _Normal.getSize(), "index < _Normal.getSize()");
    if (index >= _Normal.getSize() || !_Owner)
        return;
    // Only the K axis and the position are kept. getMatrix builds the other two axes anew from the
    // normal, so a matrix set and read back may be turned about K.
    _Normal[index] = matrix.getK();
    _Owner->setParticlePos(index, matrix.getPos());
}

CMatrix CPSCylindricVortex::getMatrix(uint32 index) const
{
    CMatrix frame;
    if (index >= _Normal.getSize() || !_Owner)
        return frame;
    CPSUtil::buildBasisFromVector(_Normal[index], frame);
    frame.setPos(_Owner->getPos()[index]);
    return frame;
}

// Fluid friction and turbulence

void CPSFluidFrictionFunctor::serial(IStream &stream)
{
    stream.serialClassVersion(1);
}

CPSFluidFriction::CPSFluidFriction()
{
    if (CParticleSystem::LoadNames)
        _Name = "FluidFriction";
}

// Loads _F for one instance. The functor is shared, so it holds the values of the instance
// prepared last.
void CPSFluidFriction::prepareFunctor(uint32 instance)
{
    _F.setupForStep(getIntensityOf(instance), CParticleSystem::EllapsedTime);
}

void CPSTurbulForceFunc::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    // The intensity is not part of the record, as prepareFunctor sets it again for each instance.
    stream.serial(_NoiseScale, _NumOctaves);
}

void CPSTurbulForceFunc::operator()(const CVector &, CVector &, float) const
{
    kvassertAs(false, "0");
}

CPSTurbul::CPSTurbul(float noiseScale, uint32 numOctaves)
{
    kvassertAs(numOctaves > 0, "numOctaves > 0");
    _F._NoiseScale = noiseScale;
    _F._NumOctaves = numOctaves;
    if (CParticleSystem::LoadNames)
        _Name = "Turbulence";
}

void CPSTurbul::prepareFunctor(uint32 instance)
{
    _F._Intensity = getIntensityOf(instance);
}

void registerPSForces()
{
    using KVMISC::CClassRegistry;
    CClassRegistry::registerClass<CPSSpring>("CPSSpring");
    CClassRegistry::registerClass<CPSDirectionnalForce>("CPSDirectionnalForce");
    CClassRegistry::registerClass<CPSGravity>("CPSGravity");
    CClassRegistry::registerClass<CPSBrownianForce>("CPSBrownianForce");
    CClassRegistry::registerClass<CPSCentralGravity>("CPSCentralGravity");
    CClassRegistry::registerClass<CPSFluidFriction>("CPSFluidFriction");
    CClassRegistry::registerClass<CPSTurbul>("CPSTurbul");
    CClassRegistry::registerClass<CPSCylindricVortex>("CPSCylindricVortex");
    CClassRegistry::registerClass<CPSMagneticForce>("CPSMagneticForce");
    // Only reserves the random draws; the first use of the tables builds them.
    CPSBrownianForce::initPrecalc();
}

} // namespace KV3D
