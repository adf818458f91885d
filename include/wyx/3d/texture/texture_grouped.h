#pragma once

#include "wyx/3d/texture/texture.h"
#include "wyx/misc/math/uv.h"

#include <array>
#include <span>
#include <vector>

namespace KV3D
{

/// Textures of one size and pixel format, stacked from the top down into one.
class CTextureGrouped : public ITexture
{
public:
    KVMISC_CLASS_NAME(CTextureGrouped)

    using TMember = KVMISC::CCountedPtr<ITexture>;
    /// Top left, top right, bottom right, bottom left.
    using TFourUV = std::array<KVMISC::CUV, 4>;

    CTextureGrouped();

    /// With `check`, textures that do not match are all replaced by placeholders, in `textures` too.
    void setTextures(std::span<TMember> textures, bool check = true);
    const std::vector<TMember> &getTextures() const { return _Textures; }
    uint32 getNbTextures() const { return static_cast<uint32>(_Textures.size()); }

    /// Valid once generated or read. The index wraps, so -1 is the last member; without members, the full square.
    const TFourUV &getTexCoords(sint32 index) const;

    bool supportSharing() const override;
    std::string getShareName() const override;
    void release() override;
    void doGenerate(bool async = false) override;
    void serial(KVMISC::IStream &stream) override;

private:
    void computeTexCoords(uint32 memberHeight);
    void refreshTexCoords();

    std::vector<TMember> _Textures;
    std::vector<TFourUV> _TexCoords;
};

} // namespace KV3D
