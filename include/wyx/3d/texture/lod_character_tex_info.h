#pragma once

#include "wyx/3d/types.h"

#include <vector>

namespace KV3D
{

/// Where a mesh's textures land on the small texture of its character's lowest level of detail.
class CLodCharacterTexInfo
{
public:
    static constexpr uint32 Side = 32;

    struct CTexel
    {
        uint8 TextureIndex = 0;
        /// 0 to 255 across the source texture.
        uint8 U = 0;
        uint8 V = 0;
        /// Among the meshes of one character the lowest wins; 255 is never used.
        uint8 Quality = 255;

        bool operator==(const CTexel &) const = default;
        void serial(IStream &stream);
    };

    /// Row by row. A file may hold any number, but only Side x Side texels can be used.
    std::vector<CTexel> Texture;
    uint32 Width = Side;
    uint32 Height = Side;

    void serial(IStream &stream);
};

} // namespace KV3D
