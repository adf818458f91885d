#include "wyx/3d/particle/system/particle_system_shape.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/scene/model_ids.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/texture/texture.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/quat.h"
#include "wyx/misc/math/vector.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/misc/runtime/mutex.h"

#include <algorithm>
#include <memory>

namespace KV3D
{
namespace
{

/// Every read of a record moves its position and resets its pointer table.
KVMISC::CFairMutex &blobMutex()
{
    static KVMISC::CFairMutex mutex("CParticleSystemShape::_BlobMutex");
    return mutex;
}

CTextureUsageCategory *particleTextureCategory()
{
    static const CCountedPtr<CTextureUsageCategory> category(new CTextureUsageCategory("PARTICLE SYSTEM"));
    return category.get();
}

} // namespace

CParticleSystemShape::CParticleSystemShape() = default;

CParticleSystemShape::~CParticleSystemShape() = default;

void CParticleSystemShape::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(6);
    if (stream.isReading())
    {
        // A shape read again keeps nothing of its former record: the rows an older version lacks read as their
        // defaults, and the instance, textures and order taken from the former system go with it.
        for (CTrackDefaultFloat &track : _UserParamDefaultTracks)
            track.setDefault(0);
        _DefaultPosTrack.setDefault(CVector::Null);
        _DefaultScaleTrack.setDefault(CVector(1, 1, 1));
        _DefaultRotQuatTrack.setDefault(CQuat());
        _MaxViewDistance = 100;
        _ReleaseOutsideFrustum = _DeleteModelOnRelease = _UseFixedBox = _ShareInstance = false;
        _FixedBox = KVMISC::CAxisBox();
        _SharedInstances.clear();
        _CachedTextures.clear();
        _EmitterOrder.clear();
        _WarnedUnreadable = false;
        ++_RecordNumber;
        _SourceName = stream.getName();
        std::vector<uint8> bytes;
        uint32 length = 0;
        stream.serial(length);
        stream.checkCount(length);
        bytes.resize(length);
        if (length != 0)
            stream.serialBuffer(bytes.data(), length);
        _SystemBlob.fill(bytes.data(), length);
    }
    else
    {
        uint32 length = _SystemBlob.length();
        stream.serial(length);
        if (length != 0)
            stream.serialBuffer(const_cast<uint8 *>(_SystemBlob.buffer()), length);
    }

    if (version > 1)
    {
        for (CTrackDefaultFloat &track : _UserParamDefaultTracks)
            track.serial(stream);
    }
    if (version > 2)
    {
        _DefaultPosTrack.serial(stream);
        _DefaultScaleTrack.serial(stream);
        _DefaultRotQuatTrack.serial(stream);
    }
    if (version > 3)
        stream.serial(_MaxViewDistance, _ReleaseOutsideFrustum, _DeleteModelOnRelease);
    if (version > 4)
    {
        stream.serial(_UseFixedBox);
        if (_UseFixedBox)
            stream.serial(_FixedBox);
    }
    if (version > 5)
        stream.serial(_ShareInstance);
}

void CParticleSystemShape::buildFromPS(const CParticleSystem &system)
{
    // The new system replaces the record and everything taken from the former one: appended after it, it would
    // never be read, and a system written again would leave only its id. It is written apart first, so that a system
    // that refuses to be written leaves the shape as it was rather than with a record cut short after its id.
    KVMISC::CMemStream record;
    auto *pointer = const_cast<CParticleSystem *>(&system);
    record.serialPlainPtr(pointer);
    _SystemBlob.swap(record);
    _CachedTextures.clear();
    _EmitterOrder.clear();
    _SharedInstances.clear();
    ++_RecordNumber;

    _MaxViewDistance = system.getMaxViewDist();
    _ReleaseOutsideFrustum = system.doesDestroyWhenOutOfFrustum();
    _DeleteModelOnRelease = system.getDestroyModelWhenOutOfRange();
    _ShareInstance = system.isSharingEnabled();
    _UseFixedBox = !system.getAutoComputeBBox();
    if (_UseFixedBox)
        const_cast<CParticleSystem &>(system).getBBox(_FixedBox);
}

CParticleSystem *CParticleSystemShape::readSystem(CScene *scene)
{
    const KVMISC::CScopedLock<KVMISC::CFairMutex> lock(blobMutex());
    if (!_SystemBlob.isReading())
        _SystemBlob.invert();
    _SystemBlob.resetPtrTable();
    _SystemBlob.seek(0, IStream::Begin);

    CParticleSystem *system = nullptr;
    try
    {
        _SystemBlob.serialPlainPtr(system);
        _SystemBlob.checkData(system != nullptr, "a particle-system shape holds no system");
    }
    catch (...)
    {
        // The stream creates the object before it reads it, and owns nothing it creates.
        delete system;
        _SystemBlob.resetPtrTable();
        throw;
    }
    _SystemBlob.resetPtrTable();
    system->setShapeRecord(_RecordNumber);
    system->setScene(scene);
    return system;
}

void CParticleSystemShape::setUpTextures(IDriver &driver)
{
    for (const auto &texture : _CachedTextures)
    {
        if (!texture)
            continue;
        texture->setUsageCategory(particleTextureCategory());
        driver.prepareTexture(*texture);
    }
}

CParticleSystem *CParticleSystemShape::createPrivateSystemInstance(CScene *scene)
{
    std::unique_ptr<CParticleSystem> system(readSystem(scene));
    IDriver *driver = scene ? scene->getDriver() : nullptr;
    if (_CachedTextures.empty() && driver)
    {
        system->collectTextures(_CachedTextures, *driver);
        setUpTextures(*driver);
    }
    return system.release();
}

CParticleSystem *CParticleSystemShape::createSystemInstance(CScene *scene)
{
    if (!_ShareInstance)
        return createPrivateSystemInstance(scene);
    std::erase_if(_SharedInstances, [](const CWeakRefPtr<CParticleSystem> &shared) { return !shared.get(); });
    for (const CWeakRefPtr<CParticleSystem> &shared : _SharedInstances)
    {
        if (shared.get()->getScene() == scene)
            return shared.get();
    }
    CParticleSystem *system = createPrivateSystemInstance(scene);
    // Its models step it once a frame, and place it for each one they draw, only when it says it is shared: the
    // shape's own flag decides that, whatever the system's record holds.
    system->setShareInstance(true);
    _SharedInstances.emplace_back(system);
    return system;
}

void CParticleSystemShape::warnUnreadableRecord(const std::exception &error)
{
    if (_WarnedUnreadable)
        return;
    _WarnedUnreadable = true;
    kvwarning("The particle system of shape '%s' cannot be read: %s", _SourceName.c_str(), error.what());
}

void CParticleSystemShape::flushTextures(IDriver &driver, uint32)
{
    if (!_CachedTextures.empty())
        return;
    const auto live = std::find_if(_SharedInstances.begin(), _SharedInstances.end(),
                                   [](const CWeakRefPtr<CParticleSystem> &shared) { return shared.get() != nullptr; });
    if (live != _SharedInstances.end())
        live->get()->collectTextures(_CachedTextures, driver);
    else
    {
        try
        {
            std::unique_ptr<CParticleSystem> system(readSystem(nullptr));
            system->collectTextures(_CachedTextures, driver);
            system->getSortingByEmitterPrecedence(_EmitterOrder);
        }
        catch (const KVMISC::Exception &error)
        {
            _CachedTextures.clear();
            warnUnreadableRecord(error);
            return;
        }
    }
    setUpTextures(driver);
}

CTransformShape *CParticleSystemShape::createInstance(CScene &scene)
{
    auto *model = scene.createModel<CParticleSystemModel>(ParticleSystemModelId);
    if (!model)
        return nullptr;
    model->Shape = this;
    model->setScene(&scene);
    model->setPos(_DefaultPosTrack.getDefault());
    model->setRotQuat(_DefaultRotQuatTrack.getDefault());
    model->setScale(_DefaultScaleTrack.getDefault());
    model->setLoadBalancingGroup("Fx");
    return model;
}

void CParticleSystemShape::render(IDriver *driver, CTransformShape *instance, bool opaquePass)
{
    KV_TIMED_SCOPE("KV3D_Particles_Render");
    kvassertAs(driver, "drv");
    auto *model = static_cast<CParticleSystemModel *>(instance);
    if (!driver || !model || model->isInvalidated() || !model->getPS())
        return;
    CParticleSystem *system = model->getPS();
    const float elapsed = model->getEllapsedTime();
    kvassertAs(system->getScene(), "ps->getScene()");
    if (system->isSharingEnabled())
    {
        // One system serves several models.
        system->setSysMat(&model->getWorldMatrix());
        system->setUserMatrix(&model->getUserMatrix());
    }
    // A system that no animation has placed yet has nothing to draw.
    if (!system->getCoordSystemInfo().Matrix)
        return;
    system->setDriver(driver);
    system->step(opaquePass ? PSPassOpaque : PSPassTransparent, elapsed, *this, model);
    if (model->isToolDisplayEnabled())
        system->step(PSPassTool, elapsed, *this, model);
}

void CParticleSystemShape::getAxisBox(KVMISC::CAxisBox &box) const
{
    if (_UseFixedBox)
        box = _FixedBox;
    else
    {
        box.setCenter(CVector::Null);
        box.setHalfSize(CVector(1, 1, 1));
    }
}

CTrackDefaultFloat *CParticleSystemShape::getUserParamDefaultTrack(uint32 numTrack)
{
    kvassert(numTrack < 4);
    return &_UserParamDefaultTracks[numTrack < 4 ? numTrack : 0];
}

} // namespace KV3D
