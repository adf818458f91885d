#pragma once

#include "wyx/3d/particle/behaviour/ps_sound_provider.h"
#include "wyx/3d/particle/system/ps_attrib.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"

#include <memory>

namespace KV3D
{

template <class T>
class CPSAttribMaker;

/// A sound of the outside layer at each particle, created at its birth (by chance), moved with it and handed back
/// at its death. Gain and pitch are constants or per-particle schemes.
class CPSSound : public CPSLocatedBindable
{
public:
    KVMISC_CLASS_NAME(CPSSound)

    CPSSound();
    /// Hands every sound back.
    ~CPSSound() override;

    /// Version 3: the bindable record, the sound's sheet name, the particle count (the owner's, else
    /// EInvalidDataStream), gain, pitch, emission percent and spawned flag. The sounds are made again at the next
    /// simulation step. The room kept for the owner's particles is set aside only as far as the stream
    /// lets its records unfold to.
    void serial(IStream &stream) override;
    void checkRead(const IStream &stream) const override;

    uint32 getBindableKind() const override { return PSKindSound; }
    uint32 getStepPriority() const override { return PSSoundPriority; }
    /// The simulation pass moves the sounds with their particles.
    void step(PSPass pass) override;
    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;

    void setSoundName(const KVMISC::CSheetId &name) { _SoundName = name; }
    const KVMISC::CSheetId &getSoundName() const { return _SoundName; }
    /// Drops the scheme.
    void setGain(float gain);
    float getGain() const { return _Gain; }
    void setGainScheme(std::unique_ptr<CPSAttribMaker<float>> scheme);
    CPSAttribMaker<float> *getGainScheme() const { return _GainScheme.get(); }
    void setPitch(float pitch);
    float getPitch() const { return _Pitch; }
    void setPitchScheme(std::unique_ptr<CPSAttribMaker<float>> scheme);
    CPSAttribMaker<float> *getPitchScheme() const { return _PitchScheme.get(); }
    /// Each sound keeps its own pitch; drops the pitch scheme.
    void setKeepInstancePitch(bool keep);
    bool getKeepInstancePitch() const { return _KeepOriginalPitch; }
    /// The chance that a new particle gets a sound: 1 always, 0 never.
    void setEmissionPercent(float percent) { _EmissionPercent = percent; }
    float getEmissionPercent() const { return _EmissionPercent; }
    void setSpawn(bool spawned) { _SpawnSounds = spawned; }
    bool getSpawn() const { return _SpawnSounds; }
    void setMute(bool mute) { _Mute = mute; }
    bool getMute() const { return _Mute; }

    /// Hands every sound back and makes none until reactivateSound.
    void stopSound();
    /// The next simulation step makes one sound for each particle again, each by chance.
    void reactivateSound();
    void removeAllSounds();

    /// One entry for each particle; null where it has no sound.
    const CPSAttrib<UPSSoundInstance *> &getSounds() const { return _Sounds; }

private:
    /// A new sound for particle `index`, by chance; null for none.
    UPSSoundInstance *createSound(uint32 index);
    void releaseSound(uint32 index);
    void updateSounds();

    CPSAttrib<UPSSoundInstance *> _Sounds;
    KVMISC::CSheetId _SoundName = KVMISC::CSheetId::Unknown;
    float _Gain = 1;
    std::unique_ptr<CPSAttribMaker<float>> _GainScheme;
    float _Pitch = 1;
    std::unique_ptr<CPSAttribMaker<float>> _PitchScheme;
    float _EmissionPercent = 1;
    bool _SpawnSounds = false;
    bool _Mute = false;
    bool _SoundStopped = false;
    bool _SoundReactivated = false;
    bool _KeepOriginalPitch = false;
};

} // namespace KV3D
