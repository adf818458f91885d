#pragma once

#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"

#include <memory>

namespace KV3D
{

/// A bound object that changes the speeds of the particles of its targets. Each particle of the owner is one force
/// instance, placed at that particle.
///
/// An integrable force can also give in closed form the motion that a particle reaches at any date from its start
/// state, so that a located whose forces all are integrable moves without stepping. Each target counts the force
/// exactly once: in its integrable list while `isIntegrable` holds, among its non-integrable references otherwise.
class CPSForce : public CPSTargetLocatedBindable
{
public:
    /// Version 1: the target record, then the bindable record.
    void serial(IStream &stream) override;

    uint32 getBindableKind() const override { return PSKindForce; }
    uint32 getStepPriority() const override { return PSForcePriority; }
    /// The tool pass draws the force; the other passes do nothing.
    void step(PSPass pass) override;
    bool contributesToBBox() const override { return false; }
    void ownerMatrixModeChanged(PSMatrixMode newMode) override;

    /// False, with an assertion and nothing changed, for a force that is not bound.
    bool attachTarget(CPSLocated *located) override;
    void releaseTargetResources(CPSLocated *located) override;

    /// Registers with every target as attachTarget does, without adding any: after the targets were read.
    void registerToTargets();
    /// Moves the force from the integrable lists of its targets to their non-integrable references, just before it
    /// stops being integrable; renewIntegrable moves it back just after it becomes integrable again.
    void cancelIntegrable();
    void renewIntegrable();

    /// Changes the speeds of `target`'s particles by one integration step. Inside the simulation step only.
    virtual void computeForces(CPSLocated &target) = 0;
    /// The tool display.
    virtual void show() = 0;

    virtual bool isIntegrable() const { return false; }
    /// Positions and speeds at `date` of the particles [`startIndex`, `startIndex` + `numObjects`) of `src`, which
    /// moves in closed form. Either output may be null. With `accumulate` the force adds its own part only, else it
    /// writes the whole motion. Strides are in bytes. Here an assertion fails: the force is not integrable.
    virtual void integrate(float date, CPSLocated *src, uint32 startIndex, uint32 numObjects, CVector *destPos,
                           CVector *destSpeed, bool accumulate, uint32 posStride, uint32 speedStride) const;
    /// Positions of one particle at `numStep` dates from `startDate`, `deltaT` apart; the dates before its birth
    /// get its start position, or are left as they are with `accumulate`.
    virtual void integrateSingle(float startDate, float deltaT, uint32 numStep, const CPSLocated *src,
                                 uint32 indexInLocated, CVector *destPos, bool accumulate, uint32 stride) const;

protected:
    /// `integrate` for a force whose effect is known at each age: `position(info, age, accumulate, dest)` and
    /// `speed(info, age, accumulate, dest)` write one particle's value.
    template <class Position, class Speed>
    static void integrateByAge(float date, const CPSLocated *src, uint32 startIndex, uint32 numObjects,
                               CVector *destPos, CVector *destSpeed, bool accumulate, uint32 posStride,
                               uint32 speedStride, Position position, Speed speed);
    /// `integrateSingle` for such a force, through the same `position`.
    template <class Position>
    static void integrateSingleByAge(float startDate, float deltaT, uint32 numStep, const CPSLocated *src,
                                     uint32 indexInLocated, CVector *destPos, bool accumulate, uint32 stride,
                                     Position position);

private:
    static CVector *nextOf(CVector *value, uint32 stride)
    {
        return reinterpret_cast<CVector *>(reinterpret_cast<uint8 *>(value) + stride);
    }
};

template <class Position, class Speed>
void CPSForce::integrateByAge(float date, const CPSLocated *src, uint32 startIndex, uint32 numObjects, CVector *destPos,
                              CVector *destSpeed, bool accumulate, uint32 posStride, uint32 speedStride,
                              Position position, Speed speed)
{
    if (!destPos && !destSpeed)
        return;
    const CPSAttrib<CPSLocated::CParametricInfo> &infos = src->getParametricInfos();
    for (uint32 p = startIndex; p < startIndex + numObjects && p < infos.getSize(); ++p)
    {
        const CPSLocated::CParametricInfo &info = infos[p];
        const float age = date - info.StartDate;
        if (destPos)
        {
            position(info, age, accumulate, *destPos);
            destPos = nextOf(destPos, posStride);
        }
        if (destSpeed)
        {
            speed(info, age, accumulate, *destSpeed);
            destSpeed = nextOf(destSpeed, speedStride);
        }
    }
}

template <class Position>
void CPSForce::integrateSingleByAge(float startDate, float deltaT, uint32 numStep, const CPSLocated *src,
                                    uint32 indexInLocated, CVector *destPos, bool accumulate, uint32 stride,
                                    Position position)
{
    kvassertAs(src->isParametricMotionEnabled(), "src->isParametricMotionEnabled()");
    kvassertAs(numStep > 0, "numStep > 0");
    if (numStep == 0 || indexInLocated >= src->getParametricInfos().getSize())
        return;
    const CPSLocated::CParametricInfo &info = src->getParametricInfos()[indexInLocated];
    if (accumulate)
    {
        const uint32 before = CPSLocated::countStepsBeforeBirth(startDate, deltaT, info.StartDate, numStep);
        if (before != 0)
            startDate += before * deltaT;
        numStep -= before;
        destPos = reinterpret_cast<CVector *>(reinterpret_cast<uint8 *>(destPos) + size_t(before) * stride);
    }
    else
        destPos =
            CPSLocated::FillBufUsingSubdiv(info.StartPos, info.StartDate, startDate, deltaT, numStep, destPos, stride);
    if (numStep == 0)
        return;
    float age = startDate - info.StartDate;
    kvassertAs(age >= 0, "currDate >= 0");
    for (uint32 step = 0; step < numStep; ++step, age += deltaT)
    {
        position(info, age, accumulate, *destPos);
        destPos = nextOf(destPos, stride);
    }
}

/// The scalar strength of a force: a constant, or a scheme evaluated for each instance.
class CPSForceIntensity
{
public:
    CPSForceIntensity() = default;
    CPSForceIntensity(const CPSForceIntensity &) = delete;
    CPSForceIntensity &operator=(const CPSForceIntensity &) = delete;
    virtual ~CPSForceIntensity();

    /// Drops the scheme.
    virtual void setIntensity(float value);
    float getIntensity() const { return _Intensity; }
    /// Owned from then on. A null scheme fails an assertion and changes nothing.
    virtual void setIntensityScheme(std::unique_ptr<CPSAttribMaker<float>> scheme);
    CPSAttribMaker<float> *getIntensityScheme() const { return _IntensityScheme.get(); }

    /// Loads the values of one instance into a kind's functor; nothing here.
    virtual void prepareFunctor(uint32 /*instance*/) {}
    /// The located whose particles are the instances.
    virtual CPSLocated *getIntensityOwner() = 0;

    /// The scheme's value for the instance, else the constant.
    float getIntensityOf(uint32 instance);

protected:
    /// A bool telling whether the intensity is constant, then the constant or the scheme.
    void serialIntensity(IStream &stream);
    /// Throws EInvalidDataStream when a scheme with memory does not keep a value for each particle of `owner`.
    void checkIntensityRead(const IStream &stream, const CPSLocated *owner) const;

    /// Passed on to a scheme that keeps one value per particle.
    void newIntensityElement(const CPSEmitterSnapshot &emitter);
    void deleteIntensityElement(uint32 index);
    void resizeIntensity(uint32 size);

    float _Intensity = 1;
    std::unique_ptr<CPSAttribMaker<float>> _IntensityScheme;
};

/// A force that acts on each particle alone, through a functor F: `F::serial`, and `F(position, speed, invMass)`,
/// which changes the speed in place.
template <class F>
class CIsotropicForceT : public CPSForce
{
public:
    /// Version 1: the force record, then the functor's.
    void serial(IStream &stream) override
    {
        stream.serialClassVersion(1);
        CPSForce::serial(stream);
        stream.serial(_F);
    }

    void computeForces(CPSLocated &target) override
    {
        kvassertAs(CParticleSystem::InsideSimLoop, "CParticleSystem::InsideSimLoop");
        if (!_Owner)
            return;
        CVector *speed = target.getSpeed().data();
        const CVector *pos = target.getPos().data();
        const float *invMass = target.getInvMass().data();
        const uint32 size = target.getSize();
        for (uint32 instance = 0; instance < _Owner->getSize(); ++instance)
        {
            prepareFunctor(instance);
            for (uint32 k = 0; k < size; ++k)
                _F(pos[k], speed[k], invMass[k]);
        }
    }

    void show() override {}

    /// Loads the values of one instance into the functor.
    virtual void prepareFunctor(uint32 instance) = 0;

protected:
    F _F;
};

/// A force of kind `Base` with a scalar intensity. Version 1: the base's record, then the intensity; it registers
/// with the targets after reading.
template <class Base>
class CPSForceIntensityT : public Base, public CPSForceIntensity
{
public:
    void serial(IStream &stream) override
    {
        stream.serialClassVersion(1);
        Base::serial(stream);
        serialIntensity(stream);
        if (stream.isReading())
            this->registerToTargets();
    }
    void checkRead(const IStream &stream) const override
    {
        Base::checkRead(stream);
        checkIntensityRead(stream, this->_Owner);
    }

    using CPSForce::deleteElement;
    void newElement(const CPSEmitterSnapshot &emitter) override { newIntensityElement(emitter); }
    void deleteElement(uint32 index) override { deleteIntensityElement(index); }
    void resize(uint32 size) override { resizeIntensity(size); }
    CPSLocated *getIntensityOwner() override { return this->_Owner; }
};

/// A force with a scalar intensity.
class CPSForceIntensityHelper : public CPSForceIntensityT<CPSForce>
{
};

} // namespace KV3D
