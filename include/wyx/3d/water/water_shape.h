#pragma once

#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/scene/shape.h"
#include "wyx/3d/texture/texture_bump.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/polygon_2d.h"
#include "wyx/misc/math/rgba.h"

#include <array>
#include <optional>
#include <vector>

namespace KV3D
{

class CVertexProgramWaterVPNoWave;
class IWaterSurfaceObserver;

/// A flat water surface: a convex polygon of the shape's x-y plane, drawn with two scrolling bump maps, a reflection
/// and perhaps a diffuse map. An index above 1 is reported; a setter then does nothing, and a getter answers for 1.
class CWaterShape : public IShape
{
public:
    KVMISC_CLASS_NAME(CWaterShape)

    /// Into how many cells the screen is cut to draw water. Process-wide.
    static void setScreenGridSize(uint32 x, uint32 y);
    static void getScreenGridSize(uint32 &x, uint32 &y);
    /// Made on first use, and kept until the process ends.
    static CVertexProgramWaterVPNoWave &getVertexProgram(bool diffuse);

    // Outline and place

    void setShape(const KVMISC::CPolygon2D &poly);
    const KVMISC::CPolygon2D &getShape() const { return _Poly; }
    /// The polygon where the default position, rotation and scale put it, or else `matrix`.
    void getShapeInWorldSpace(std::vector<CVector> &points) const;
    void getShapeInWorldSpace(std::vector<CVector> &points, const CMatrix &matrix) const;

    CTrackDefaultVector &getDefaultPos() { return _DefaultPos; }
    CTrackDefaultVector &getDefaultScale() { return _DefaultScale; }
    CTrackDefaultQuat &getDefaultRotQuat() { return _DefaultRotQuat; }

    // Waves

    void setPoolID(uint32 id) { _PoolID = id; }
    uint32 getPoolID() const { return _PoolID; }
    /// Multiplies the pool's heights.
    void setWaveHeightFactor(float factor) { _WaveHeightFactor = factor; }
    float getWaveHeightFactor() const { return _WaveHeightFactor; }

    // Bump maps

    void setHeightMap(uint32 k, ITexture *texture);
    ITexture *getHeightMap(uint32 k) const;
    CTextureBump *getBumpMap(uint32 k) const;
    /// In repeats for each metre.
    void setHeightMapScale(uint32 k, const KVMISC::CVec2 &scale);
    KVMISC::CVec2 getHeightMapScale(uint32 k) const;
    /// In repeats for each second.
    void setHeightMapSpeed(uint32 k, const KVMISC::CVec2 &speed);
    KVMISC::CVec2 getHeightMapSpeed(uint32 k) const;
    /// Reads the scale of each bump map that changed since the last call.
    void updateBumpNormalizationFactors();
    float getBumpNormalizationFactor(uint32 k) const;

    // Reflections: map 0 is seen from above, map 1 from below.

    void setEnvMap(uint32 index, ITexture *texture);
    ITexture *getEnvMap(uint32 index) const;
    /// Stored for applications that render their own reflection, and handed to the scene's water observer.
    void setUseSceneWaterEnvMap(uint32 index, bool use);
    bool getUseSceneWaterEnvMap(uint32 index) const;
    bool usesSceneWaterEnvMap() const { return _UseSceneWaterEnvMap[0] || _UseSceneWaterEnvMap[1]; }
    /// Of map 0 as it was at the first call; blue without one.
    CRGBA computeMeanEnvColor();
    /// Keeps the shape in the pool manager's list while one of its maps is a blend.
    void updatePoolRegistration();

    // Diffuse map

    void setDiffuseMap(ITexture *texture) { _DiffuseMap = texture; }
    ITexture *getDiffuseMap() const { return _DiffuseMap; }
    /// The point (x, y) of the shape shows the map at column0 x + column1 y + pos.
    void setDiffuseMapMatrix(const KVMISC::CVec2 &column0, const KVMISC::CVec2 &column1, const KVMISC::CVec2 &pos);
    void getDiffuseMapMatrix(KVMISC::CVec2 &column0, KVMISC::CVec2 &column1, KVMISC::CVec2 &pos) const;
    /// Whether the terrain lighter writes its light into the diffuse map's file.
    void setLightMapFlag(bool on) { _ExtraFlag = on; }
    bool getLightMapFlag() const { return _ExtraFlag; }

    /// Tells the observer that this water now lies under that matrix.
    void reportTo(IWaterSurfaceObserver &observer, const CMatrix &matrix) const;

    void serial(IStream &stream) override;
    CTransformShape *createInstance(CScene &scene) override;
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
    std::optional<CRGBA> _MeanEnvColor;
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
    std::array<bool, 2> _BumpFactorTouched{true, true};
    std::array<float, 2> _BumpNormalizationFactor{1, 1};
};

} // namespace KV3D
