/*
 * Makes test pictures in memory, compares them pixel by pixel and turns them into file bytes and
 * back. The painted ones all go through paintPicture, which asks a function for each colour.
 * Comparisons work on flat copies of the pixels, so they notice a different number of pixels but
 * not a different shape.
 */
#include "support/pictures.h"

#include "wyx/misc/math/random.h"
#include "wyx/misc/stream/mem_stream.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

using namespace KVMISC;

namespace KVTEST
{

CBitmap paintPicture(uint32 width, uint32 height, const std::function<CRGBA(uint32, uint32)> &colorAt)
{
    CBitmap picture;
    picture.resize(width, height, CBitmap::RGBA);
    // The calls come in storage order, left to right and row by row. noisePicture relies on this
    // order, since each call draws the next numbers from its generator.
    CRGBA *pixel = picture.getColors().data();
    for (uint32 y = 0; y < height; ++y)
        for (uint32 x = 0; x < width; ++x)
            *pixel++ = colorAt(x, y);
    return picture;
}

CBitmap plainPicture(uint32 width, uint32 height, CRGBA color)
{
    return paintPicture(width, height, [=](uint32, uint32) { return color; });
}

CBitmap noisePicture(uint32 width, uint32 height, uint32 seed)
{
    CRandom random(seed);
    const auto next = [&] { return uint8(random.next()); };
    // Braces evaluate their elements from left to right, so the four draws reach the channels in a
    // fixed order. As function arguments they could come in another order and change the picture
    // for a seed.
    return paintPicture(width, height, [&](uint32, uint32) { return CRGBA{next(), next(), next(), next()}; });
}

Colors colorsOf(const CBitmap &picture, uint32 level)
{
    return {picture.getColors(level).begin(), picture.getColors(level).end()};
}

int largestDifference(const Colors &left, const Colors &right)
{
    // Two bytes differ by 255 at most, so 256 exceeds whatever limit a real difference could meet.
    if (left.size() != right.size())
        return 256;
    int largest = 0;
    for (size_t pixel = 0; pixel < left.size(); ++pixel)
        for (const auto channel : {&CRGBA::R, &CRGBA::G, &CRGBA::B, &CRGBA::A})
            largest = std::max(largest, std::abs(left[pixel].*channel - right[pixel].*channel));
    return largest;
}

int countDifferentPixels(const CBitmap &left, const CBitmap &right, int tolerance)
{
    const Colors first = colorsOf(left);
    const Colors second = colorsOf(right);
    // Pixels that only one picture has count as different: 16 against 12 starts the count at 4.
    int count = std::abs(int(first.size()) - int(second.size()));
    for (size_t pixel = 0; pixel < std::min(first.size(), second.size()); ++pixel)
        for (const auto channel : {&CRGBA::R, &CRGBA::G, &CRGBA::B})
            if (std::abs(first[pixel].*channel - second[pixel].*channel) > tolerance)
            {
                ++count;
                // One channel is enough; without this, a pixel that is off in both red and green
                // would count twice.
                break;
            }
    return count;
}

Bytes tgaFileOf(const CBitmap &picture, uint32 depth)
{
    CMemStream stream;
    picture.writeTGA(stream, depth);
    return {stream.bytes().begin(), stream.bytes().end()};
}

CBitmap loadPicture(const Bytes &file)
{
    CMemStream stream{std::span(file)};
    CBitmap picture;
    picture.setLoadGreyAsAlpha(false);
    if (picture.load(stream) == 0)
        throw std::runtime_error("Not a picture");
    return picture;
}

CBytes ddsHeader(const char *fourCC, uint32 width, uint32 height, uint32 levels, uint32 linearSize)
{
    CBytes header;
    // Height comes before width. This line makes 4 + 28 + 44 = 76 bytes and the next 8 + 4 + 20 +
    // 4 + 16 = 52, which gives the 128 only when fourCC has four characters.
    header.text("DDS ").u32(124, 0xA1007, height, width, linearSize, 0, levels).fill(44);
    return header.u32(32, 4).text(fourCC).fill(20).u32(0x401000).fill(16);
}

} // namespace KVTEST
