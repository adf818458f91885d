/*
 * Divides the sides of a picture by a power of two and writes the result as a TGA. run checks the
 * arguments, shrinkFile does the file work and shrink the pixels. Files that can't be opened are
 * reported on the spot, while bad pictures are thrown to the catch in run; both ways end in the
 * same failure code.
 */
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/text/string_utils.h"

#include <cstdio>

using namespace KVMISC;

namespace
{

constexpr int Failure = -1;

constexpr const char *Usage = "Usage: image_shrinker tgaFileIn tgaFileOut divideRatio.\n"
                              "       eg: image_shrinker pipo.tga pipo.tga 2\n"
                              "         => pipo.tga widht and height are divided by 2 \n\n";

/// Only RGBA can be resampled, so a grey picture goes there and back; any other stays RGBA.
void shrink(CBitmap &picture, uint32 ratio)
{
    const bool grey = picture.getPixelFormat() == CBitmap::Luminance;
    picture.releaseMipMaps();
    picture.convertToType(CBitmap::RGBA);
    // The division rounds down: a side of 100 with a ratio of 8 gives 12. shrinkFile has made sure
    // that no side is smaller than the ratio, so none becomes 0.
    picture.resample(sint32(picture.getWidth() / ratio), sint32(picture.getHeight() / ratio));
    if (grey)
        picture.convertToType(CBitmap::Luminance);
}

int shrinkFile(const std::string &inputPath, const std::string &outputPath, uint32 ratio)
{
    CIFile input;
    if (!input.open(inputPath))
    {
        std::printf("Can't open input file %s \n", inputPath.c_str());
        return Failure;
    }

    CBitmap picture;
    // A grey picture has to arrive as luminance, not as alpha, for shrink and the choice of depth
    // below to recognise it.
    picture.setLoadGreyAsAlpha(false);
    const uint8 depth = picture.load(input);
    // Input and output may be the same file, as in the example of the usage text, so reading ends
    // before the output is opened.
    input.close();
    if (depth == 0)
        throw Exception("Bad File Format");
    if (picture.getWidth() < ratio || picture.getHeight() < ratio)
        throw Exception("divideRatio is larger than a side of the picture");
    shrink(picture, ratio);

    COFile output;
    if (CFile::isDirectory(outputPath) || !output.openTemporary(outputPath))
    {
        std::printf("Can't open output file %s \n", outputPath.c_str());
        return Failure;
    }
    // A grey picture is written with 8 bits, any other with the depth it was loaded with. A
    // refusal is thrown before close(), which is reached only by a complete file.
    if (!picture.writeTGA(output, picture.getPixelFormat() == CBitmap::Luminance ? 8 : depth))
        throw Exception("The picture does not fit a TGA file");
    output.close();
    return 0;
}

int run(const std::vector<std::string> &arguments)
{
    if (arguments.size() != 3)
    {
        std::fputs(Usage, stdout);
        return Failure;
    }

    // Starts at 0, a value that is refused below. A ratio of 1 is a power of two and keeps the
    // size.
    uint32 ratio = 0;
    fromString(arguments[2], ratio);
    if (ratio == 0 || !isPowerOf2(ratio))
    {
        std::fputs("divideRatio must be a powerOf2 (1, 2, 4, 8 ...) \n", stdout);
        return Failure;
    }

    try
    {
        return shrinkFile(arguments[0], arguments[1], ratio);
    }
    catch (const Exception &error)
    {
        std::printf("Error: %s\n", error.what());
        kvwarning("%s was not shrunk", arguments[0].c_str());
        return Failure;
    }
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
