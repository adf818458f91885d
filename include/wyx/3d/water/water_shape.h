#pragma once

#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/scene/shape.h"
#include "wyx/3d/texture/texture_bump.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/polygon_2d.h"

#include <array>
#include <vector>

namespace KV3D
{

class IWaterSurfaceObserver;

/// A flat water surface: a polygon of the shape's x-y plane.
class CWaterShape : public IShape
{
public:
    KVMISC_CLASS_NAME(CWaterShape)

    void setShape(const KVMISC::CPolygon2D &poly);
    const KVMISC::CPolygon2D &getShape() const { return _Poly; }
    /// The polygon where the default position, rotation and scale put it, or else `matrix`.
    void getShapeInWorldSpace(std::vector<CVector> &points) const;
    void getShapeInWorldSpace(std::vector<CVector> &points, const CMatrix &matrix) const;

    CTrackDefaultVector &getDefaultPos() { return _DefaultPos; }
    CTrackDefaultVector &getDefaultScale() { return _DefaultScale; }
    CTrackDefaultQuat &getDefaultRotQuat() { return _DefaultRotQuat; }

    /// Tells the observer that this water now lies under that matrix.
    void reportTo(IWaterSurfaceObserver &observer, const CMatrix &matrix) const;

    void serial(IStream &stream) override;
    bool clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix) override;
    /// The model draws itself.
    void render(IDriver *, CTransformShape *, bool) override {}
    void flushTextures(IDriver &, uint32) override {}
    void getAxisBox(KVMISC::CAxisBox &box) const override { box = _BoundingBox; }
    float getNumTriangles(float /*distance*/) override { return 0; }

private:
    void computeBBox();

    KVMISC::CAxisBox _BoundingBox;
    KVMISC::CPolygon2D _Poly;
    uint32 _PoolID = 0;
    std::array<CCountedPtr<ITexture>, 2> _EnvMaps;
    std::array<bool, 2> _UseSceneWaterEnvMap{};
    std::array<CCountedPtr<CTextureBump>, 2> _BumpMaps;
    CCountedPtr<ITexture> _DiffuseMap;
    std::array<KVMISC::CVec2, 2> _HeightMapScale{{{1, 1}, {1, 1}}};
    std::array<KVMISC::CVec2, 2> _HeightMapSpeed;
    /// Two columns, then the position.
    std::array<KVMISC::CVec2, 3> _DiffuseMapMatrix{{{1, 0}, {0, 1}, {0, 0}}};
    CTrackDefaultVector _DefaultPos;
    CTrackDefaultVector _DefaultScale{CVector(1, 1, 1)};
    CTrackDefaultQuat _DefaultRotQuat;
    float _ExtraRatio = 0.6f;
    float _WaveHeightFactor = 3;
    /// Asks the terrain lighter for a light map.
    bool _ExtraFlag = false;
    bool _ObserverFlag = true;
};

} // namespace KV3D
