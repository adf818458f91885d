#pragma once

#include "wyx/3d/particle/behaviour/ps_direction.h"
#include "wyx/3d/particle/behaviour/ps_force.h"
#include "wyx/3d/particle/behaviour/ps_mover.h"

#include <array>

namespace KV3D
{

// The nine forces. Below, k is an instance's intensity, dt the integration time of the step, and the mass factor a
// target particle's inverse mass when the target has a mass scheme, else 1 / its initial mass.

/// A uniform force along a direction, or along a named global vector value: speed += mass factor × k dt d.
class CPSDirectionnalForce : public CPSForceIntensityHelper, public CPSDirection
{
public:
    KVMISC_CLASS_NAME(CPSDirectionnalForce)

    CPSDirectionnalForce();
    /// Version 3: the helper record, the direction, then the name of the global value bound, if any.
    void serial(IStream &stream) override;

    void computeForces(CPSLocated &target) override;
    void show() override;

    void setDirection(const CVector &direction) override { _Direction = direction; }
    CVector getDirection() const override { return _Direction; }
    bool canUseGlobalVectorValue() const override { return true; }
    void useGlobalVectorValue(const std::string &name) override;
    std::string getUsedGlobalVectorValueName() const override;

protected:
    /// The global value while one is bound, else `_Direction`.
    CVector getUsedDirection() const;

    CVector _Direction{0, 0, -1};
    CParticleSystem::CGlobalVectorValueHandle _GlobalValueHandle;
};

/// speed += mass factor × k dt (speed × d), d being `_Direction` alone.
class CPSMagneticForce : public CPSDirectionnalForce
{
public:
    KVMISC_CLASS_NAME(CPSMagneticForce)

    CPSMagneticForce();
    /// Version 1, then the directional record.
    void serial(IStream &stream) override;
    void computeForces(CPSLocated &target) override;
};

/// A force with a scalar intensity that is integrable while that intensity is a constant: setting a scheme or a
/// constant moves it between its targets' integrable lists and their non-integrable references.
class CPSIntegrableIntensityForce : public CPSForceIntensityHelper
{
public:
    void setIntensity(float value) override;
    void setIntensityScheme(std::unique_ptr<CPSAttribMaker<float>> scheme) override;

    bool isIntegrable() const override { return !_IntensityScheme; }
};

/// A pull of k down the z axis, whatever the mass. Integrable while its intensity is a constant.
class CPSGravity : public CPSIntegrableIntensityForce
{
public:
    KVMISC_CLASS_NAME(CPSGravity)

    CPSGravity();
    void serial(IStream &stream) override;

    void computeForces(CPSLocated &target) override;
    void show() override;

    void integrate(float date, CPSLocated *src, uint32 startIndex, uint32 numObjects, CVector *destPos,
                   CVector *destSpeed, bool accumulate, uint32 posStride, uint32 speedStride) const override;
    void integrateSingle(float startDate, float deltaT, uint32 numStep, const CPSLocated *src, uint32 indexInLocated,
                         CVector *destPos, bool accumulate, uint32 stride) const override;
};

/// An attractor at each instance: speed += invMass k dt e / |e|², e leading from the particle to the instance.
class CPSCentralGravity : public CPSForceIntensityHelper
{
public:
    KVMISC_CLASS_NAME(CPSCentralGravity)

    CPSCentralGravity();
    void serial(IStream &stream) override;
    void computeForces(CPSLocated &target) override;
    void show() override;
};

/// A spring to each instance: speed += invMass k dt (instance - position).
class CPSSpring : public CPSForceIntensityHelper
{
public:
    KVMISC_CLASS_NAME(CPSSpring)

    CPSSpring();
    void serial(IStream &stream) override;
    void computeForces(CPSLocated &target) override;
    void show() override;
};

/// A cylinder around each instance's axis, inside which the radial speed dies out and the tangential speed follows
/// a profile falling from 1 on the axis to 0 at the radius.
class CPSCylindricVortex : public CPSForceIntensityHelper, public IPSMover
{
public:
    KVMISC_CLASS_NAME(CPSCylindricVortex)

    CPSCylindricVortex();
    /// Version 1: the helper record, the axes, the radii and the two dampings.
    void serial(IStream &stream) override;
    void checkRead(const IStream &stream) const override;

    void computeForces(CPSLocated &target) override;
    void show() override;

    using CPSForceIntensityHelper::deleteElement;
    void newElement(const CPSEmitterSnapshot &emitter) override;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    void setRadialViscosity(float damping) { _RadialDamping = damping; }
    float getRadialViscosity() const { return _RadialDamping; }
    void setTangentialViscosity(float damping) { _TangentialDamping = damping; }
    float getTangentialViscosity() const { return _TangentialDamping; }

    bool acceptsUniformScale() const override { return true; }
    void setUniformScale(uint32 index, float scale) override;
    CVector getScaleVector(uint32 index) const override;
    bool storesNormalOnly() const override { return true; }
    CVector getNormalVector(uint32 index) const override;
    void setNormalVector(uint32 index, const CVector &normal) override;
    void setMatrix(uint32 index, const CMatrix &matrix) override;
    CMatrix getMatrix(uint32 index) const override;

private:
    CPSAttrib<CVector> _Normal;
    CPSAttrib<float> _Radius;
    float _RadialDamping = 0.1f;
    float _TangentialDamping = 0.1f;
};

/// Random kicks while stepping; in closed form, a smooth random path run through at `_PathRate`. Integrable while
/// its intensity is a constant.
class CPSBrownianForce : public CPSIntegrableIntensityForce
{
public:
    static constexpr uint32 BFNumPredefinedPos = 8192;
    static constexpr uint32 BFPredefinedNumInterp = 256;
    static constexpr uint32 BFNumImpulses = 1024;

    struct CTables
    {
        std::array<CVector, BFNumPredefinedPos> BrownianPath;
        std::array<CVector, BFNumPredefinedPos> BrownianPathSpeed;
        std::array<CVector, BFNumImpulses> BrownianImpulses;
    };

    /// Takes the tables' values from the process-wide random sequence. Run once, at class registration: the tables
    /// depend on the random sequence there. Running it again draws new tables.
    static void initPrecalc();
    /// The tables from the values that initPrecalc took. They are built at the first call after it, on any thread,
    /// because building them costs more than starting most programs, and few ever move a particle.
    static const CTables &tables();

    KVMISC_CLASS_NAME(CPSBrownianForce)

    CPSBrownianForce();
    /// Version 3: the helper record, then the path rate. Version 1 is read; version 2 is refused.
    void serial(IStream &stream) override;

    void computeForces(CPSLocated &target) override;
    void show() override {}

    void setPathRate(float rate) { _PathRate = rate; }
    float getPathRate() const { return _PathRate; }

    void integrate(float date, CPSLocated *src, uint32 startIndex, uint32 numObjects, CVector *destPos,
                   CVector *destSpeed, bool accumulate, uint32 posStride, uint32 speedStride) const override;
    void integrateSingle(float startDate, float deltaT, uint32 numStep, const CPSLocated *src, uint32 indexInLocated,
                         CVector *destPos, bool accumulate, uint32 stride) const override;

private:
    /// The path entry at `age` seconds of closed-form motion.
    uint32 getPathIndex(float age) const;
    /// Writes the position at `age` of the particle that started as `info`, or adds the path's part to `position`.
    void placeOnPath(const CTables &tables, const CPSLocated::CParametricInfo &info, float age, bool accumulated,
                     CVector &position) const;

    float _PathRate = 1;
};

/// The functor of the fluid friction: speed -= k dt invMass speed.
class CPSFluidFrictionFunctor
{
public:
    virtual ~CPSFluidFrictionFunctor() = default;
    /// Version 1, without data.
    virtual void serial(IStream &stream);

    void operator()(const CVector & /*pos*/, CVector &speed, float invMass) const
    {
        speed -= (_Factor * invMass) * speed;
    }
    /// Sets the coefficient of one instance for a step of `dt` seconds.
    void setupForStep(float coefficient, float dt)
    {
        _Coefficient = coefficient;
        _Factor = coefficient * dt;
    }

private:
    float _Coefficient = 1;
    float _Factor = 0;
};

class CPSFluidFriction : public CPSForceIntensityT<CIsotropicForceT<CPSFluidFrictionFunctor>>
{
public:
    KVMISC_CLASS_NAME(CPSFluidFriction)

    CPSFluidFriction();
    void prepareFunctor(uint32 instance) override;
};

/// The functor of the turbulence. It has no effect on motion: each particle only fails an assertion.
class CPSTurbulForceFunc
{
public:
    virtual ~CPSTurbulForceFunc() = default;
    /// Version 1: the noise scale, then the octave count.
    virtual void serial(IStream &stream);

    void operator()(const CVector &pos, CVector &speed, float invMass) const;

    float _NoiseScale = 1;
    float _Intensity = 1;
    uint32 _NumOctaves = 4;
};

class CPSTurbul : public CPSForceIntensityT<CIsotropicForceT<CPSTurbulForceFunc>>
{
public:
    KVMISC_CLASS_NAME(CPSTurbul)

    /// `numOctaves` is at least 1.
    explicit CPSTurbul(float noiseScale = 1, uint32 numOctaves = 4);
    void prepareFunctor(uint32 instance) override;

    void setNoiseScale(float scale) { _F._NoiseScale = scale; }
    float getNoiseScale() const { return _F._NoiseScale; }
    void setNumOctaves(uint32 octaves) { _F._NumOctaves = octaves; }
    uint32 getNumOctaves() const { return _F._NumOctaves; }
};

/// Registers the nine force classes, then builds the Brownian tables.
void registerPSForces();

} // namespace KV3D
