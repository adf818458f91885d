#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/file/sheet_id.h"
#include "wyx/misc/math/vector.h"

namespace KV3D
{

/// One sound of the outside sound layer, following one particle. It belongs to the layer: the particle code hands
/// it back with `release` and does not use it afterwards.
class UPSSoundInstance
{
public:
    /// `position` and `velocity` are in the world.
    virtual void setParams(float gain, const CVector &position, const CVector &velocity, float pitch) = 0;
    virtual void play() = 0;
    virtual bool isPlaying() const = 0;
    virtual void release() = 0;
    virtual float getPitch() const = 0;
    virtual void setLooping(bool looping) = 0;
    virtual bool isLooping() const = 0;

protected:
    virtual ~UPSSoundInstance() = default;
};

/// The outside sound layer, registered process-wide with CParticleSystem::setSoundProvider. Without one, particles
/// are silent.
class UPSSoundProvider
{
public:
    virtual ~UPSSoundProvider() = default;

    /// Null when the layer has nothing to play.
    virtual UPSSoundInstance *createSoundInstance(const KVMISC::CSheetId &soundName, bool spawned) = 0;
};

} // namespace KV3D
