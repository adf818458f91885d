#pragma once

#include "wyx/3d/types.h"

namespace KV3D
{

/// What is painted on one tile of a patch: up to three layers of tiles from the bank.
class CTileElement
{
public:
    static constexpr uint32 NumLayers = 3;
    static constexpr uint16 NoTile = 0xFFFF;

    enum TVegetableState : uint8
    {
        AboveWater,
        UnderWater,
        IntersectWater,
        VegetableDisabled,
        VegetInfoLast
    };

    uint16 Flags = 0;
    uint16 Tile[NumLayers] = {NoTile, NoTile, NoTile};

    /// In quarter turns.
    uint8 getTileOrient(sint32 layer) const;
    void setTileOrient(sint32 layer, uint8 orient);

    /// Whether layer 0 is a 256-pixel tile, and which quarter of it shows.
    void getTile256Info(bool &is256, uint8 &uvOff) const;
    void setTile256Info(bool is256, uint8 uvOff = 0);

    /// Which of its tile set's 16 displacement maps the tile uses.
    uint8 getTileSubNoise() const { return (Flags >> SubNoiseShift) & 15; }
    void setTileSubNoise(uint8 subNoise);

    TVegetableState getVegetableState() const { return TVegetableState((Flags >> VegetableShift) & 3); }
    void setVegetableState(TVegetableState state);

    bool operator==(const CTileElement &) const = default;
    /// Flags, then the three tiles.
    void serial(IStream &stream);
    using TStoredAsBytes = CTileElement;

private:
    static constexpr uint32 Tile256Shift = 6;
    static constexpr uint32 SubNoiseShift = 9;
    static constexpr uint32 VegetableShift = 13;

    void setField(uint32 shift, uint32 mask, uint32 value);
};

/// The colour painted on a tile corner.
struct CTileColor
{
    /// Red in the top five bits.
    uint16 Color565 = 0;

    bool operator==(const CTileColor &) const = default;
    void serial(IStream &stream);
    using TStoredAsBytes = CTileColor;
};

/// The point lights that reach one corner of a block of 2 x 2 tiles.
struct CTileLightInfluence
{
    static constexpr uint32 NumLightPerCorner = 2;
    static constexpr uint8 NoLight = 255;

    /// Indices into the zone's point lights. The list ends at its first NoLight.
    uint8 Light[NumLightPerCorner] = {NoLight, NoLight};
    uint8 PackedLightFactor = 0;

    uint32 countLights() const { return Light[0] == NoLight ? 0 : Light[1] == NoLight ? 1 : 2; }

    /// From 0 to 255, kept to four bits.
    uint8 getDiffuseLightFactor(uint32 i) const;
    void setDiffuseLightFactor(uint32 i, uint8 factor);

    bool operator==(const CTileLightInfluence &) const = default;
    /// The two lights, then the factors.
    void serial(IStream &stream);
    using TStoredAsBytes = CTileLightInfluence;
};

} // namespace KV3D
