#pragma once

#include "wyx/3d/particle/system/ps_attrib.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"
#include "wyx/misc/math/rgba.h"

#include <memory>

namespace KV3D
{

class CPointLightModel;
template <class T>
class CPSAttribMaker;

/// A point light of the scene at each particle, made at the first simulation step after its birth, moved, coloured
/// and attenuated with it, and deleted from the scene at its death.
class CPSLight : public CPSLocatedBindable
{
public:
    KVMISC_CLASS_NAME(CPSLight)

    CPSLight();
    /// Deletes the lights from the scene.
    ~CPSLight() override;

    /// Version 1: the bindable record, then the colour, the attenuation start and end. The lights are made again at
    /// the next simulation step. The room kept for the owner's particles is set aside only as far as the
    /// stream lets its records unfold to.
    void serial(IStream &stream) override;
    void checkRead(const IStream &stream) const override;

    uint32 getBindableKind() const override { return PSKindLight; }
    uint32 getStepPriority() const override { return PSLightPriority; }
    void step(PSPass pass) override;
    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;
    /// Deletes the lights from the scene.
    void releaseAllRef() override;
    void showSceneModels(bool show) override;

    /// Drops the scheme.
    void setColor(CRGBA color);
    CRGBA getColor() const { return _Color; }
    void setColorScheme(std::unique_ptr<CPSAttribMaker<CRGBA>> scheme);
    CPSAttribMaker<CRGBA> *getColorScheme() const { return _ColorScheme.get(); }
    /// Above 0.
    void setAttenStart(float radius);
    float getAttenStart() const { return _AttenStart; }
    void setAttenStartScheme(std::unique_ptr<CPSAttribMaker<float>> scheme);
    CPSAttribMaker<float> *getAttenStartScheme() const { return _AttenStartScheme.get(); }
    void setAttenEnd(float radius);
    float getAttenEnd() const { return _AttenEnd; }
    void setAttenEndScheme(std::unique_ptr<CPSAttribMaker<float>> scheme);
    CPSAttribMaker<float> *getAttenEndScheme() const { return _AttenEndScheme.get(); }

    /// One entry for each particle; null until its light is made.
    const CPSAttrib<CPointLightModel *> &getLights() const { return _Lights; }

private:
    void updateLights();
    void showTool();
    void deleteLight(uint32 index);

    CPSAttrib<CPointLightModel *> _Lights;
    CRGBA _Color = CRGBA(255, 255, 255, 255);
    std::unique_ptr<CPSAttribMaker<CRGBA>> _ColorScheme;
    float _AttenStart = 0.1f;
    std::unique_ptr<CPSAttribMaker<float>> _AttenStartScheme;
    float _AttenEnd = 1;
    std::unique_ptr<CPSAttribMaker<float>> _AttenEndScheme;
};

} // namespace KV3D
