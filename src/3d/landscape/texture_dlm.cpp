/*
 * Packs many small lightmaps into one texture. The texture is cut into square blocks, and a block
 * in use holds slots of a single size, tracked by one bit each. createLightMap hands out a slot's
 * corner, the rect methods write texels there, and releaseLightMap finds the slot again from that
 * corner. A block is in the empty list, in the list of its size while partly used, or in neither
 * when full.
 */
#include "wyx/3d/landscape/texture_dlm.h"

#include "light_arithmetic.h"
#include "wyx/3d/landscape/patch_record.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"

#include <bit>
#include <numeric>
#include <span>

using namespace KVMISC;

namespace KV3D
{

CTextureDLM::CTextureDLM(uint32 width, uint32 height)
    : _WBlock(width / KV_DLM_BLOCK_SIZE), _Blocks(_WBlock * (height / KV_DLM_BLOCK_SIZE)), _EmptyBlocks(_Blocks.size())
{
    kvassertAs(width >= KV_DLM_BLOCK_SIZE, "width>=KV_DLM_BLOCK_SIZE");
    kvassertAs(height >= KV_DLM_BLOCK_SIZE, "height>=KV_DLM_BLOCK_SIZE");
    kvassert(KVMISC::isPowerOf2(width));
    kvassert(KVMISC::isPowerOf2(height));
    kvassertAs(_Blocks.size() >= KV_DLM_LIGHTMAP_TYPE_SIZE, "nBlocks>=KV_DLM_LIGHTMAP_TYPE_SIZE");
    std::iota(_EmptyBlocks.begin(), _EmptyBlocks.end(), 0);

    resize(width, height, RGBA);
    // Far vertices of patches without a lightmap point at this corner.
    getColors().back() = CRGBA::Black;
    setUploadFormat(RGBA8888);
    setFilterMode(Linear, LinearNoMipMap);
    setWrapS(Clamp);
    setWrapT(Clamp);
    setReleasable(false);
    touch();
}

// Sides of 3, 5, 9 and 17 become 0 to 3, and the height counts four times: 5 x 9 gives 1 + 4 * 2 =
// 9.
uint32 CTextureDLM::getTypeForSize(uint32 width, uint32 height)
{
    kvassertAs(CPatchRecord::isValidOrder(width - 1), "width==3 || width==5 || width==9 || width==17");
    kvassertAs(CPatchRecord::isValidOrder(height - 1), "height==3 || height==5 || height==9 || height==17");
    return getPowerOf2(width - 1) - 1 + 4 * (getPowerOf2(height - 1) - 1);
}

bool CTextureDLM::canCreateLightMap(uint32 width, uint32 height) const
{
    return !_FreeBlocks.at(getTypeForSize(width, height)).empty() || !_EmptyBlocks.empty();
}

bool CTextureDLM::createLightMap(uint32 width, uint32 height, uint32 &x, uint32 &y)
{
    if (!canCreateLightMap(width, height))
        return false;

    std::vector<uint32> &freeBlocks = _FreeBlocks[getTypeForSize(width, height)];
    // An empty block takes on the requested size and keeps it until its last slot is released.
    if (freeBlocks.empty())
    {
        freeBlocks.push_back(_EmptyBlocks.back());
        _EmptyBlocks.pop_back();
        _Blocks[freeBlocks.back()] = {width, height};
    }

    const uint32 blockId = freeBlocks.back();
    CBlock &block = _Blocks[blockId];
    // A set bit in FreeSpace marks a slot in use, so the count of trailing ones is the first free
    // slot: binary 1011 gives slot 2.
    const uint32 slot = std::countr_one(block.FreeSpace);
    block.FreeSpace |= uint64(1) << slot;
    // The block came from the back of the list, so popping the back removes exactly this one.
    if (block.isFull())
        freeBlocks.pop_back();

    x = blockId % _WBlock * KV_DLM_BLOCK_SIZE + slot % block.countColumns() * width;
    y = blockId / _WBlock * KV_DLM_BLOCK_SIZE + slot / block.countColumns() * height;
    return true;
}

void CTextureDLM::releaseLightMap(uint32 x, uint32 y)
{
    const uint32 blockId = y / KV_DLM_BLOCK_SIZE * _WBlock + x / KV_DLM_BLOCK_SIZE;
    kvassertAs(blockId < _Blocks.size(), "blockId<_Blocks.size()");
    CBlock &block = _Blocks.at(blockId);

    x %= KV_DLM_BLOCK_SIZE;
    y %= KV_DLM_BLOCK_SIZE;
    // For a block with no slot in use the mask stays 0, and the divisions by its size are skipped.
    const uint64 mask = block.FreeSpace ? uint64(1) << (x / block.Width + y / block.Height * block.countColumns()) : 0;
    kvassertAs(block.FreeSpace & mask, "block->FreeSpace & mask");
    // Releasing a slot that is not in use changes nothing if the assertion lets it pass.
    if (!(block.FreeSpace & mask))
        return;
    kvassertAs(x % block.Width == 0, "x == bitX*block->Width");
    kvassertAs(y % block.Height == 0, "y == bitY*block->Height");

    std::vector<uint32> &freeBlocks = _FreeBlocks[getTypeForSize(block.Width, block.Height)];
    // Must be tested before the bit is cleared: a full block is in no list and has to return to
    // the one for its size.
    if (block.isFull())
        freeBlocks.push_back(blockId);
    block.FreeSpace &= ~mask;
    // With its last slot gone, the block leaves the list for its size and can serve any size
    // again.
    if (block.FreeSpace == 0)
    {
        std::erase(freeBlocks, blockId);
        _EmptyBlocks.push_back(blockId);
    }
}

/// `write` gets each texel, and its number in the rectangle.
template <class Write>
void CTextureDLM::writeRect(const CIntRect &rect, Write write)
{
    // rect must lie inside the texture. The index given to write counts by the rectangle's width,
    // so the source arrays hold its rows with no gaps.
    const uint32 width = getWidth();
    CRGBA *const first = &getColors()[rect.X + rect.Y * width];
    for (uint32 row = 0; row < rect.Height; ++row)
        for (uint32 column = 0; column < rect.Width; ++column)
            write(first[column + row * width], column + row * rect.Width);
    touchRect(rect);
}

void CTextureDLM::copyRect(const CIntRect &rect, const CRGBA *colors)
{
    writeRect(rect, [=](CRGBA &texel, uint32 index) { texel = colors[index]; });
}

void CTextureDLM::fillRect(const CIntRect &rect, uint8 value)
{
    writeRect(rect, [=](CRGBA &texel, uint32) { texel = {value, value, value, value}; });
}

void CTextureDLM::modulateAndfillRect565(const CIntRect &rect, const CRGBA *colors, const CTileColor *factors)
{
    writeRect(rect, [=](CRGBA &texel, uint32 index) { modulateRGB565(texel, colors[index], factors[index]); });
}

void CTextureDLM::modulateAndfillRect8888(const CIntRect &rect, const CRGBA *colors, const CRGBA *factors)
{
    writeRect(rect, [=](CRGBA &texel, uint32 index) { modulateRGB(texel, colors[index], factors[index]); });
}

// One factor serves the whole rectangle, while the two methods above read one for each texel.
void CTextureDLM::modulateConstantAndfillRect(const CIntRect &rect, const CRGBA *colors, CRGBA factor)
{
    writeRect(rect, [=](CRGBA &texel, uint32 index) { modulateRGB(texel, colors[index], factor); });
}

void CTextureDLM::serial(IStream & /*stream*/)
{
    kvstop();
}

} // namespace KV3D
