#pragma once

#include <span>
#include <string>

namespace KVMISC
{
class CBitmap;
}

namespace VALLEY
{

/// What a view of the valley shows: the share of its pixels that the scene drew over the sky, and the mean colour of
/// each part.
struct CPictureSummary
{
    float GroundShare = 0;
    float GroundRed = 0, GroundGreen = 0, GroundBlue = 0;
    float SkyRed = 0, SkyGreen = 0, SkyBlue = 0;
    /// The largest difference of a sky pixel from the mean of the sky, in any channel: clouds make it large.
    float SkySpread = 0;

    std::string toString() const;
};

/// `depths` are the picture's, one a pixel in the same order; a pixel at the far plane is sky.
CPictureSummary summarisePicture(const KVMISC::CBitmap &picture, std::span<const float> depths);

/// Throws when the picture cannot be the valley: the ground covers less than half of it, the sky is missing, plain or
/// the colour of the ground.
void checkPicture(const CPictureSummary &summary);

} // namespace VALLEY
