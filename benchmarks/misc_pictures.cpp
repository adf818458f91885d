/*
 * Runs the picture tools as separate processes on generated images and holds them to limits. The
 * compressor's time is set against a direct call of the squish library on the same pixels, and its
 * peak memory against the size of the decoded picture; the atlas packer has a plain time limit.
 */
#include "support/goal.h"
#include "support/pictures.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/misc/math/random.h"

#include <squish.h>

#include <array>
#include <cmath>
#include <stdexcept>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr uint32 Side = 1024;

/// Smooth shading under grain, which leaves the compressor no block of one colour.
CBitmap photograph()
{
    CRandom random;
    // The sine part stays between 20 and 220 and the grain adds at most 23, so the sum cannot pass
    // 243 and wrap in a uint8.
    const auto shade = [&](double phase) { return uint8(120 + 100 * std::sin(phase / 50) + random.next() % 24); };
    return paintPicture(Side, Side, [&](uint32 x, uint32 y) { return CRGBA{shade(x), shade(y), shade(x + y)}; });
}

void runOrThrow(const std::string &program, const std::vector<std::string> &arguments, const CTempDir &dir)
{
    // Throwing keeps a run that failed early from being counted as a fast one.
    if (const CRunResult result = runTool(program, arguments, dir.path()); result.Status != 0)
        throw std::runtime_error(result.Output);
}

/// Measured by `time`: a child of this large process would start from this one's peak.
double compressorMegabytes(const std::string &input, const CTempDir &dir)
{
    dir.remove("out.dds");
    // %M is the peak resident size in kilobytes, written to the file "peak" apart from the tool's
    // own output; dividing by 1024 gives megabytes.
    runCommand({"time", "-f", "%M", "-o", "peak", programPath("image_compressor"), input, "-m", "-o", "out.dds"},
               dir.path());
    return std::stod(dir.readText("peak")) / 1024;
}

} // namespace

WYX_GOAL(ImageCompressor)
{
    const CTempDir dir;
    const CBitmap picture = photograph();
    dir.write("photo.tga", tgaFileOf(picture, 24));
    dir.write("tiny.tga", tgaFileOf(noisePicture(4, 4)));

    // DXT1 packs 4 by 4 pixels into 8 bytes, half a byte for each pixel, so this holds 524,288
    // bytes.
    Bytes blocks(Side * Side / 2);
    std::array<float, 3> weights = {0.3086f, 0.6094f, 0.0820f};
    const double bare = bestSeconds(
        [&]
        {
            squish::CompressImage(picture.getPixels().data(), Side, Side, blocks.data(),
                                  squish::kDxt1 | squish::kColourIterativeClusterFit, weights.data());
        },
        2);
    const double whole = bestSeconds(
        [&]
        {
            dir.remove("photo.dds");
            runOrThrow("image_compressor", {"photo.tga"}, dir);
        },
        2);
    reportAtMost("image_compressor, times the bare compression", whole / bare, 1.15);

    const double pictureMegabytes = double(picture.getPixels().size()) / (1 << 20);
    // Subtracting the peak for a 4 by 4 picture removes what the program needs for any input. The
    // large picture takes 4 MB decoded, so the limit of 5 allows 20 MB on top.
    reportAtMost("image_compressor, memory in decoded pictures",
                 (compressorMegabytes("photo.tga", dir) - compressorMegabytes("tiny.tga", dir)) / pictureMegabytes, 5);
}

WYX_GOAL(AtlasPacker)
{
    const CTempDir dir;
    // The two remainders vary the shapes: icon 10 is 16 + 21 = 37 by 16 + 16 = 32. Sides stay
    // between 16 and 62.
    for (uint32 icon = 0; icon < 1000; ++icon)
        dir.write("icons/" + std::to_string(icon),
                  tgaFileOf(noisePicture(16 + icon * 7 % 49, 16 + icon * 11 % 47, icon)));
    reportAtMost("atlas_packer, seconds for 1000 icons",
                 bestSeconds(
                     [&] {
                         runOrThrow("atlas_packer", {"atlas", "icons"}, dir);
                     }),
                 2);
}
