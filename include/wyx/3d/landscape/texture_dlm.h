#pragma once

#include "wyx/3d/landscape/tile_element.h"
#include "wyx/3d/texture/texture.h"

#include <array>
#include <vector>

namespace KV3D
{

constexpr uint32 KV_DLM_BLOCK_SIZE = 18;
/// Four widths by four heights.
constexpr uint32 KV_DLM_LIGHTMAP_TYPE_SIZE = 16;

/// Holds the dynamic light maps of patches, whose sides are 3, 5, 9 or 17 texels. It is cut into square blocks, each
/// of which serves one size at a time. Its last texel stays black, for the patches that have no light map.
class CTextureDLM : public ITexture
{
public:
    KVMISC_CLASS_NAME(CTextureDLM)

    CTextureDLM(uint32 width, uint32 height);

    bool canCreateLightMap(uint32 width, uint32 height) const;
    /// False when there is no room.
    bool createLightMap(uint32 width, uint32 height, uint32 &x, uint32 &y);
    void releaseLightMap(uint32 x, uint32 y);

    // The arrays have an element for each texel of the rectangle, row by row. Modulating leaves the alpha.

    void copyRect(const KVMISC::CIntRect &rect, const CRGBA *colors);
    void fillRect(const KVMISC::CIntRect &rect, uint8 value);
    void modulateAndfillRect565(const KVMISC::CIntRect &rect, const CRGBA *colors, const CTileColor *factors);
    void modulateAndfillRect8888(const KVMISC::CIntRect &rect, const CRGBA *colors, const CRGBA *factors);
    void modulateConstantAndfillRect(const KVMISC::CIntRect &rect, const CRGBA *colors, CRGBA factor);

    /// The pixels are the only copy, and are never dropped.
    void doGenerate(bool /*async*/ = false) override {}
    void serial(IStream &stream) override;

private:
    struct CBlock
    {
        /// Of its light maps.
        uint32 Width = 0;
        uint32 Height = 0;
        /// A bit for each slot in use.
        uint64 FreeSpace = 0;

        uint32 countColumns() const { return KV_DLM_BLOCK_SIZE / Width; }
        bool isFull() const { return FreeSpace == (uint64(1) << countColumns() * (KV_DLM_BLOCK_SIZE / Height)) - 1; }
    };

    static uint32 getTypeForSize(uint32 width, uint32 height);

    template <class Write>
    void writeRect(const KVMISC::CIntRect &rect, Write write);

    uint32 _WBlock;
    std::vector<CBlock> _Blocks;
    std::vector<uint32> _EmptyBlocks;
    /// For each size, the blocks that are partly used. The last is filled first.
    std::array<std::vector<uint32>, KV_DLM_LIGHTMAP_TYPE_SIZE> _FreeBlocks;
};

} // namespace KV3D
