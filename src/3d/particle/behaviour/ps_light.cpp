/*
 * Gives each particle of the owner a point light in the scene. _Lights runs parallel to the
 * owner's particles and starts with null entries; the simulation pass creates the missing models,
 * then moves them and updates their colour and attenuation. Those values come from a scheme when
 * there is one, else from a constant. Each light must be deleted through the scene before its
 * entry goes, which deleteElement, releaseAllRef and the destructor see to. The tool pass draws
 * the two radii as discs.
 */
#include "wyx/3d/particle/behaviour/ps_light.h"

#include "particle_arrays.h"
#include "scheme_checks.h"
#include "scheme_memory.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/light/point_light_model.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/3d/scene/model_ids.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <array>

namespace KV3D
{

namespace
{

/// Colours and attenuations are made in batches of this many particles.
constexpr uint32 LightBatchSize = 512;

/// The scheme's values for a batch, or the constant for all of them (a stride of 0).
template <class T>
struct CBatchValues
{
    // Borrowed: it points at the constant, or at what the scheme returned for the batch, and is
    // good only until the buffer is filled for the next one.
    const T *Values;
    uint32 Stride;

    // With a stride of 0 each k reads entry 0, the constant; with a stride of 1, k = 5 reads entry
    // 5.
    T operator[](uint32 k) const { return Values[k * Stride]; }
};

template <class T>
CBatchValues<T> makeBatch(CPSAttribMaker<T> *scheme, const T &constant, CPSLocated *owner, uint32 first, uint32 count,
                          T *buffer)
{
    if (!scheme)
        return {&constant, 0};
    // The pointer that make returns is used, and not the buffer itself, so the values are read
    // from where the scheme says they are.
    return {static_cast<const T *>(scheme->make(owner, first, buffer, sizeof(T), count, true, 0x10000, false)), 1};
}

/// Reading drops the scheme held before, whether the record holds a scheme or the constant.
template <class T>
void serialReplacingScheme(IStream &stream, std::unique_ptr<CPSAttribMaker<T>> &scheme, T &value)
{
    if (stream.isReading())
        scheme.reset();
    serialSchemeOrValue(stream, scheme, value);
}

} // namespace

CPSLight::CPSLight() = default;

CPSLight::~CPSLight()
{
    CScene *scene = _Owner && _Owner->getOwner() ? _Owner->getOwner()->getScene() : nullptr;
    if (!scene)
        return;
    for (uint32 k = 0; k < _Lights.getSize(); ++k)
    {
        // An entry is null when its light was never created or is already deleted.
        if (_Lights[k])
            scene->deleteModel(_Lights[k]);
    }
}

// A constant replaces the scheme, which would otherwise go on taking precedence over it.
void CPSLight::setColor(CRGBA color)
{
    _ColorScheme.reset();
    _Color = color;
}

void CPSLight::setColorScheme(std::unique_ptr<CPSAttribMaker<CRGBA>> scheme)
{
    adoptScheme(_ColorScheme, std::move(scheme), _Owner);
}

void CPSLight::setAttenStart(float radius)
{
    // The start must be above 0; the end is stored without such a check.
    kvassertAs(radius > 0.f, "radius > 0.f");
    _AttenStartScheme.reset();
    _AttenStart = radius;
}

void CPSLight::setAttenStartScheme(std::unique_ptr<CPSAttribMaker<float>> scheme)
{
    adoptScheme(_AttenStartScheme, std::move(scheme), _Owner);
}

void CPSLight::setAttenEnd(float radius)
{
    _AttenEndScheme.reset();
    _AttenEnd = radius;
}

void CPSLight::setAttenEndScheme(std::unique_ptr<CPSAttribMaker<float>> scheme)
{
    adoptScheme(_AttenEndScheme, std::move(scheme), _Owner);
}

void CPSLight::newElement(const CPSEmitterSnapshot &emitter)
{
    newSchemeElements(emitter, _ColorScheme, _AttenStartScheme, _AttenEndScheme);
    // The model is created later, in updateLights, when there is a scene to hold it.
    _Lights.insert(nullptr);
}

// The index must be in range. Clearing the entry makes a second call do nothing, so the same model
// is not deleted twice.
void CPSLight::deleteLight(uint32 index)
{
    if (!_Lights[index])
        return;
    kvassertAs(_Owner && _Owner->getScene(), "_Owner && _Owner->getScene()");
    if (_Owner && _Owner->getScene())
        _Owner->getScene()->deleteModel(_Lights[index]);
    _Lights[index] = nullptr;
}

void CPSLight::deleteElement(uint32 index)
{
    deleteSchemeElements(index, _ColorScheme, _AttenStartScheme, _AttenEndScheme);
    if (index >= _Lights.getSize())
        return;
    // Must come before the entry is removed, as that pointer is what the light is deleted by.
    deleteLight(index);
    _Lights.remove(index);
}

void CPSLight::resize(uint32 size)
{
    if (!fitsParticleIndexes(size))
        return;
    resizeSchemes(size, _Owner, _ColorScheme, _AttenStartScheme, _AttenEndScheme);
    _Lights.resize(size);
}

void CPSLight::releaseAllRef()
{
    CPSLocatedBindable::releaseAllRef();
    // The entries stay, as nulls, so the array still matches the particles and the destructor has
    // nothing left to delete.
    for (uint32 k = 0; k < _Lights.getSize(); ++k)
        deleteLight(k);
}

void CPSLight::showSceneModels(bool show)
{
    for (uint32 k = 0; k < _Lights.getSize(); ++k)
    {
        if (!_Lights[k])
            continue;
        if (show)
            _Lights[k]->show();
        else
            _Lights[k]->hide();
    }
}

void CPSLight::step(PSPass pass)
{
    if (pass == PSPassTool)
        showTool();
    else if (pass == PSPassSimulate)
        updateLights();
}

// Goes through the particles in batches, fills the values of a batch into buffers on the stack,
// then brings each light up to date. The position, colour and attenuation are set only when they
// differ from what the light has.
void CPSLight::updateLights()
{
    kvassertAs(_Owner, "_Owner");
    if (!_Owner)
        return;
    kvassertAs(_Owner->getOwner(), "_Owner->getOwner()");
    if (!_Owner->getOwner())
        return;
    const CParticleSystem &system = *_Owner->getOwner();
    CScene *scene = system.getScene();
    const CMatrix &localToWorld = _Owner->getLocalToWorldMatrix();
    std::array<CRGBA, LightBatchSize> colorBuffer;
    std::array<float, LightBatchSize> startBuffer, endBuffer;
    const uint32 size = std::min(_Owner->getSize(), _Lights.getSize());
    for (uint32 first = 0; first < size; first += LightBatchSize)
    {
        // The last batch takes what is left: 1300 particles make batches of 512, 512 and 276.
        const uint32 count = std::min(LightBatchSize, size - first);
        const auto colors = makeBatch(_ColorScheme.get(), _Color, _Owner, first, count, colorBuffer.data());
        const auto starts = makeBatch(_AttenStartScheme.get(), _AttenStart, _Owner, first, count, startBuffer.data());
        const auto ends = makeBatch(_AttenEndScheme.get(), _AttenEnd, _Owner, first, count, endBuffer.data());
        for (uint32 k = 0; k < count; ++k)
        {
            // A reference to the entry itself, so that a light created below is stored in the
            // array.
            CPointLightModel *&light = _Lights[first + k];
            if (!light && scene)
            {
                light = scene->createModel<CPointLightModel>(PointLightModelId);
                if (light)
                    light->setTransformMode(ITransformable::RotEuler, CMatrix::ZXY);
            }
            // With no scene, or when creation failed, the particle goes without a light in this
            // pass and the next pass tries again.
            if (!light)
                continue;
            // The models live in the world while the particles are in the owner's basis.
            const CVector position = localToWorld.mulPoint(_Owner->getPos()[first + k]);
            if (position != light->getPos())
                light->setPos(position);
            // Without a current model, visibility and cluster system stay as they were.
            if (const CParticleSystemModel *model = CParticleSystem::CurrentModel)
            {
                // The light is seen where its system is.
                if (model->isHrcVisible())
                    light->show();
                else
                    light->hide();
                light->setClusterSystem(model->getClusterSystem());
            }
            CRGBA color;
            color.modulate(colors[k], system.getGlobalColor());
            // Comparing the diffuse colour is enough, since the two are set together here.
            if (color != light->ModelLight.getDiffuse())
            {
                light->ModelLight.setDiffuse(color);
                light->ModelLight.setSpecular(color);
            }
            // Compared as the light clamps them: an end below the start, or a negative start, is no change.
            if (!light->ModelLight.hasAttenuation(starts[k], ends[k]))
                light->ModelLight.setupAttenuation(starts[k], ends[k]);
        }
    }
}

void CPSLight::showTool()
{
    if (!_Owner || !_Owner->getOwner() || !_Owner->getOwner()->getDriver())
        return;
    const CParticleSystem &system = *_Owner->getOwner();
    IDriver &driver = *system.getDriver();
    // The centres below are already in the world, so the driver must not transform them again.
    driver.setModelMatrix(CMatrix::Identity);
    const CMatrix &localToWorld = _Owner->getLocalToWorldMatrix();
    // The first two axes of these frames span the x-z, x-y and y-z planes, so the discs of one
    // radius outline a sphere.
    const CMatrix planes[3] = {[]
                               {
                                   CMatrix m;
                                   m.setRot(CVector::I, CVector::K, -CVector::J);
                                   return m;
                               }(),
                               CMatrix::Identity,
                               []
                               {
                                   CMatrix m;
                                   m.setRot(CVector::J, CVector::K, CVector::I);
                                   return m;
                               }()};
    for (uint32 i = 0; i < _Owner->getSize(); ++i)
    {
        float start = _AttenStartScheme ? _AttenStartScheme->get(_Owner, i) : _AttenStart;
        const float end = _AttenEndScheme ? _AttenEndScheme->get(_Owner, i) : _AttenEnd;
        // Clamped into 0 to end: with an end of 5, a start of -1 is drawn as 0 and one of 8 as 5.
        start = std::min(std::max(start, 0.f), end);
        // With no bindable being edited, the edited particle alone is enough; otherwise it must be
        // this light that is edited.
        const bool selected = system.getEditedLocated() == _Owner && system.getEditedIndex() == i &&
                              (!system.getEditedBindable() || system.getEditedBindable() == this);
        const CRGBA startColor = selected ? CRGBA(0, 0, 255, 255) : CRGBA(0, 0, 127, 255);
        const CRGBA endColor = selected ? CRGBA(255, 0, 0, 255) : CRGBA(127, 0, 0, 255);
        const CVector centre = localToWorld.mulPoint(_Owner->getPos()[i]);
        for (const CMatrix &plane : planes)
        {
            CPSUtil::drawDisc(driver, start, centre, plane, 32, startColor);
            CPSUtil::drawDisc(driver, end, centre, plane, 32, endColor);
        }
    }
}

void CPSLight::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    CPSLocatedBindable::serial(stream);
    serialReplacingScheme(stream, _ColorScheme, _Color);
    serialReplacingScheme(stream, _AttenStartScheme, _AttenStart);
    serialReplacingScheme(stream, _AttenEndScheme, _AttenEnd);
    // A record of version 0 ends with one more number, which must be read past to leave the stream
    // at the right place.
    if (version == 0)
    {
        uint32 ignored = 0;
        stream.serial(ignored);
    }
    if (!stream.isReading())
        return;
    // Empty entries only: the schemes were read with their own values for each particle.
    _Lights.clear();
    if (!_Owner)
    {
        _Lights.resize(0);
        return;
    }
    // Room for every particle the owner may hold, which the record does not hold.
    _Lights.resizeAsGranted(stream, _Owner->getMaxSize());
    // One entry for each living particle, so that the count matches the owner's and later
    // insertions and removals stay in step.
    for (uint32 k = 0; k < _Owner->getSize(); ++k)
        _Lights.insert(nullptr);
}

// Checks the three schemes against the owner. _Lights needs no check, because serial sizes it from
// the owner and not from the record.
void CPSLight::checkRead(const IStream &stream) const
{
    CPSLocatedBindable::checkRead(stream);
    checkSchemeValues(stream, _ColorScheme, _Owner);
    checkSchemeValues(stream, _AttenStartScheme, _Owner);
    checkSchemeValues(stream, _AttenEndScheme, _Owner);
}

} // namespace KV3D
