/*
 * Packs a block of 8-bit lumels into two reference values and a 3-bit palette index per lumel, and
 * unpacks it again. `compressLumelBlock` tries both orders of the darkest and brightest lumel,
 * since the order selects the kind of palette, and keeps the result with the smaller error.
 * Encoding and single lumel lookups use exact interpolation, while whole blocks are decoded with
 * rounded weights, and it is this decoding that the error is measured on.
 */
#include "wyx/3d/landscape/lumel_block.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace KV3D
{
namespace
{

constexpr uint32 PaletteSize = 8;
using TPalette = std::array<uint8, PaletteSize>;

/// The steps from one reference value to the other.
constexpr uint32 countSteps(uint8 a, uint8 b)
{
    // Seven steps leave six entries between the references and use up the palette. Five steps
    // leave four, and the last two entries become 0 and 255. Equal values fall in the second case.
    return a > b ? 7 : 5;
}

/// `between(step, steps)` gives the entries that are interpolated.
template <class Between>
uint8 paletteEntry(uint8 a, uint8 b, uint32 index, Between between)
{
    if (index < 2)
        return index == 0 ? a : b;
    const uint32 steps = countSteps(a, b);
    if (index > steps)
        return index == 6 ? 0 : 255;
    // Entries 0 and 1 are the references themselves, so entry 2 is step 1.
    return static_cast<uint8>(between(index - 1, steps));
}

uint8 exactEntry(uint8 a, uint8 b, uint32 index)
{
    // For 70 and 0, entry 2 is (70 * 6 + 0 * 1) / 7 = 60.
    return paletteEntry(a, b, index,
                        [=](uint32 step, uint32 steps) { return (a * (steps - step) + b * step) / steps; });
}

/// With weights rounded to 256ths.
uint8 shiftedEntry(uint8 a, uint8 b, uint32 index)
{
    return paletteEntry(a, b, index,
                        [=](uint32 step, uint32 steps)
                        {
                            // For 70 and 0, step 1 of 7 has the weight (256 + 3) / 7 = 37, and 70
                            // * 219 >> 8 gives 59 where the exact entry is 60. The two weights add
                            // up to 256, so equal references come out unchanged.
                            const uint32 weight = (256 * step + steps / 2) / steps;
                            return (a * (256 - weight) + b * weight) >> 8;
                        });
}

TPalette makePalette(uint8 a, uint8 b, uint8 (*entry)(uint8, uint8, uint32))
{
    TPalette palette;
    for (uint32 index = 0; index < PaletteSize; ++index)
        palette[index] = entry(a, b, index);
    return palette;
}

/// The first of equally near entries wins.
uint32 nearestEntry(const TPalette &palette, uint8 lumel)
{
    uint32 best = 0;
    for (uint32 index = 1; index < PaletteSize; ++index)
        if (std::abs(palette[index] - lumel) < std::abs(palette[best] - lumel))
            best = index;
    return best;
}

// The indices form one big-endian number, lumel 0 at the top.

uint64 readIndices(const uint8 *block)
{
    uint64 indices = 0;
    for (uint32 byte = 2; byte < LumelBlockBytes; ++byte)
        indices = indices << 8 | block[byte];
    return indices;
}

uint32 indexOf(uint64 indices, uint32 lumel)
{
    // The last lumel sits in the lowest three bits and needs no shift.
    return (indices >> 3 * (LumelsPerBlock - 1 - lumel)) & 7;
}

uint32 encodeAndMeasure(uint8 *block, const uint8 *lumels, uint8 a, uint8 b)
{
    uint8 decoded[LumelsPerBlock];
    encodeLumelBlock(block, lumels, a, b);
    decodeLumelBlock(block, decoded);
    return lumelBlockError(lumels, decoded);
}

} // namespace

void encodeLumelBlock(uint8 block[LumelBlockBytes], const uint8 lumels[LumelsPerBlock], uint8 a, uint8 b)
{
    const TPalette palette = makePalette(a, b, exactEntry);
    uint64 indices = 0;
    for (uint32 lumel = 0; lumel < LumelsPerBlock; ++lumel)
        indices = indices << 3 | nearestEntry(palette, lumels[lumel]);

    block[0] = a;
    block[1] = b;
    // The lowest byte goes to the end of the block, which gives the order `readIndices` expects.
    for (uint32 byte = LumelBlockBytes - 1; byte >= 2; --byte, indices >>= 8)
        block[byte] = static_cast<uint8>(indices);
}

void compressLumelBlock(uint8 block[LumelBlockBytes], const uint8 lumels[LumelsPerBlock])
{
    const auto [darkest, brightest] = std::minmax_element(lumels, lumels + LumelsPerBlock);
    // With the darkest value first the palette has 0 and 255 as extra entries. A flat block is
    // exact here and skips the second try.
    const uint32 error = encodeAndMeasure(block, lumels, *darkest, *brightest);

    uint8 alternative[LumelBlockBytes];
    // Swapped references give the finer palette without fixed entries. It is built in its own
    // buffer because `block` must survive if it is no better; a tie keeps the first.
    if (error > 0 && encodeAndMeasure(alternative, lumels, *brightest, *darkest) < error)
        std::copy_n(alternative, LumelBlockBytes, block);
}

void decodeLumelBlock(const uint8 block[LumelBlockBytes], uint8 lumels[LumelsPerBlock])
{
    const TPalette palette = makePalette(block[0], block[1], shiftedEntry);
    const uint64 indices = readIndices(block);
    for (uint32 lumel = 0; lumel < LumelsPerBlock; ++lumel)
        lumels[lumel] = palette[indexOf(indices, lumel)];
}

uint8 decodeLumelFromBlock(const uint8 block[LumelBlockBytes], uint32 lumel)
{
    return exactEntry(block[0], block[1], indexOf(readIndices(block), lumel));
}

uint32 lumelBlockError(const uint8 first[LumelsPerBlock], const uint8 second[LumelsPerBlock])
{
    uint32 error = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference does not
    // wrap.
    for (uint32 lumel = 0; lumel < LumelsPerBlock; ++lumel)
        error += std::abs(first[lumel] - second[lumel]);
    return error;
}

} // namespace KV3D
