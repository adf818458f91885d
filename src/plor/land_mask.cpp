#include "wyx/plor/land_mask.h"

#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <utility>

namespace KVPLOR
{
namespace
{

void turnByQuarter(SLandMask &mask)
{
    const auto width = size_t(mask.Width);
    const auto height = size_t(mask.Height);
    std::vector<uint8> turned(mask.Entries.size());
    for (size_t row = 0; row < height; ++row)
    {
        for (size_t column = 0; column < width; ++column)
            turned[column * height + row] = mask.Entries[(height - 1 - row) * width + column];
    }
    mask.Entries = std::move(turned);
    std::swap(mask.Width, mask.Height);
}

} // namespace

void SLandMask::rotateAndFlip(uint8 rot, uint8 flip)
{
    const bool whole = Width >= 0 && Height >= 0 && Entries.size() == size_t(Width) * size_t(Height);
    kvassertAs(whole, "Entries.size() == Width * Height");
    if (!whole)
        return;

    if (flip == 1)
    {
        for (auto row = Entries.begin(); row != Entries.end(); row += Width)
            std::reverse(row, row + Width);
    }
    for (int turnsLeft = rot < 4 ? rot : 0; turnsLeft > 0; --turnsLeft)
        turnByQuarter(*this);
}

} // namespace KVPLOR
