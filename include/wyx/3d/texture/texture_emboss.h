#pragma once

#include "wyx/3d/texture/texture_relief.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/vector.h"

namespace KV3D
{

/// A lit picture of the relief in a height map's red channel.
class CTextureEmboss : public CTextureRelief
{
public:
    KVMISC_CLASS_NAME(CTextureEmboss)

    // None of these touches the texture.
    void setAmbient(KVMISC::CRGBA ambient) { _Ambient = ambient; }
    void setDiffuse(KVMISC::CRGBA diffuse) { _Diffuse = diffuse; }
    /// Towards the light.
    void setLightDir(const KVMISC::CVector &direction) { _LightDir = direction; }
    /// Not stored in files.
    void setSlopeFactor(float factor) { _SlopeFactor = factor; }

    std::string getShareName() const override { return buildShareName("Emboss:"); }
    void serial(KVMISC::IStream &stream) override;

private:
    void buildFromHeights(const KVMISC::CBitmap &heights) override;

    KVMISC::CRGBA _Ambient = KVMISC::CRGBA::Black;
    KVMISC::CRGBA _Diffuse = KVMISC::CRGBA::White;
    KVMISC::CVector _LightDir = KVMISC::CVector(1, 1, 1).normalized();
    float _SlopeFactor = 1;
};

} // namespace KV3D
