#pragma once

#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/particle/system/particle_system_process.h"
#include "wyx/3d/scene/shape.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/stream/mem_stream.h"

#include <array>
#include <string>
#include <vector>

namespace KV3D
{

class CParticleSystem;
class CParticleSystemModel;

/// A particle system as a shape file holds it: the system stays a byte record, from which each model that needs
/// one reads a fresh instance, or shares one. Beside it: the default tracks of the model's values, the distance
/// beyond which a model gives its system back, and the flags and box copied when the shape was built.
class CParticleSystemShape : public IShape
{
public:
    KVMISC_CLASS_NAME(CParticleSystemShape)

    CParticleSystemShape();
    ~CParticleSystemShape() override;

    /// Version 6. The record of the system stays opaque here: it is read only when an instance is made.
    void serial(IStream &stream) override;

    /// Writes the system into the record and copies its settings. A second call replaces the record, the shared
    /// instance, the cached textures and the processing order; models keep the systems they hold. A system that
    /// refuses to be written throws the stream's exception and leaves the shape as it was.
    void buildFromPS(const CParticleSystem &system);

    /// The instance shared in `scene`, or a new one read from the record, which the caller takes a reference to. A
    /// system lives in one scene, whose lights and elapsed time it uses: the models of other scenes of the same bank
    /// share one of their own. Throws the stream's exception when the record cannot be read, and then caches nothing.
    CParticleSystem *createSystemInstance(CScene *scene);
    /// A copy that the caller owns, never the shared instance.
    CParticleSystem *createPrivateSystemInstance(CScene *scene);

    CTransformShape *createInstance(CScene &scene) override;
    void render(IDriver *driver, CTransformShape *instance, bool opaquePass) override;
    /// A record that cannot be read is a warning, once, and leaves nothing cached.
    void flushTextures(IDriver &driver, uint32 selectedTexture) override;
    void getAxisBox(KVMISC::CAxisBox &box) const override;
    float getNumTriangles(float) override { return 0; }

    /// Index below 4.
    CTrackDefaultFloat *getUserParamDefaultTrack(uint32 numTrack);
    CTrackDefaultVector *getDefaultPosTrack() { return &_DefaultPosTrack; }
    CTrackDefaultVector *getDefaultScaleTrack() { return &_DefaultScaleTrack; }
    CTrackDefaultQuat *getDefaultRotQuatTrack() { return &_DefaultRotQuatTrack; }
    CTrackDefaultBool *getDefaultTriggerTrack() { return &_TriggerDefaultTrack; }

    float getMaxViewDist() const { return _MaxViewDistance; }
    bool getReleaseOutsideFrustum() const { return _ReleaseOutsideFrustum; }
    bool getDeleteModelOnRelease() const { return _DeleteModelOnRelease; }
    bool getUseFixedBox() const { return _UseFixedBox; }
    const KVMISC::CAxisBox &getFixedBox() const { return _FixedBox; }
    bool isSharingEnabled() const { return _ShareInstance; }

    /// The processing order of the system's processes, shared by every instance; empty until a step fills it.
    std::vector<uint32> &getEmitterOrder() { return _EmitterOrder; }
    /// Counts the records the shape has held: each build and each read gives it a new one. The systems of a former
    /// record, which models keep, have other processes than those the processing order is kept for.
    uint32 getRecordNumber() const { return _RecordNumber; }

    /// The file the shape was read from, for messages.
    const std::string &getSourceName() const { return _SourceName; }
    /// Once per shape: the record cannot be read.
    void warnUnreadableRecord(const std::exception &error);

private:
    CParticleSystem *readSystem(CScene *scene);
    void setUpTextures(IDriver &driver);

    KVMISC::CMemStream _SystemBlob;
    float _MaxViewDistance = 100;
    KVMISC::CAxisBox _FixedBox;
    std::array<CTrackDefaultFloat, 4> _UserParamDefaultTracks;
    CTrackDefaultVector _DefaultPosTrack{CVector::Null};
    CTrackDefaultVector _DefaultScaleTrack{CVector(1, 1, 1)};
    CTrackDefaultQuat _DefaultRotQuatTrack;
    CTrackDefaultBool _TriggerDefaultTrack{true};
    /// One shared instance for each scene that shows the shape; those whose system has gone read null.
    std::vector<CWeakRefPtr<CParticleSystem>> _SharedInstances;
    bool _ReleaseOutsideFrustum = false;
    bool _DeleteModelOnRelease = false;
    bool _UseFixedBox = false;
    bool _ShareInstance = false;
    bool _WarnedUnreadable = false;
    TPSTextureList _CachedTextures;
    std::vector<uint32> _EmitterOrder;
    uint32 _RecordNumber = 0;
    std::string _SourceName;
};

} // namespace KV3D
