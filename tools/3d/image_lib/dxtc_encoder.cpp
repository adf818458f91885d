/*
 * Writes a picture as a DDS file: the magic number and one header, then the compressed blocks of
 * each mip map from the largest down. writeDds walks the levels and encodeLevel compresses one of
 * them with libsquish, filling a header that describes that level alone. The block buffer is
 * shared by all levels and set to the right size for each.
 */
#include "dxtc_encoder.h"

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/bitmap/dds_header.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/stream/stream.h"

#include <squish.h>

#include <algorithm>
#include <array>

using namespace KVMISC;

namespace
{

struct CBlockFormat
{
    uint32 FourCC;
    int SquishFlag;
};

CBlockFormat blockFormatOf(CDxtcEncoder::TAlgorithm algorithm)
{
    switch (algorithm)
    {
    case CDxtcEncoder::DXT3:
        return {fourLetters("DXT3"), squish::kDxt3};
    case CDxtcEncoder::DXT5:
        return {fourLetters("DXT5"), squish::kDxt5};
    default:
        // Serves both kinds of DXT1, which have the same code and block layout. The bit count of
        // the header tells them apart.
        return {fourLetters("DXT1"), squish::kDxt1};
    }
}

} // namespace

void CDxtcEncoder::writeDds(CBitmap picture, bool buildMipMaps, TAlgorithm algorithm, IStream &stream)
{
    if (buildMipMaps)
        picture.buildMipMaps();

    std::vector<uint8> blocks;
    for (uint32 level = 0; level < picture.getMipMapCount(); ++level)
    {
        // Every level fills a header, but only that of level 0 is written, so the file states the
        // size of the full picture.
        CDdsHeader header;
        encodeLevel(picture.getColors(level), picture.getWidth(level), picture.getHeight(level), blocks, header,
                    algorithm);
        if (level == 0)
        {
            // Set even when level 0 is the only one; a reader has to look at the count to know
            // whether there are mip maps.
            header.Flags |= CDdsHeader::MipMapCountFlag;
            header.Caps |= CDdsHeader::MipMapCap;
            header.MipMapCount = picture.getMipMapCount();
            stream.write(CDdsHeader::Magic, header);
        }
        stream.serialArray(blocks.data(), blocks.size());
    }
}

void CDxtcEncoder::encodeLevel(std::span<const CRGBA> pixels, uint32 width, uint32 height, std::vector<uint8> &blocks,
                               CDdsHeader &header, TAlgorithm algorithm)
{
    const CBlockFormat format = blockFormatOf(algorithm);
    const int flags = format.SquishFlag | squish::kColourIterativeClusterFit;
    // DXT1 takes 8 bytes for a block of 4 x 4 pixels, the others 16. A 256 x 256 level in DXT1
    // needs 64 * 64 * 8 = 32768 bytes, and a 1 x 1 level still a whole block.
    blocks.assign(size_t(squish::GetStorageRequirements(int(width), int(height), flags)), 0);

    header = CDdsHeader();
    header.Width = width;
    header.Height = height;
    header.LinearSize = uint32(blocks.size());
    header.FourCC = format.FourCC;
    // A bit count marks the DXT1 that keeps its transparent pixels, for the readers of pictures and of earlier outputs.
    header.BitCount = algorithm == DXT1Alpha ? 1 : 0;

    // libsquish turns every pixel of alpha below 128 into the transparent black of DXT1's three-colour mode, which
    // only the format with alpha may show.
    std::vector<CRGBA> opaque;
    // The pixels are the caller's and const, so alpha is set in a copy. The copy is declared
    // outside this block because the span points into it until the compression is done.
    if (algorithm == DXT1)
    {
        opaque.assign(pixels.begin(), pixels.end());
        std::ranges::for_each(opaque, [](CRGBA &pixel) { pixel.A = 255; });
        pixels = opaque;
    }

    // How much an error in red, green and blue counts when the fit is chosen; green counts most.
    std::array<float, 3> errorWeights = {0.3086f, 0.6094f, 0.0820f};
    // libsquish reads four bytes a pixel in the order R, G, B, A, so CRGBA has to keep that
    // layout.
    squish::CompressImage(reinterpret_cast<const uint8 *>(pixels.data()), int(width), int(height), blocks.data(), flags,
                          errorWeights.data());
}
