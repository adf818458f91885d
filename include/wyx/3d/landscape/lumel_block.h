#pragma once

#include "wyx/misc/types.h"

// The 4 x 4 light values of a tile in eight bytes: two reference values, then a 3-bit palette index for each lumel.
// Lumels are numbered row by row.

namespace KV3D
{

/// Lumels along one side of a tile.
constexpr uint32 KV_LUMEL_BY_TILE = 4;
constexpr uint32 LumelsPerBlock = KV_LUMEL_BY_TILE * KV_LUMEL_BY_TILE;
constexpr uint32 LumelBlockBytes = 8;

/// With `a` above `b` the palette has eight steps between them; otherwise six, and 0 and 255.
void encodeLumelBlock(uint8 block[LumelBlockBytes], const uint8 lumels[LumelsPerBlock], uint8 a, uint8 b);
/// Encodes with whichever palette loses less.
void compressLumelBlock(uint8 block[LumelBlockBytes], const uint8 lumels[LumelsPerBlock]);

/// The two decoders round differently, and may differ by one. Built data depends on both.
void decodeLumelBlock(const uint8 block[LumelBlockBytes], uint8 lumels[LumelsPerBlock]);
uint8 decodeLumelFromBlock(const uint8 block[LumelBlockBytes], uint32 lumel);

/// The sum of the absolute differences.
uint32 lumelBlockError(const uint8 first[LumelsPerBlock], const uint8 second[LumelsPerBlock]);

} // namespace KV3D
