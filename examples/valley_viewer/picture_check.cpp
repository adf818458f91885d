/*
 * Judges a rendered picture by a few figures, with no reference image. summarisePicture sorts the
 * pixels into ground and sky by depth, averages each group and measures how far the sky strays
 * from its own average. checkPicture holds that summary against the limits below and throws on the
 * first one broken, quoting the figures. Colours and depths must list the same pixels in the same
 * order.
 */
#include "picture_check.h"

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cmath>

using namespace KVMISC;

namespace VALLEY
{

namespace
{

constexpr float MinGroundShare = 0.5f;
// Used from the other side: the ground may cover at most 1 - 0.05, or 95%.
constexpr float MinSkyShare = 0.05f;
/// In steps of the 256 of a channel.
constexpr float MinSkyToGround = 30;
constexpr float MinSkySpread = 20;

struct CMean
{
    double Red = 0, Green = 0, Blue = 0;
    uint64 Count = 0;

    void add(CRGBA color)
    {
        Red += color.R;
        Green += color.G;
        Blue += color.B;
        ++Count;
    }
    // Turns the sums into averages in a copy, so nothing should be added to the result. The
    // divisor is at least 1, so an empty group averages 0 instead of dividing by zero.
    CMean finished() const
    {
        const double count = std::max<double>(double(Count), 1);
        return {Red / count, Green / count, Blue / count, Count};
    }
};

bool isSky(float depth)
{
    // 1 is the far end of the depth range. Anything that left a nearer depth counts as ground,
    // objects included.
    return depth >= 1;
}

} // namespace

std::string CPictureSummary::toString() const
{
    // Qualified because the member's own name hides the formatting function here.
    return KVMISC::toString(
        "ground %.0f%% of the picture, (%.0f, %.0f, %.0f) on average; sky (%.0f, %.0f, %.0f), clouds up "
        "to %.0f from it",
        100 * GroundShare, GroundRed, GroundGreen, GroundBlue, SkyRed, SkyGreen, SkyBlue, SkySpread);
}

CPictureSummary summarisePicture(const CBitmap &picture, std::span<const float> depths)
{
    const std::span<const CRGBA> colors = picture.getColors();
    if (colors.size() != depths.size())
        throw Exception(
            toString("The picture has %u pixels and %u depths", uint32(colors.size()), uint32(depths.size())));

    CMean ground, sky;
    for (size_t pixel = 0; pixel < colors.size(); ++pixel)
        (isSky(depths[pixel]) ? sky : ground).add(colors[pixel]);
    ground = ground.finished();
    sky = sky.finished();

    // Needs a second pass, since the sky's average is known only after the first. It is the
    // largest difference in a single channel: an average of (100, 150, 200) and a pixel of (130,
    // 155, 190) give 30.
    float spread = 0;
    for (size_t pixel = 0; pixel < colors.size(); ++pixel)
        if (isSky(depths[pixel]))
        {
            const CRGBA color = colors[pixel];
            spread = std::max({spread, float(std::abs(color.R - sky.Red)), float(std::abs(color.G - sky.Green)),
                               float(std::abs(color.B - sky.Blue))});
        }

    CPictureSummary summary;
    // An empty picture gets a share of 0, which checkPicture rejects as too little ground.
    summary.GroundShare = colors.empty() ? 0 : float(ground.Count) / float(colors.size());
    summary.GroundRed = float(ground.Red);
    summary.GroundGreen = float(ground.Green);
    summary.GroundBlue = float(ground.Blue);
    summary.SkyRed = float(sky.Red);
    summary.SkyGreen = float(sky.Green);
    summary.SkyBlue = float(sky.Blue);
    summary.SkySpread = spread;
    return summary;
}

void checkPicture(const CPictureSummary &summary)
{
    // One channel that differs enough is sufficient, so a blue sky passes over ground of equal red
    // and green.
    const float skyToGround =
        std::max({std::abs(summary.SkyRed - summary.GroundRed), std::abs(summary.SkyGreen - summary.GroundGreen),
                  std::abs(summary.SkyBlue - summary.GroundBlue)});
    // The shares are tested first, because without sky pixels the sky's average is just 0 and the
    // colour tests would mean nothing.
    const char *fault = summary.GroundShare < MinGroundShare    ? "the ground covers less than half of it"
                        : summary.GroundShare > 1 - MinSkyShare ? "it shows almost no sky"
                        : skyToGround < MinSkyToGround          ? "the sky is the colour of the ground"
                        : summary.SkySpread < MinSkySpread      ? "the sky has no clouds"
                                                                : nullptr;
    if (fault)
        throw Exception(std::string("The view is not of the valley: ") + fault + " (" + summary.toString() + ")");
}

} // namespace VALLEY
