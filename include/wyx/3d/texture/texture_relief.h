#pragma once

#include "wyx/3d/texture/texture.h"

namespace KV3D
{

/// The base of textures that are computed from a height map, which wraps around at its edges.
class CTextureRelief : public ITexture
{
public:
    void setHeightMap(ITexture *heightMap);
    ITexture *getHeightMap() const { return _HeightMap; }
    void setForbidSharing(bool forbid) { _SharingForbidden = forbid; }

    bool supportSharing() const override;
    void release() override;
    /// Gives the placeholder without a height map that converts to RGBA.
    void doGenerate(bool async = false) final;

protected:
    /// Fills this bitmap from an RGBA one.
    virtual void buildFromHeights(const KVMISC::CBitmap &heights) = 0;

    std::string buildShareName(const char *prefix) const;
    /// The base record and the height map.
    void serialSource(KVMISC::IStream &stream);

    bool _SharingForbidden = false;

private:
    KVMISC::CCountedPtr<ITexture> _HeightMap;
};

} // namespace KV3D
