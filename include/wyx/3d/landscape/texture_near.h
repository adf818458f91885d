#pragma once

#include "wyx/3d/tessellation/tess_block.h"
#include "wyx/3d/texture/texture.h"

#include <vector>

namespace KV3D
{

/// A square of slots, numbered row by row, each of which holds the light map of a tess block.
class CTextureNear : public ITexture
{
public:
    KVMISC_CLASS_NAME(CTextureNear)

    explicit CTextureNear(uint32 size);

    uint32 getNbAvailableTiles() const { return static_cast<uint32>(_FreeTiles.size()); }
    /// Takes the slot that was freed last; at first, the highest.
    uint32 getTileAndFillRect(const TNearLightMap &lightMap);
    void refillRect(uint32 id, const TNearLightMap &lightMap);
    void releaseTile(uint32 id);

    /// The pixels are the only copy, and are never dropped.
    void doGenerate(bool /*async*/ = false) override {}
    void serial(IStream &stream) override;

private:
    std::vector<uint32> _FreeTiles;
    std::vector<bool> _AvailableTiles;
};

} // namespace KV3D
