#pragma once

#include "wyx/3d/texture/texture_relief.h"

#include <memory>

namespace KV3D
{

/// The differences of a height map's green channel along both axes, modulo 256: signed bytes in `DsDt` pixels, or
/// red and green offset by 128 when the upload format is `RGBA8888`.
class CTextureBump : public CTextureRelief
{
public:
    KVMISC_CLASS_NAME(CTextureBump)

    CTextureBump();

    /// Whether the differences are stretched to the range of a byte. On by default.
    void setNormalize(bool normalize) { _Normalize = normalize; }
    /// The factor that undoes the stretching. Generates the texture if no other of its share name has been.
    virtual float getDsDtScale();

    /// The filters are fixed: reports a stop.
    void setFilterMode(MagFilter magFilter, MinFilter minFilter) override;
    std::string getShareName() const override { return buildShareName("BumpDsDt:"); }
    bool isBumpMap() const override { return true; }
    void serial(KVMISC::IStream &stream) override;

private:
    void buildFromHeights(const KVMISC::CBitmap &heights) override;

    /// Common to the textures of one share name.
    std::shared_ptr<const float> _Scale;
    bool _Normalize = true;
};

} // namespace KV3D
