#pragma once

#include "wyx/3d/landscape/bezier_control_net.h"
#include "wyx/3d/landscape/lumel_block.h"
#include "wyx/3d/landscape/tile_element.h"

#include <vector>

namespace KV3D
{

class CPatchInfo;

/// A point in steps of `scale` from `bias`, both of which belong to its zone.
struct CPackedVector
{
    sint16 x = 0;
    sint16 y = 0;
    sint16 z = 0;

    /// Truncates toward `bias`.
    void pack(const CVector &point, const CVector &bias, float scale);
    CVector unpack(const CVector &bias, float scale) const { return CVector(x, y, z) * scale + bias; }

    void serial(IStream &stream);
};

/// What a zone file holds of a patch, and all that can be asked of it outside a landscape.
/// The grids are laid out as in CPatchInfo.
class CPatchRecord : public CControlPoints<CPackedVector>
{
public:
    uint8 OrderS = 0;
    uint8 OrderT = 0;
    uint8 NoiseRotation = 0;
    /// Bit 2 + k is set when edge k is smooth.
    uint8 Flags = 0;
    std::vector<CTileElement> Tiles;
    std::vector<CTileColor> TileColors;
    /// One block for each tile.
    std::vector<uint8> CompressedLumels;
    std::vector<CTileLightInfluence> TileLightInfluences;

    static constexpr bool isValidOrder(uint32 order) { return order == 2 || order == 4 || order == 8 || order == 16; }
    uint32 getOrderForEdge(uint32 edge) const { return edge & 1 ? OrderS : OrderT; }

    bool getSmoothFlag(uint32 edge) const { return (Flags >> (SmoothFlagShift + (edge & 3))) & 1; }
    bool getCornerSmoothFlag(uint32 corner) const;
    void setCornerSmoothFlag(uint32 corner, bool smooth);

    void packNet(const CBezierControlNet &net, const CVector &bias, float scale);
    CBezierControlNet unpackNet(const CVector &bias, float scale) const;
    /// Copy, from and to a description, all but the control points and the links.
    void buildSurface(const CPatchInfo &info);
    void extractSurface(CPatchInfo &info) const;

    // Tiles. A UV runs from 0 to 1 over the patch.

    /// The tile whose first corner is nearest to `uv`.
    const CTileElement &getTileElement(const CUV &uv) const;
    CTileElement &getTileElement(const CUV &uv);
    /// Leaves the tile numbers.
    void copyTileFlagsFromPatch(const CPatchRecord *src);
    void setTileColorsFromVegetableState(const CRGBA colors[4]);

    // Static light

    /// Both take 4 OrderS x 4 OrderT values.
    void packShadowMap(const uint8 *lumels);
    void unpackShadowMap(uint8 *lumels) const;
    /// Makes every lumel 0.
    void resetCompressedLumels();
    void clearTileLightInfluences();

    const uint8 *getLumelBlock(uint32 ts, uint32 tt) const
    {
        return &CompressedLumels[(ts + tt * OrderS) * LumelBlockBytes];
    }
    uint8 getStoredLumel(uint32 ts, uint32 tt, uint32 ls, uint32 lt) const;
    /// The lumel whose first corner is nearest to `uv`.
    uint8 sampleLumel(const CUV &uv) const;
    /// Writes four rows of four, `stride` bytes apart.
    void copyTileLumels(uint32 ts, uint32 tt, uint8 *dest, uint32 stride) const;

    /// Why the orders and the grids do not fit together; null when they do.
    const char *findFault() const;
    /// Throws EInvalidDataStream when what it read has a fault.
    void serial(IStream &stream);

protected:
    uint32 countTiles() const { return OrderS * OrderT; }
    uint32 countTileCorners() const { return (OrderS + 1) * (OrderT + 1); }
    uint32 countBlockCorners() const { return (OrderS / 2 + 1) * (OrderT / 2 + 1); }

private:
    static constexpr uint32 SmoothFlagShift = 2;
    static constexpr uint8 AllEdgesSmooth = 0xF << SmoothFlagShift;

    uint32 getTileIndex(const CUV &uv) const;
    void readOldTileColors(IStream &stream);
    void serialSmoothing(IStream &stream, uint32 version);

    uint8 _CornerSmoothFlag = 0;
};

} // namespace KV3D
