#pragma once

#include "wyx/misc/types.h"

#include <span>
#include <vector>

namespace KVMISC
{
class CBitmap;
class IStream;
} // namespace KVMISC

namespace KV3D
{

/// The colour shift of one mask.
struct CHLSDelta
{
    uint8 Hue = 0;        ///< In 256ths of a turn.
    sint8 Lightness = 0;  ///< Each unit is 2 on a scale of 0 to 255.
    sint8 Saturation = 0; ///< Likewise.

    void serial(KVMISC::IStream &stream);
};

/// A DXTC5 picture with masks, from which recoloured copies are made without decompressing it. A block wholly under a
/// mask has its end points shifted; only one on the edge of a mask is decoded, blended and encoded again.
class CHLSColorTexture
{
public:
    void reset();

    /// Takes a DXTC5 picture with its mip maps, and drops the masks. Any other format leaves the texture empty.
    void setBitmap(const KVMISC::CBitmap &bitmap);

    /// The red channel is the mask. For telling empty and full blocks, values within `threshold` of 0 and 255 count as
    /// those. A mask that does not fit is reported and not added.
    void addMask(const KVMISC::CBitmap &bitmap, uint32 threshold = 15);

    uint32 getNumMasks() const { return uint32(_Masks.size()); }

    /// Makes `out` the DXTC5 picture with mask i shifted by `deltas[i]`. Where masks overlap the later one is on top.
    void buildColorVersion(std::span<const CHLSDelta> deltas, KVMISC::CBitmap &out) const;

    /// Throws EInvalidDataStream when sizes and offsets disagree, and is then empty.
    void serial(KVMISC::IStream &stream);

private:
    /// Blocks are numbered through all the levels, in the order in which they are stored.
    struct CBlockMask
    {
        uint32 FullBitsOffset = 0;
        uint32 MixtBitsOffset = 0;
        /// The 16 mask values of each mixed block, a bit for each full block, then a bit for each mixed block.
        std::vector<uint8> Bytes;

        void serial(KVMISC::IStream &stream);
    };

    uint32 getBlockCount() const;
    bool isConsistent() const;
    bool isConsistent(const CBlockMask &mask) const;

    /// `nextValues` holds, for each mask, the values of its next mixed block, and moves past those of this one.
    void recolorBlock(uint32 block, std::span<const CHLSDelta> deltas, std::span<const uint8 *> nextValues,
                      uint8 *colorBytes) const;

    uint32 _Width = 0;
    uint32 _Height = 0;
    uint32 _NumMipMap = 0;
    /// Where the blocks end in `_Texture`.
    uint32 _BlockToCompressIndex = 0;
    /// The blocks of every level, then a bit for each block that is mixed under some mask.
    std::vector<uint8> _Texture;
    std::vector<CBlockMask> _Masks;
};

} // namespace KV3D
