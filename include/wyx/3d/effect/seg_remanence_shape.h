#pragma once

#include "wyx/3d/animation/animated_material.h"
#include "wyx/3d/scene/shape.h"
#include "wyx/misc/math/axis_box.h"

#include <optional>
#include <string>
#include <vector>

namespace KV3D
{

/// A trail, such as a blade leaves: a row of corners whose past positions are joined into a ribbon.
class CSegRemanenceShape : public IShape
{
public:
    KVMISC_CLASS_NAME(CSegRemanenceShape)

    /// The ribbon is drawn with 16-bit indices.
    static constexpr uint32 MaxVertices = 65536;

    CSegRemanenceShape();

    /// The trail lasts `numSlices` times `sliceTime` seconds.
    void setSliceTime(float sliceTime);
    float getSliceTime() const { return _SliceTime; }
    /// The counts are refused, with an assertion, below 2 or when the ribbon would have more than MaxVertices.
    void setNumSlices(uint32 numSlices);
    uint32 getNumSlices() const { return _NumSlices; }

    /// Puts every corner at the origin.
    void setNumCorners(uint32 numCorners);
    uint32 getNumCorners() const { return static_cast<uint32>(_Corners.size()); }
    void setCorner(uint32 corner, const CVector &position);
    CVector getCorner(uint32 corner) const;

    /// Whether the trail unrolls when it starts, rather than showing whole at once.
    void setTextureShifting(bool on);
    bool getTextureShifting() const { return _TextureShift; }
    /// How much faster it rolls up than it unrolls. A ratio that is not a positive number is refused, with an
    /// assertion.
    void setRollupRatio(float ratio);
    float getRollupRatio() const { return _RollupRatio; }

    void setMaterial(const CMaterial &material);
    const CMaterial &getMaterial() const { return _Material; }
    /// Once only.
    void setAnimatedMaterial(const std::string &name);
    const CMaterialAnimBase *getAnimatedMaterial() const { return _AnimatedMat ? &*_AnimatedMat : nullptr; }
    void setBoundingBox(const KVMISC::CAxisBox &box) { _Box = box; }

    CTrackDefaultVector &getDefaultPos() { return _DefaultPos; }
    CTrackDefaultQuat &getDefaultRotQuat() { return _DefaultRotQuat; }
    CTrackDefaultVector &getDefaultScale() { return _DefaultScale; }

    void serial(IStream &stream) override;
    CTransformShape *createInstance(CScene &scene) override;
    bool clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix) override;
    void render(IDriver *driver, CTransformShape *instance, bool opaquePass) override;
    void flushTextures(IDriver &driver, uint32 selectedTexture) override;
    void getAxisBox(KVMISC::CAxisBox &box) const override { box = _Box; }
    float getNumTriangles(float /*distance*/) override { return 2 * static_cast<float>(_NumSlices); }

private:
    void serialAnimatedMaterial(IStream &stream);
    void setupMaterial();

    bool _MaterialDirty = true;
    bool _TextureShift = true;
    uint32 _NumSlices = 8;
    float _SliceTime = 0.05f;
    float _RollupRatio = 1;
    std::vector<CVector> _Corners = std::vector<CVector>(2);
    CMaterial _Material;
    KVMISC::CAxisBoxExt _Box;
    std::optional<CMaterialAnimBase> _AnimatedMat;
    CTrackDefaultVector _DefaultPos;
    CTrackDefaultQuat _DefaultRotQuat;
    CTrackDefaultVector _DefaultScale{CVector(1, 1, 1)};
};

} // namespace KV3D
