/*
 * Gives each particle of the owner at most one sound instance and moves that sound along with its
 * particle. The instances sit in an array that runs parallel to the owner's particles, with a null
 * entry where a particle has none, so adding, deleting and resizing must follow the owner. Gain
 * and pitch come from a scheme where one is set, else from a constant. Stopping takes effect at
 * once, while reactivating and reading a record only raise a flag, and the next simulation step
 * that finds particles makes the sounds.
 */
#include "wyx/3d/particle/behaviour/ps_sound.h"

#include "particle_arrays.h"
#include "scheme_checks.h"
#include "scheme_memory.h"

#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <array>

namespace KV3D
{

namespace
{

/// Gains and pitches are made in batches of this many particles.
constexpr uint32 SoundBatchSize = 1024;

/// The scheme's values for a batch, or the constant for all of them (a stride of 0).
struct CBatchValues
{
    const float *Values;
    uint32 Stride;

    float operator[](uint32 k) const { return Values[k * Stride]; }
};

// The constant is handed back by address, so it must outlive the result: pass a member, not a
// temporary. A scheme's values are read through the pointer that make returns, not through
// `buffer`.
CBatchValues makeBatch(CPSAttribMaker<float> *scheme, const float &constant, CPSLocated *owner, uint32 first,
                       uint32 count, float *buffer)
{
    if (!scheme)
        return {&constant, 0};
    return {static_cast<const float *>(scheme->make(owner, first, buffer, sizeof(float), count, true, 0x10000, false)),
            1};
}

} // namespace

CPSSound::CPSSound()
{
    if (CParticleSystem::LoadNames)
        _Name = "sound";
}

CPSSound::~CPSSound()
{
    removeAllSounds();
}

void CPSSound::setGain(float gain)
{
    // createSound and updateSounds prefer a scheme to the constant, so a scheme left in place
    // would hide the new gain.
    _GainScheme.reset();
    _Gain = gain;
}

void CPSSound::setGainScheme(std::unique_ptr<CPSAttribMaker<float>> scheme)
{
    adoptScheme(_GainScheme, std::move(scheme), _Owner);
}

void CPSSound::setPitch(float pitch)
{
    _PitchScheme.reset();
    _Pitch = pitch;
}

void CPSSound::setPitchScheme(std::unique_ptr<CPSAttribMaker<float>> scheme)
{
    adoptScheme(_PitchScheme, std::move(scheme), _Owner);
}

void CPSSound::setKeepInstancePitch(bool keep)
{
    // Dropped whichever way the flag goes: after turning it off, the constant _Pitch applies until
    // a scheme is set again.
    _PitchScheme.reset();
    _KeepOriginalPitch = keep;
}

// Returns null whenever the particle is to stay silent: muted, stopped, no provider, no owner, a
// lost draw or no instance from the provider. Callers store that null as the particle's entry.
UPSSoundInstance *CPSSound::createSound(uint32 index)
{
    UPSSoundProvider *provider = CParticleSystem::getSoundProvider();
    if (_Mute || _SoundStopped || !provider || !_Owner)
        return nullptr;
    // The draw runs from 0 to 98, so a share of 1 beats even 0.98 and always passes, while 0 never
    // does, as the comparison is strict. With 0.305 the draws 0 to 30 pass, 31 of the 99.
    const uint32 draw = static_cast<uint32>(KVMISC::nextRandom()) % 99;
    if (!(_EmissionPercent > float(draw) * 0.01f))
        return nullptr;
    UPSSoundInstance *sound = provider->createSoundInstance(_SoundName, _SpawnSounds);
    if (!sound)
        return nullptr;
    float pitch = _Pitch;
    if (_KeepOriginalPitch)
        pitch = sound->getPitch();
    else if (_PitchScheme)
        pitch = _PitchScheme->get(_Owner, index);
    const float gain = _GainScheme ? _GainScheme->get(_Owner, index) : _Gain;
    sound->setParams(gain, _Owner->getLocalToWorldMatrix().mulPoint(_Owner->getPos()[index]), _Owner->getSpeed()[index],
                     pitch);
    sound->play();
    return sound;
}

void CPSSound::newElement(const CPSEmitterSnapshot &emitter)
{
    kvassertAs(_Owner, "_Owner");
    newSchemeElements(emitter, _GainScheme, _PitchScheme);
    // The new particle already stands at this index in the owner's arrays.
    const uint32 index = _Sounds.getSize();
    // The empty entry goes in first, so the array keeps its entry for this particle even when no
    // sound is made.
    _Sounds.insert(nullptr);
    if (_Owner && index < _Owner->getPos().getSize())
        _Sounds[index] = createSound(index);
}

void CPSSound::releaseSound(uint32 index)
{
    // An empty entry is passed over and a released one is emptied, so a second release of the same
    // index does nothing.
    if (UPSSoundInstance *sound = _Sounds[index])
    {
        sound->setLooping(false);
        sound->release();
        _Sounds[index] = nullptr;
    }
}

void CPSSound::deleteElement(uint32 index)
{
    deleteSchemeElements(index, _GainScheme, _PitchScheme);
    if (index >= _Sounds.getSize())
        return;
    // Must come before the removal, which drops the entry that points to the instance.
    releaseSound(index);
    _Sounds.remove(index);
}

void CPSSound::resize(uint32 size)
{
    if (!fitsParticleIndexes(size))
        return;
    resizeSchemes(size, _Owner, _GainScheme, _PitchScheme);
    // Entries past the new size are released before the array is cut: going from 5 sounds to 3
    // releases indexes 3 and 4.
    for (uint32 k = size; k < _Sounds.getSize(); ++k)
        releaseSound(k);
    _Sounds.resize(size);
}

void CPSSound::removeAllSounds()
{
    // Runs from the back, as each deletion shortens the array and an index going up would stop
    // halfway. The particles' scheme values go with their sounds.
    for (uint32 k = _Sounds.getSize(); k-- > 0;)
        deleteElement(k);
}

void CPSSound::stopSound()
{
    // Cleared ahead of the early return, so that a stop also cancels a reactivation still waiting
    // for its step.
    _SoundReactivated = false;
    if (_SoundStopped)
        return;
    for (uint32 k = 0; k < _Sounds.getSize(); ++k)
        releaseSound(k);
    _SoundStopped = true;
}

void CPSSound::reactivateSound()
{
    // Nothing is made here; while the owner has no particles, the request stays pending.
    _SoundReactivated = true;
}

void CPSSound::step(PSPass pass)
{
    if (pass != PSPassSimulate || !_Owner || _Owner->getSize() == 0)
        return;
    if (_SoundStopped && !_SoundReactivated)
        return;
    if (_SoundReactivated)
    {
        // Must be cleared before the loop: createSound makes nothing while the sound counts as
        // stopped.
        _SoundStopped = false;
        _SoundReactivated = false;
        if (_Mute)
            return;
        // Only the sounds are made again: the schemes already hold one value for each particle.
        for (uint32 k = 0; k < _Sounds.getSize(); ++k)
        {
            releaseSound(k);
            if (k < _Owner->getSize())
                _Sounds[k] = createSound(k);
        }
        return;
    }
    updateSounds();
}

void CPSSound::updateSounds()
{
    const CMatrix &localToWorld = _Owner->getLocalToWorldMatrix();
    std::array<float, SoundBatchSize> gainBuffer, pitchBuffer;
    const uint32 size = std::min(_Owner->getSize(), _Sounds.getSize());
    // 2500 particles take three batches, of 1024, 1024 and 452.
    for (uint32 first = 0; first < size; first += SoundBatchSize)
    {
        const uint32 count = std::min(SoundBatchSize, size - first);
        const CBatchValues gains = makeBatch(_GainScheme.get(), _Gain, _Owner, first, count, gainBuffer.data());
        // With the instance pitch kept this is only a filler: the loop passes each sound's own
        // pitch instead.
        const CBatchValues pitches =
            _KeepOriginalPitch ? CBatchValues{&_Pitch, 0}
                               : makeBatch(_PitchScheme.get(), _Pitch, _Owner, first, count, pitchBuffer.data());
        for (uint32 k = 0; k < count; ++k)
        {
            UPSSoundInstance *sound = _Sounds[first + k];
            if (!sound)
                continue;
            const CVector position = localToWorld.mulPoint(_Owner->getPos()[first + k]);
            const CVector velocity = localToWorld.mulVector(_Owner->getSpeed()[first + k]);
            if (_KeepOriginalPitch)
            {
                sound->setParams(gains[k], position, velocity, sound->getPitch());
                continue;
            }
            sound->setParams(gains[k], position, velocity, pitches[k]);
            if (sound->isLooping() && !sound->isPlaying())
                sound->play();
        }
    }
}

void CPSSound::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(3);
    CPSLocatedBindable::serial(stream);
    _SoundName.serialString(stream, "sound");
    uint32 count = _Sounds.getSize();
    stream.serial(count);
    if (stream.isReading())
    {
        const uint32 expected = _Owner ? _Owner->getSize() : 0;
        stream.checkData(count == expected, "a sound does not hold one entry for each particle of its owner");
        if (_Owner)
        {
            // Room for every particle the owner may hold, which the record does not hold.
            _Sounds.resizeAsGranted(stream, _Owner->getMaxSize());
        }
        _GainScheme.reset();
        _PitchScheme.reset();
    }

    serialSchemeOrValue(stream, _GainScheme, _Gain);
    // Records before version 3 always hold the pitch: they had no instance pitch to keep.
    if (version >= 3)
        stream.serial(_KeepOriginalPitch);
    else if (stream.isReading())
        _KeepOriginalPitch = false;
    if (!_KeepOriginalPitch)
    {
        serialSchemeOrValue(stream, _PitchScheme, _Pitch);
    }
    // A version 1 record leaves both members as they were.
    if (version >= 2)
        stream.serial(_EmissionPercent, _SpawnSounds);

    if (stream.isReading())
    {
        // Empty entries only: the schemes were read with their own values for each particle.
        _Sounds.clear();
        for (uint32 k = 0; k < count; ++k)
            _Sounds.insert(nullptr);
        _SoundStopped = false;
        // Leaves the making of the sounds to the next simulation step.
        _SoundReactivated = true;
    }
}

void CPSSound::checkRead(const IStream &stream) const
{
    CPSLocatedBindable::checkRead(stream);
    checkSchemeValues(stream, _GainScheme, _Owner);
    checkSchemeValues(stream, _PitchScheme, _Owner);
}

} // namespace KV3D
