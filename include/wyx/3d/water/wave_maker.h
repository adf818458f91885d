#pragma once

#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/scene/transform_shape.h"

#include <vector>

namespace KV3D
{

/// Something unseen that disturbs a pool.
class CWaveMakerShape : public IShape
{
public:
    KVMISC_CLASS_NAME(CWaveMakerShape)

    /// In seconds.
    void setPeriod(float period) { _Period = period; }
    float getPeriod() const { return _Period; }
    /// In cells of the pool.
    void setRadius(float radius) { _Radius = radius; }
    float getRadius() const { return _Radius; }
    void setPoolID(uint32 id) { _PoolID = id; }
    uint32 getPoolID() const { return _PoolID; }
    void setIntensity(float intensity) { _Intensity = intensity; }
    float getIntensity() const { return _Intensity; }
    /// One splash at the end of each period, rather than a steady swell.
    void setImpulseMode(bool on) { _ImpulseMode = on; }
    bool getImpulseMode() const { return _ImpulseMode; }
    /// Not stored in files.
    CTrackDefaultVector &getDefaultPos() { return _DefaultPos; }

    void serial(IStream &stream) override;
    CTransformShape *createInstance(CScene &scene) override;
    /// It counts as visible while its waves could be.
    bool clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix) override;
    void render(IDriver *, CTransformShape *, bool) override {}
    void flushTextures(IDriver &, uint32) override {}
    void getAxisBox(KVMISC::CAxisBox &box) const override { box = {}; }
    float getNumTriangles(float /*distance*/) override { return 0; }

private:
    float _Period = 1;
    float _Radius = 3;
    uint32 _PoolID = 0;
    float _Intensity = 1;
    bool _ImpulseMode = true;
    CTrackDefaultVector _DefaultPos;
};

/// An instance of a CWaveMakerShape.
class CWaveMakerModel : public CTransformShape
{
public:
    CWaveMakerModel() { setIsForceAnimDetail(true); }

    static void registerToScene();

    ITrack *getDefaultTrack(uint32 valueId) override;
    void traverseAnimDetail() override;

private:
    CWaveMakerShape *getWaveMakerShape() const { return static_cast<CWaveMakerShape *>(Shape.get()); }

    float _Time = 0;
};

} // namespace KV3D
