#pragma once

#include "wyx/3d/texture/texture.h"

#include <array>

namespace KV3D
{

/// The mix of two textures of the same size.
class CTextureBlend : public ITexture
{
public:
    KVMISC_CLASS_NAME(CTextureBlend)

    /// 0 shows texture 0, 256 texture 1. Returns whether that is a change.
    bool setBlendFactor(uint16 factor);
    uint16 getBlendFactor() const { return _BlendFactor; }
    void setBlendTexture(uint32 index, ITexture *texture);
    ITexture *getBlendTexture(uint32 index) const { return _Textures.at(index); }
    /// Only stored.
    void setExtraFlag(bool flag) { _ExtraFlag = flag; }

    bool supportSharing() const override;
    std::string getShareName() const override;
    void release() override;
    void doGenerate(bool async = false) override;
    void serial(KVMISC::IStream &stream) override;

private:
    uint16 _BlendFactor = 0;
    std::array<KVMISC::CCountedPtr<ITexture>, 2> _Textures;
    bool _ExtraFlag = true;
};

} // namespace KV3D
