/*
 * Ties a particle process to its owning system and to the basis it works in. The owner counts uses
 * of the user matrix, so a change of owner moves this process's share of that count, and a change
 * of mode is reported to the owner.
 */
#include "wyx/3d/particle/system/particle_system_process.h"

#include "ps_reading.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{

CParticleSystemProcess::CParticleSystemProcess()
{
    CPSCreatedObjects::note(&CPSCreatedObjects::Processes, this);
}

CParticleSystemProcess::~CParticleSystemProcess()
{
    CPSCreatedObjects::forget(&CPSCreatedObjects::Processes, this);
}

void CParticleSystemProcess::setOwner(CParticleSystem *system)
{
    if (system == _Owner)
        return;
    // This runs while _Owner still names the former system.
    if (!system)
        releaseAllRef();
    ownerSystemChanging();
    // A process in PSUserBasis takes 1 from the former owner here and gives 1 to the new one
    // below; in another mode both are 0.
    if (_Owner)
        _Owner->releaseRefForUserSysCoordInfo(getUserMatrixUsers());
    _Owner = system;
    if (_Owner)
        _Owner->addRefForUserSysCoordInfo(getUserMatrixUsers());
    ownerSystemChanged();
}

void CParticleSystemProcess::setMatrixMode(PSMatrixMode mode)
{
    kvassert(mode >= PSSystemBasis && mode < PSMatrixModeCount);
    if (mode < PSSystemBasis || mode >= PSMatrixModeCount || mode == _MatrixMode)
        return;
    // The owner is told before the field changes, so getUserMatrixUsers() still answers for the
    // old mode during the call.
    if (_Owner)
        _Owner->matrixModeChanged(this, _MatrixMode, mode);
    _MatrixMode = mode;
}

void CParticleSystemProcess::performParametricMotion(float)
{
    kvassertAs(false, "0");
}

uint32 CParticleSystemProcess::getUserMatrixUsers() const
{
    return _MatrixMode == PSUserBasis ? 1 : 0;
}

CFontGenerator *CParticleSystemProcess::getFontGenerator()
{
    kvassert(_Owner);
    return _Owner ? _Owner->getFontGenerator() : nullptr;
}

const CFontGenerator *CParticleSystemProcess::getFontGenerator() const
{
    kvassert(_Owner);
    return _Owner ? _Owner->getFontGenerator() : nullptr;
}

CGlyphCacheManager *CParticleSystemProcess::getFontManager()
{
    kvassert(_Owner);
    return _Owner ? _Owner->getFontManager() : nullptr;
}

const CGlyphCacheManager *CParticleSystemProcess::getFontManager() const
{
    kvassert(_Owner);
    return _Owner ? _Owner->getFontManager() : nullptr;
}

void CParticleSystemProcess::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(2);
    // This bypasses setOwner(), so no user matrix reference is counted yet:
    // CParticleSystem::finishRead() adds them after the whole record is checked.
    stream.serialPlainPtr(_Owner);
    if (version == 1)
    {
        kvassert(stream.isReading());
        bool systemBasis = true;
        stream.serial(systemBasis);
        _MatrixMode = systemBasis ? PSSystemBasis : PSWorldBasis;
    }
    // The first records hold neither: their processes are in the system basis.
    else if (version >= 2)
        stream.serialEnumValue(_MatrixMode);
}

} // namespace KV3D
