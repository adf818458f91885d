/*
 * Paints the sample's simple textures and icons and writes them as TGA files, creating folders on
 * the way.
 */
#include "support/pictures.h"
#include "world.h"
#include "wyx/misc/file/whole_file.h"

#include <cmath>
#include <filesystem>
#include <random>

using namespace KVMISC;
using namespace KVTEST;

namespace SAMPLE
{

std::string prepare(const std::string &path)
{
    // A bare file name has an empty parent, which cannot be created; made absolute, its parent is
    // the current folder.
    std::filesystem::create_directories(std::filesystem::absolute(path).parent_path());
    return path;
}

void writePicture(const std::string &path, const CBitmap &picture, uint32 depth)
{
    writeWholeFile(prepare(path), tgaFileOf(picture, depth));
}

void writeTexture(const std::string &path, uint32 side, uint8 red, uint8 green, uint8 blue)
{
    // The generator starts from its default seed at each call, so the same arguments give the same
    // grain in every run.
    std::minstd_rand random;
    const auto paint = [&](uint32, uint32)
    {
        // From 208 to 255, so that a channel is only ever darkened: 110 varies from 89 to 110.
        const uint32 light = 208 + random() % 48;
        return CRGBA(uint8(red * light / 255), uint8(green * light / 255), uint8(blue * light / 255));
    };
    writePicture(path, paintPicture(side, side, paint), 24);
}

void writeIcons()
{
    const auto paintDisc = [](uint32 side, CRGBA color)
    {
        const float radius = float(side) / 2;
        return paintPicture(side, side,
                            [&](uint32 x, uint32 y)
                            {
                                const bool inside = std::hypot(float(x) - radius, float(y) - radius) < radius;
                                return inside ? color : CRGBA(0, 0, 0, 0);
                            });
    };
    writePicture("icons/player.tga", paintDisc(16, CRGBA::White));
    writePicture("icons/goal.tga", paintDisc(24, CRGBA::Red));
}

} // namespace SAMPLE
