#pragma once

#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/scene/shape.h"
#include "wyx/3d/texture/texture.h"

#include <array>
#include <string>

namespace KV3D
{

class CMesh;
class CShapeBank;

inline constexpr uint32 MaxFlareNum = 10;

/// A lens flare: a first quad on the light itself, and up to nine more along the line through the screen's centre.
class CFlareShape : public IShape
{
public:
    KVMISC_CLASS_NAME(CFlareShape)

    CFlareShape();

    /// A flare without a texture is not drawn.
    void setTexture(uint32 index, ITexture *texture);
    ITexture *getTexture(uint32 index) const;
    void setSize(uint32 index, float size);
    float getSize(uint32 index) const;
    /// Times the spacing: 0 is on the light, 1 on the centre of the screen.
    void setRelativePos(uint32 index, float position);
    float getRelativePos(uint32 index) const;
    void setFlareSpacing(float spacing) { _FlareSpacing = spacing; }
    float getFlareSpacing() const { return _FlareSpacing; }
    void setColor(CRGBA color) { _FlareColor = color; }
    CRGBA getColor() const { return _FlareColor; }
    CTrackDefaultVector &getDefaultPos() { return _DefaultPos; }

    // The first flare

    /// Otherwise it lies in the x-z plane of the model.
    void setFirstFlareFacesViewer(bool on) { _FirstFlareFacesViewer = on; }
    bool getFirstFlareFacesViewer() const { return _FirstFlareFacesViewer; }
    /// Keeps its size on screen at any distance.
    void setFirstFlareDepthScaled(bool on) { _FirstFlareDepthScaled = on; }
    bool getFirstFlareDepthScaled() const { return _FirstFlareDepthScaled; }
    /// Goes towards the faded size as it fades.
    void setShrinkOnFade(bool on) { _ShrinkOnFade = on; }
    bool getShrinkOnFade() const { return _ShrinkOnFade; }
    void setFadedSize(float size) { _FadedSize = size; }
    float getFadedSize() const { return _FadedSize; }
    /// Degrees by which it has turned when fully faded.
    void setFadeRotation(float degrees) { _FadeRotation = degrees; }
    float getFadeRotation() const { return _FadeRotation; }

    // Fading

    /// Seconds to appear or disappear.
    void setFadeDuration(float seconds) { _FadeDuration = seconds; }
    float getFadeDuration() const { return _FadeDuration; }
    void setScreenAttenuation(bool on) { _ScreenAttenuation = on; }
    bool getScreenAttenuation() const { return _ScreenAttenuation; }
    /// How far from the centre the flare vanishes, in half widths of the screen.
    void setScreenAttenuationRange(float range) { _ScreenAttenuationRange = range; }
    float getScreenAttenuationRange() const { return _ScreenAttenuationRange; }
    void setMaxViewDist(float distance) { _MaxViewDist = distance; }
    float getMaxViewDist() const { return _MaxViewDist; }
    /// The fraction of that distance from which the flare fades.
    void setFadeStartRatio(float ratio) { _FadeStartRatio = ratio; }
    float getFadeStartRatio() const { return _FadeStartRatio; }
    /// No fading with distance. The flare still ends at its view distance.
    void setNoViewDistLimit(bool on) { _NoViewDistLimit = on; }
    bool getNoViewDistLimit() const { return _NoViewDistLimit; }

    // Kept for the application

    void enableDazzle(bool on) { _DazzleOn = on; }
    bool hasDazzle() const { return _DazzleOn; }
    void setDazzleColor(CRGBA color) { _DazzleColor = color; }
    CRGBA getDazzleColor() const { return _DazzleColor; }
    void setDazzleRange(float range) { _DazzleRange = range; }
    float getDazzleRange() const { return _DazzleRange; }

    // With a test mesh the flare is as bright as the mesh is visible; without, all depends on one point.

    void setOcclusionMeshName(const std::string &name);
    const std::string &getOcclusionMeshName() const { return _OcclusionMeshName; }
    /// Otherwise the mesh turns with the camera.
    void setOcclusionMeshFollowsModel(bool on) { _OcclusionMeshFollowsModel = on; }
    bool getOcclusionMeshFollowsModel() const { return _OcclusionMeshFollowsModel; }
    /// Loads it on first use. Null without a name, and for good once a name gave no mesh.
    CMesh *getOcclusionTestMesh(CShapeBank &bank);

    void serial(IStream &stream) override;
    CTransformShape *createInstance(CScene &scene) override;
    bool clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix) override;
    /// The model draws itself.
    void render(IDriver *, CTransformShape *, bool) override {}
    void flushTextures(IDriver &driver, uint32 selectedTexture) override;
    void getAxisBox(KVMISC::CAxisBox &box) const override;
    float getNumTriangles(float distance) override;

private:
    CTrackDefaultVector _DefaultPos;
    std::array<CCountedPtr<ITexture>, MaxFlareNum> _FlareTex;
    CRGBA _FlareColor = CRGBA::White;
    CRGBA _DazzleColor = CRGBA::Black;
    std::array<float, MaxFlareNum> _FlareSize;
    float _FadedSize = 0;
    bool _ShrinkOnFade = false;
    float _FadeRotation = 0;
    std::array<float, MaxFlareNum> _FlarePos;
    float _FadeDuration = 1;
    float _FlareSpacing = 1;
    bool _ScreenAttenuation = false;
    float _ScreenAttenuationRange = 1;
    bool _FirstFlareDepthScaled = false;
    bool _DazzleOn = false;
    float _DazzleRange = 0;
    float _MaxViewDist = 1000;
    float _FadeStartRatio = 0.9f;
    bool _NoViewDistLimit = false;
    std::string _OcclusionMeshName;
    /// A CMesh.
    CCountedPtr<IShape> _OcclusionMesh;
    bool _OcclusionMeshUnusable = false;
    bool _OcclusionMeshFollowsModel = false;
    bool _FirstFlareFacesViewer = true;
};

} // namespace KV3D
