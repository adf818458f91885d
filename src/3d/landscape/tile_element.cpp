/*
 * Packs the per-tile data of a patch into small records and reads the parts back with shifts and
 * masks. The setters of CTileElement go through setField, which replaces one bit field of Flags
 * and keeps the others. Values too large for their field trip an assert and are also masked, so
 * they cannot spill into a neighbour.
 */
#include "wyx/3d/landscape/tile_element.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <cstddef>

namespace KV3D
{
namespace
{

// When the layer is out of range, the getter falls back to 0 and the setter leaves Flags as they
// are.
bool checkLayer(sint32 layer)
{
    const bool valid = layer >= 0 && layer < sint32(CTileElement::NumLayers);
    kvassertAs(valid, "i>=0 && i<=2");
    return valid;
}

uint32 factorShift(uint32 i)
{
    kvassert(i == 0 || i == 1);
    return i == 0 ? 0 : 4;
}

} // namespace

void CTileElement::setField(uint32 shift, uint32 mask, uint32 value)
{
    // Setting layer 1 to orientation 3 on Flags 5 uses shift 2 and mask 3: bits 2 and 3 are
    // cleared, leaving 1, and 3 << 2 makes it 13.
    Flags = static_cast<uint16>((Flags & ~(mask << shift)) | (value & mask) << shift);
}

uint8 CTileElement::getTileOrient(sint32 layer) const
{
    return checkLayer(layer) ? (Flags >> 2 * layer) & 3 : 0;
}

void CTileElement::setTileOrient(sint32 layer, uint8 orient)
{
    kvassertAs(orient <= 3, "orient<=3");
    if (checkLayer(layer))
        setField(2 * layer, 3, orient);
}

void CTileElement::getTile256Info(bool &is256, uint8 &uvOff) const
{
    // Bit 2 of the field is the 256 flag and the two low bits are the offset, so a 256 tile with
    // offset 2 is stored as 6.
    is256 = (Flags >> Tile256Shift) & 4;
    uvOff = (Flags >> Tile256Shift) & 3;
}

void CTileElement::setTile256Info(bool is256, uint8 uvOff)
{
    kvassertAs(uvOff <= 3, "uvOff<=3");
    setField(Tile256Shift, 7, (uvOff & 3) + (is256 ? 4 : 0));
}

void CTileElement::setTileSubNoise(uint8 subNoise)
{
    kvassertAs(subNoise <= 15, "subNoise<=15");
    setField(SubNoiseShift, 15, subNoise);
}

void CTileElement::setVegetableState(TVegetableState state)
{
    kvassert(state < VegetInfoLast);
    setField(VegetableShift, 3, state);
}

// Arrays of these three are read and written as their bytes: see TStoredAsBytes.
static_assert(sizeof(CTileElement) == 8 && offsetof(CTileElement, Tile) == 2);
static_assert(sizeof(CTileColor) == 2);
static_assert(sizeof(CTileLightInfluence) == 3 && offsetof(CTileLightInfluence, PackedLightFactor) == 2);

void CTileElement::serial(IStream &stream)
{
    stream.xmlSerialInNode("FLAGS", Flags);
    stream.xmlSerialInNode("TILES_ID", Tile);
}

void CTileColor::serial(IStream &stream)
{
    stream.xmlSerialInNode("COLOR", Color565);
}

uint8 CTileLightInfluence::getDiffuseLightFactor(uint32 i) const
{
    // Multiplying by 17 spreads 0 to 15 evenly over 0 to 255. Four bits are lost on the way in: a
    // factor of 200 is stored as 12 and comes back as 204.
    return ((PackedLightFactor >> factorShift(i)) & 15) * 17;
}

void CTileLightInfluence::setDiffuseLightFactor(uint32 i, uint8 factor)
{
    const uint32 shift = factorShift(i);
    PackedLightFactor = static_cast<uint8>((PackedLightFactor & ~(15 << shift)) | (factor >> 4) << shift);
}

void CTileLightInfluence::serial(IStream &stream)
{
    stream.serial(Light, PackedLightFactor);
}

} // namespace KV3D
