/*
 * Reads and writes the settings that emitters share, checks what was read, and draws the emitters'
 * markers for the tool. serial() serves both directions, so the order of its calls is the layout
 * of the record, and the version tells which fields an older record has. checkRead() compares the
 * per-particle arrays with the owner's particles, because regular emission indexes them without
 * checking.
 */
#include "scheme_checks.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/dru.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/particle/behaviour/ps_emitter.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/misc/stream/stream.h"

#include <vector>

namespace KV3D
{

void CPSEmitter::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(7);
    CPSLocatedBindable::serial(stream);
    if (stream.isReading() || linkIsStored(_Owner, _EmittedType))
        stream.serialPolymorphicPtr(_EmittedType);
    else
    {
        // A link that is not to be stored is written as null through a local pointer, so that
        // saving leaves _EmittedType itself unchanged.
        CPSLocated *none = nullptr;
        stream.serialPolymorphicPtr(none);
    }
    stream.serial(_Phase, _InheritedSpeedFactor, _EmitInSpeedBasis);
    stream.serialCheckedEnum(_EmissionType, externEmit);

    // From version 7 every type holds the settings of regular emission: bounce and trigger emitters stop at the limit
    // too, without which a system that ends would read back endless, and a type changed later finds what was set.
    if (_EmissionType == regular || version >= 7)
    {
        // A version 6 bounce emitter has none of these fields and skips the block; a regular
        // emitter of version 2 has the period but neither delay nor limit.
        serialSchemeOrValue(stream, _EmitPeriodScheme, _EmitPeriod);
        if (version >= 3)
        {
            stream.serial(_StartDelay, _MaxEmissionCount);
            // This has to follow the reading of the limit: when that is not 0, checkRead() expects
            // one count per particle.
            if (stream.isReading())
                resizeEmissionCounts(&stream);
        }
    }

    serialSchemeOrValue(stream, _ParticlesPerEmissionScheme, _ParticlesPerEmission);

    if (version >= 2 && version <= 5)
    {
        kvassertAs(stream.isReading(), "f.isReading()");
        bool inOwnerBasis = true;
        stream.serial(inOwnerBasis);
        if (inOwnerBasis)
        {
            _UseDirectionBasis = false;
            _DirectionBasis = PSSystemBasis;
        }
        else
        {
            _UseDirectionBasis = true;
            // These versions stored one flag instead of a basis. When it is false, the basis is
            // the one the owner does not use: world for an owner in the system basis, system for
            // an owner in another mode.
            _DirectionBasis = _Owner && _Owner->getMatrixMode() == PSSystemBasis ? PSWorldBasis : PSSystemBasis;
        }
    }
    if (version >= 4)
        stream.serial(_ConsistentEmission);
    if (version >= 5)
        stream.serial(_IgnoreAutoLOD);
    if (version >= 6)
    {
        stream.serial(_UseDirectionBasis);
        stream.serialCheckedEnum(_DirectionBasis, PSUserBasis);
    }
}

void CPSEmitter::checkRead(const IStream &stream) const
{
    CPSLocatedBindable::checkRead(stream);
    checkParticleArray(stream, _Phase, _Owner, "emitter phases do not match the particles of the owner");
    // Without a limit, regular emission does not touch the counts, so their size does not matter.
    if (_MaxEmissionCount != 0)
        checkParticleArray(stream, _EmissionCounts, _Owner, "emission counts do not match the particles of the owner");
    checkSchemeValues(stream, _EmitPeriodScheme, _Owner);
    checkSchemeValues(stream, _ParticlesPerEmissionScheme, _Owner);
}

void CPSEmitter::getLinkedLocateds(std::vector<const CPSLocated *> &locateds) const
{
    CPSLocatedBindable::getLinkedLocateds(locateds);
    if (_EmittedType)
        locateds.push_back(_EmittedType);
}

void CPSEmitter::showTool()
{
    if (!_Owner || _Owner->getSize() == 0 || !_Owner->getOwner() || !_Owner->getOwner()->getDriver())
        return;
    IDriver &driver = *_Owner->getDriver();
    setupDriverModelMatrix();
    const CVector i = _Owner->computeViewI();
    const CVector k = _Owner->computeViewK();
    const CVector axes[] = {i, k, i + k, i - k};
    for (uint32 p = 0; p < _Owner->getSize(); ++p)
    {
        const CVector &pos = _Owner->getPos()[p];
        std::vector<CLine> lines;
        for (const CVector &axis : axes)
            lines.push_back({pos - 0.1f * axis, pos + 0.1f * axis});
        CMaterial material;
        material.initUnlit();
        // The colour depends on the particle, so each one gets its own material and draw call.
        material.setColor(getToolColor(p));
        CDRU::drawLinesUnlit(lines, material, driver);
    }
}

} // namespace KV3D
