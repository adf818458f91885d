/*
 * Keeps each target of a force informed about how that force acts on it, and holds the intensity
 * that forces can share. A target either has the force registered as integrable or carries a
 * reference for a non-integrable one, and the two must be given back the same way they were taken.
 * CPSForceIntensity supplies a constant or a per-particle scheme; the class that uses it passes on
 * the creation, deletion and resizing of elements.
 */
#include "wyx/3d/particle/behaviour/ps_force.h"

#include "scheme_checks.h"
#include "scheme_memory.h"

#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{

void CPSForce::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSTargetLocatedBindable::serial(stream);
    CPSLocatedBindable::serial(stream);
}

void CPSForce::step(PSPass pass)
{
    if (pass == PSPassTool)
        show();
}

void CPSForce::ownerMatrixModeChanged(PSMatrixMode newMode)
{
    if (!isIntegrable())
        return;
    for (CPSLocated *target : _Targets)
        target->integrableForceBasisChanged(newMode);
}

bool CPSForce::attachTarget(CPSLocated *located)
{
    // An unbound force has nothing to give its registration back with when it is deleted.
    kvassertAs(_Owner, "_Owner");
    // The base attaches first, and a refusal ends the call here, so that a located which did not
    // become a target gets no registration.
    if (!_Owner || !CPSTargetLocatedBindable::attachTarget(located))
        return false;
    if (isIntegrable())
        located->registerIntegrableForce(this);
    else
        located->addNonIntegrableForceRef();
    return true;
}

void CPSForce::releaseTargetResources(CPSLocated *located)
{
    // This mirrors attachTarget(), so isIntegrable() must answer as it did then. When the answer
    // changes in between, cancelIntegrable() or renewIntegrable() has to convert the targets.
    if (isIntegrable())
        located->unregisterIntegrableForce(this);
    else
        located->releaseNonIntegrableForceRef();
}

void CPSForce::registerToTargets()
{
    for (CPSLocated *target : _Targets)
    {
        if (isIntegrable())
            target->registerIntegrableForce(this);
        else
            target->addNonIntegrableForceRef();
    }
}

// Turns the registration of each target into a non-integrable reference. It does not ask
// isIntegrable(), so it must run only while the targets hold the registration; renewIntegrable()
// is the reverse.
void CPSForce::cancelIntegrable()
{
    kvassertAs(_Owner, "_Owner");
    for (CPSLocated *target : _Targets)
    {
        target->unregisterIntegrableForce(this);
        target->addNonIntegrableForceRef();
    }
}

void CPSForce::renewIntegrable()
{
    kvassertAs(_Owner, "_Owner");
    for (CPSLocated *target : _Targets)
    {
        target->registerIntegrableForce(this);
        target->releaseNonIntegrableForceRef();
    }
}

void CPSForce::integrate(float, CPSLocated *, uint32, uint32, CVector *, CVector *, bool, uint32, uint32) const
{
    // A force that reports itself integrable has to override this, as the base computes nothing.
    kvassertAs(false, "0");
}

void CPSForce::integrateSingle(float, float, uint32, const CPSLocated *, uint32, CVector *, bool, uint32) const
{
    kvassertAs(false, "0");
}

CPSForceIntensity::~CPSForceIntensity() = default;

void CPSForceIntensity::setIntensity(float value)
{
    _IntensityScheme.reset();
    _Intensity = value;
}

void CPSForceIntensity::setIntensityScheme(std::unique_ptr<CPSAttribMaker<float>> scheme)
{
    kvassertAs(scheme, "scheme");
    // A null scheme is refused and the present scheme or constant stays in force; setIntensity()
    // is the way back to a constant.
    if (!scheme)
        return;
    adoptScheme(_IntensityScheme, std::move(scheme), getIntensityOwner());
}

float CPSForceIntensity::getIntensityOf(uint32 instance)
{
    return _IntensityScheme ? _IntensityScheme->get(getIntensityOwner(), instance) : _Intensity;
}

void CPSForceIntensity::serialIntensity(IStream &stream)
{
    stream.serialClassVersion(1);
    // When writing, the flag tells which of the two forms follows; when reading, the stored flag
    // replaces this value and selects the branch below.
    bool constant = !_IntensityScheme;
    stream.serial(constant);
    // A scheme kept over a record of the constant would go on giving the intensities instead of it.
    if (stream.isReading())
        _IntensityScheme.reset();
    if (constant)
        stream.serial(_Intensity);
    else
        stream.serialPolymorphicPtr(_IntensityScheme);
}

void CPSForceIntensity::newIntensityElement(const CPSEmitterSnapshot &emitter)
{
    newSchemeElements(emitter, _IntensityScheme);
}

void CPSForceIntensity::deleteIntensityElement(uint32 index)
{
    deleteSchemeElements(index, _IntensityScheme);
}

void CPSForceIntensity::resizeIntensity(uint32 size)
{
    resizeSchemes(size, getIntensityOwner(), _IntensityScheme);
}

void CPSForceIntensity::checkIntensityRead(const IStream &stream, const CPSLocated *owner) const
{
    checkSchemeValues(stream, _IntensityScheme, owner);
}

} // namespace KV3D
