/*
 * Switches the sound provider and relays stop and restart requests to sounds. A switch goes
 * through the manager to all managers, while stopSound and reactivateSound visit the sounds bound
 * to one system's located processes.
 */
#include "wyx/3d/particle/behaviour/ps_sound.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_manager.h"
#include "wyx/3d/particle/system/ps_located.h"

namespace KV3D
{
namespace
{

/// Calls `visit` on every sound bound to a located of the processes.
template <class Processes, class Visit>
void forEachSound(const Processes &processes, Visit visit)
{
    for (const auto &process : processes)
    {
        if (!process->isLocated())
            continue;
        auto &located = static_cast<CPSLocated &>(*process);
        for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
        {
            CPSLocatedBindable *bindable = located.getBoundObject(k);
            // The kind is what makes the downcast to CPSSound valid.
            if (bindable->getBindableKind() == PSKindSound)
                visit(static_cast<CPSSound &>(*bindable));
        }
    }
}

} // namespace

void CParticleSystem::setSoundProvider(UPSSoundProvider *provider)
{
    if (provider == SoundProvider)
        return;
    // Stopping comes before the assignment, so the old provider is still current while its sounds
    // end.
    if (SoundProvider)
        CParticleSystemManager::stopSoundForAllManagers();
    SoundProvider = provider;
    // A null provider leaves everything stopped.
    if (provider)
        CParticleSystemManager::reactivateSoundForAllManagers();
}

void CParticleSystem::stopSound()
{
    forEachSound(_ProcessVect, [](CPSSound &sound) { sound.stopSound(); });
}

void CParticleSystem::reactivateSound()
{
    forEachSound(_ProcessVect, [](CPSSound &sound) { sound.reactivateSound(); });
}

} // namespace KV3D
