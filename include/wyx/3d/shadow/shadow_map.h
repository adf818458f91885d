#pragma once

#include "wyx/3d/texture/texture.h"
#include "wyx/3d/types.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/matrix.h"

#include <vector>

namespace KV3D
{

class CShadowMapManager;

/// One caster's shadow: a square texture, the volume over which it is projected, and how far it has faded.
/// Positions are relative to the caster's. Fades run from 0, fully shown, to 1, hidden.
class CShadowMap
{
public:
    /// Takes the unit cube to the volume: u along I, depth along J, v along K.
    CMatrix ProjectionMatrix;
    /// The faces of the volume, turned outward.
    std::vector<CPlane> ClipPlanes;
    KVMISC::CAxisBox LocalBox;
    uint64 LastGenerationFrame = 0;

    // Kept by the clip traversal.
    float DistanceFade = 0;
    float OutScreenFade = 0;
    float InScreenFade = 0;
    float PendingFade = 1;
    /// Written by clampFades.
    float FinalFade = 1;

    /// The manager must outlive the map. Without one the map is reported and never gets a texture.
    explicit CShadowMap(CShadowMapManager *smm);
    CShadowMap(const CShadowMap &) = delete;
    CShadowMap &operator=(const CShadowMap &) = delete;
    ~CShadowMap();

    /// The size is rounded up to a power of two, 2 at least.
    void initTexture(uint32 size);
    void dropTexture();
    ITexture *getTexture() const { return _Texture; }
    uint32 getTextureSize() const { return _TextureSize; }

    /// Gives the texture back when the caster has faded for being too far or one too many.
    void clampFades();
    float getFadeAround() const { return _FadeAround; }

    /// The frame, facing along the light, whose unit cube holds the caster with a texel to spare on each side.
    void computeProjection(const CVector &lightDirection, const CMatrix &casterRotation,
                           const KVMISC::CAxisBox &casterBox, CMatrix &projection) const;
    /// Makes the volume start level with `foot` and reach `depth` along the light.
    void setProjectionFromCamera(const CMatrix &projection, const CVector &foot, float depth);
    void buildClipVolume();

    /// LocalBox for a caster at that position.
    KVMISC::CAxisBox getWorldBox(const CVector &casterPos) const;

private:
    CCountedPtr<ITexture> _Texture;
    uint32 _TextureSize = 0;
    CShadowMapManager *_Manager;
    float _FadeAround = 0;
};

} // namespace KV3D
