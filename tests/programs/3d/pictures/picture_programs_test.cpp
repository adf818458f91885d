/*
 * Runs four command-line picture tools and judges them by exit status, printed message and the
 * files they leave. The fixture gives each test a temporary folder; a test writes pictures there,
 * runs a tool with names relative to that folder, then compares the output as RGBA pixels or as
 * raw bytes. The compressor compares file dates before it works, so its tests set small dates by
 * hand instead of relying on the clock. A repeated run over an existing output needs that output
 * dated before its picture, or the tool may skip the work.
 */
#include "support/pictures.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/misc/file/file_utils.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

// gtest builds a new fixture for every test, so no test sees the files of another. The aliases
// below give each tool a suite name of its own without a second class.
class PictureProgram : public testing::Test
{
protected:
    // The tool gets the temporary folder as its third argument, which is why the tests can pass
    // short relative names and expect the same names back in messages.
    CRunResult run(const std::string &program, const std::vector<std::string> &arguments)
    {
        return runTool(program, arguments, Dir.path());
    }

    // Converting to RGBA lets one comparison serve DXT, PNG, grey and 16 bit files alike. The
    // picture on disk keeps its format, so tests of the depth must read the bytes instead.
    CBitmap readRGBA(const std::string &name)
    {
        CBitmap picture = loadPicture(Dir.readBytes(name));
        picture.convertToType(CBitmap::RGBA);
        return picture;
    }

    // The conversion to Luminance happens before writing, so the tools meet a file of one grey
    // channel and not an RGB picture that happens to look grey.
    void writeGrey(const std::string &name, uint32 side, uint8 value)
    {
        CBitmap picture = plainPicture(side, side, CRGBA(value, value, value));
        picture.convertToType(CBitmap::Luminance);
        Dir.write(name, tgaFileOf(picture));
    }

    CTempDir Dir;
};

using ImageCompressor = PictureProgram;
using AtlasPacker = PictureProgram;
using ImageSlicer = PictureProgram;
using ImageShrinker = PictureProgram;

} // namespace

// The picture has no extension and lies in a folder with a dot in its name. The output must become
// v1.0/pic.dds, so a search for the last dot must not cut the path inside the folder name.
TEST_F(ImageCompressor, WritesEveryLevelCloseToItsMipMap)
{
    // The gradient is gentle enough for block compression to follow: red ends at 8 * 15 = 120 and
    // blue at 4 * 15 = 60, so neither cast overflows.
    CBitmap picture = paintPicture(16, 8, [](uint32 x, uint32) { return CRGBA(uint8(8 * x), 90, uint8(4 * x)); });
    Dir.write("v1.0/pic", tgaFileOf(picture, 24));
    // These levels are the reference for the comparison below. They are built after the file is
    // written, and the tool has to build its own from the top level.
    picture.buildMipMaps();

    // The last case takes its algorithm from the output before it.
    const struct
    {
        std::vector<std::string> Arguments;
        const char *FourCC;
        uint32 BlockBytes;
    } cases[] = {{{"v1.0/pic", "-m"}, "DXT1", 8},
                 {{"v1.0/pic", "-m", "-a", "5"}, "DXT5", 16},
                 {{"v1.0/pic", "-a", "3", "-m"}, "DXT3", 16},
                 {{"v1.0/pic", "-m"}, "DXT3", 16}};
    for (const auto &[arguments, fourCC, blockBytes] : cases)
    {
        ASSERT_EQ(run("image_compressor", arguments).Status, 0);
        const Bytes file = Dir.readBytes("v1.0/pic.dds");
        // A block covers 4 x 4 pixels and a smaller level still takes a whole one. The levels 16 x
        // 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1 take 8, 2, 1, 1 and 1 blocks, so DXT1 gives 128 + 13 *
        // 8 = 232 bytes and DXT5 gives 128 + 13 * 16 = 336.
        ASSERT_EQ(file.size(), 128 + (8 + 2 + 1 + 1 + 1) * blockBytes);
        // The last argument is the size of the top level alone, 8 blocks, and not that of the
        // whole chain.
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 128), ddsHeader(fourCC, 16, 8, 5, 8 * blockBytes).bytes());
        for (uint32 level = 0; level < 5; ++level)
            EXPECT_LE(largestDifference(colorsOf(readRGBA("v1.0/pic.dds"), level), colorsOf(picture, level)), 8);
        // The old date makes the output older than the picture; otherwise the next case could be
        // skipped as up to date. The file itself must stay, since the last case reads its format.
        CFile::setFileModificationDate(Dir / "v1.0/pic.dds", 1000);
    }
}

TEST_F(ImageCompressor, MakesClearPixelsTransparentInDxt1OnlyWithAlphaAndKeepsThatChoice)
{
    // Both colors share red, green and blue, so alpha alone tells the two halves of the picture
    // apart.
    const CRGBA clear(200, 150, 50, 0);
    const CRGBA opaque(200, 150, 50, 255);
    Dir.write("pic.tga", tgaFileOf(paintPicture(4, 4, [&](uint32 x, uint32) { return x < 2 ? clear : opaque; }), 32));
    // Algorithm 1 drops the alpha, so a clear pixel comes back opaque in its own color. Algorithm
    // 1a turns it into transparent black, because the clear entry of a DXT1 block carries no
    // color.
    const struct
    {
        const char *Algorithm;
        const char *Output;
        uint8 BitCount;
        CRGBA Clear;
    } cases[] = {{"1", "opaque.dds", 0, opaque}, {"1a", "cut.dds", 1, CRGBA(0, 0, 0, 0)}};
    for (const auto &[algorithm, output, bitCount, seen] : cases)
    {
        // The dates step through 1000, 2000 and 3000: picture, then output, then picture again.
        // The second run therefore finds a fresh output and the third a stale one.
        CFile::setFileModificationDate(Dir / "pic.tga", 1000);
        ASSERT_EQ(run("image_compressor", {"pic.tga", "-a", algorithm, "-o", output}).Status, 0);
        Bytes header = ddsHeader("DXT1", 4, 4, 1, 8).bytes();
        // Byte 88 is the low byte of the bit count in the pixel format of a DDS header. Both kinds
        // of output say DXT1, so this count is the one header byte in which they differ.
        header[88] = bitCount;
        const Bytes file = Dir.readBytes(output);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 128), header) << algorithm;

        CFile::setFileModificationDate(Dir / output, 2000);
        EXPECT_TRUE(run("image_compressor", {"pic.tga", "-a", algorithm, "-o", output}).says("a recent dds file"))
            << algorithm;

        // Without an algorithm, the newer picture is compressed as its output was.
        CFile::setFileModificationDate(Dir / "pic.tga", 3000);
        ASSERT_EQ(run("image_compressor", {"pic.tga", "-o", output}).Status, 0);
        const Colors colors = colorsOf(readRGBA(output));
        // Pixel 0 lies in the clear half and pixel 3 in the opaque half. If the earlier choice
        // were forgotten, pixel 0 would come out wrong for one of the two algorithms.
        EXPECT_LE(largestDifference({colors[0], colors[3]}, {seen, opaque}), 2) << algorithm;
    }
}

TEST_F(ImageCompressor, SkipsOnlyAnOutputThatIsUpToDate)
{
    CFile::setFileModificationDate(Dir.write("pic.tga", tgaFileOf(noisePicture(4, 4))), 2000);
    // Date and format both count against the picture's date of 2000: an output of 1999 is
    // compressed again, and so is the DXT5 file of 2001 when 1a asks for DXT1.
    const struct
    {
        uint32 OutputDate;
        std::vector<std::string> Arguments;
        bool Skipped;
    } cases[] = {{1999, {"pic.tga"}, false},
                 {2000, {"pic.tga", "-m"}, true},
                 {2001, {"pic.tga", "-r1"}, true},
                 {2001, {"pic.tga", "-m"}, false},
                 {2001, {"pic.tga", "-a", "1a"}, false}};
    for (const auto &[date, arguments, skipped] : cases)
    {
        // The output is written anew for every case, since a run that was not skipped has replaced
        // it. One DXT5 block of 16 bytes is all that a 4 x 4 picture needs.
        CFile::setFileModificationDate(Dir.write("pic.dds", ddsHeader("DXT5", 4, 4, 1).fill(16)), date);
        EXPECT_EQ(run("image_compressor", arguments).says("pic.dds : a recent dds file already exists"), skipped)
            << date;
    }

    // With this date pic.dds is not older than the picture, so a tool that ignored case in output
    // names would have a reason to skip the run.
    CFile::setFileModificationDate(Dir / "pic.dds", 2000);
    EXPECT_EQ(run("image_compressor", {"pic.tga", "-o", "Pic.dds"}).Status, 0);
    EXPECT_TRUE(Dir.has("Pic.dds")) << "pic.dds is another file";
}

TEST_F(ImageCompressor, FoldsTheUserColorIntoAlphaAndKeepsGreyVisible)
{
    // Three pixels cover the three outcomes. White with a user alpha of 0 becomes transparent
    // black, black with a user alpha of 0 stays opaque black, and white with a user alpha of 255
    // stays opaque white.
    Dir.write("pic.tga",
              tgaFileOf(paintPicture(3, 1, [](uint32 x, uint32) { return x == 1 ? CRGBA::Black : CRGBA::White; })));
    Dir.write("pic_usercolor.tga",
              tgaFileOf(paintPicture(3, 1, [](uint32 x, uint32) { return CRGBA(0, 0, 0, x == 2 ? 255 : 0); })));
    EXPECT_EQ(run("image_compressor", {"pic.tga", "-a", "png16", "-o", "out.png"}).Status, 0);
    EXPECT_EQ(colorsOf(readRGBA("out.png")), (Colors{{0, 0, 0, 0}, CRGBA::Black, CRGBA::White}));

    // Given as the input itself, a user color map is passed over: the run succeeds and yet writes
    // no output.
    EXPECT_EQ(run("image_compressor", {"pic_usercolor.tga"}).Status, 0);
    EXPECT_FALSE(Dir.has("pic_usercolor.dds"));

    // Two halvings of a side of 5 give 2 and then 1, so a single pixel is left. It must still read
    // 70 in color and not only in alpha.
    writeGrey("grey.tga", 5, 70);
    EXPECT_EQ(run("image_compressor", {"grey.tga", "-a", "tga8", "-r2", "-o", "out.tga"}).Status, 0);
    EXPECT_EQ(colorsOf(readRGBA("out.tga")), Colors{CRGBA(70, 70, 70)});

    // Opaque DXT1, asked for or kept from the earlier output, has no alpha to hold the grey either.
    for (const std::vector<std::string> &arguments : {std::vector<std::string>{"grey.tga", "-a", "1"}, {"grey.tga"}})
    {
        ASSERT_EQ(run("image_compressor", arguments).Status, 0);
        EXPECT_LE(largestDifference(colorsOf(readRGBA("grey.dds")), Colors(25, CRGBA(70, 70, 70))), 4);
        // Dated back so that the second run, which names no algorithm, compresses again instead of
        // finding a recent file.
        CFile::setFileModificationDate(Dir / "grey.dds", 1000);
    }
}

TEST_F(ImageCompressor, HalvesBySummingEachSquareOfFourShiftedRightByTwo)
{
    // The left square sums to 0 + 41 + 21 + 60 = 122 and gives 30; the right one sums to 80 + 123
    // + 102 + 141 = 446 and gives 111. Exact means are 30.5 and 111.5, so rounding up would give
    // 31 and 112 and fail here.
    const uint8 values[2][4] = {{0, 41, 80, 123}, {21, 60, 102, 141}};
    CBitmap picture =
        paintPicture(4, 2, [&](uint32 x, uint32 y) { return CRGBA(values[y][x], values[y][x], values[y][x]); });
    picture.convertToType(CBitmap::Luminance);
    Dir.write("grey.tga", tgaFileOf(picture));
    EXPECT_EQ(run("image_compressor", {"grey.tga", "-a", "tga8", "-r1", "-o", "out.tga"}).Status, 0);
    EXPECT_EQ(colorsOf(readRGBA("out.tga")), (Colors{CRGBA(30, 30, 30), CRGBA(111, 111, 111)}));
}

TEST_F(PictureProgram, SaysWhyItFailedAndLeavesTheEarlierOutput)
{
    // The whole file goes to several names first. Only then is the last byte taken off, which
    // makes bad/cut.tga a file that ends within its data.
    Bytes cut = tgaFileOf(noisePicture(4, 4));
    Dir.write("good/pic.tga", cut);
    Dir.write("odd.tga", cut);
    Dir.write("1_AA.tga", cut);
    cut.pop_back();
    Dir.write("bad/cut.tga", cut);
    // A user color map of 2 x 2 does not match its picture of 4 x 4, so odd.tga cannot be
    // compressed.
    Dir.write("odd_usercolor.tga", tgaFileOf(noisePicture(2, 2)));
    // The picture is dated before its user color map. When that map is named as the output it
    // looks newer than the picture, and the refusal has to come all the same.
    CFile::setFileModificationDate(Dir.write("tinted/pic.tga", tgaFileOf(noisePicture(4, 4))), 1000);
    Dir.write("tinted/pic_usercolor.tga", tgaFileOf(noisePicture(4, 4)));
    Dir.write("shallow/rgb.tga", tgaFileOf(noisePicture(2, 2), 24));
    Dir.write("long/line.tga", tgaFileOf(noisePicture(40000, 1)));
    Dir.write("void/flat.dds", ddsHeader("DXT5", 4, 0, 1).fill(16));
    Dir.write("pic.dds", ddsHeader("DXT1", 4, 4, 1).fill(8));
    // The text stands in for an output that must survive every failure below. Its old date keeps
    // the compressor from passing it over as recent, and its content also serves as a damaged
    // input for the shrinker.
    CFile::setFileModificationDate(Dir.write("out.tga", "earlier"), 1000);
    Dir.makeDir("empty");
    // Listed a name a line, the first would give its place to a second wall.tga, the other be read as the name "b".
    Dir.write("split/grey\nwall.tga", tgaFileOf(noisePicture(8, 8)));
    Dir.write("split/wall.tga", tgaFileOf(noisePicture(4, 4)));
    Dir.write("return/b\r.tga", tgaFileOf(noisePicture(4, 4)));

    // In these cases the compressor and the slicer end with 1, the shrinker and the atlas packer
    // with 255. Several rows sit on a limit: -r3 halves a side of 4 to 2, 1 and then 0, and a
    // ratio of 8 leaves nothing of 4 pixels. Others spell the input differently as the output, by
    // case, by "./" or by a backslash, and must still be refused.
    const struct
    {
        const char *Program;
        std::vector<std::string> Arguments;
        int Status;
        const char *Message;
    } cases[] = {
        {"image_compressor", {"none.tga", "-o", "out.tga"}, 1, "Can't open input file none.tga"},
        {"image_compressor", {"bad/cut.tga", "-o", "out.tga"}, 1, "Can't load file : bad/cut.tga"},
        {"image_compressor", {"good/pic.tga", "-o", "out.tga", "-a", "7"}, 1, "Algorithm unknown : 7"},
        {"image_compressor", {"good/pic.tga", "-o", "out.tga", "-r9"}, 1, "IMAGE_COMPRESSOR"},
        {"image_compressor", {"good/pic.tga", "-o", "out.tga", "-r3"}, 1, "Nothing is left"},
        {"image_compressor", {"odd.tga", "-o", "out.tga"}, 1, "odd_usercolor.tga"},
        {"image_compressor", {"good/pic.tga", "-o", "none/out"}, 1, "Can't open output file none/out"},
        {"image_compressor", {"GOOD/PIC.TGA", "-o", "./good/pic.tga", "-a", "tga16"}, 1, "it is the input"},
        {"image_compressor",
         {"tinted/pic.tga", "-o", "tinted/pic_usercolor.tga", "-a", "tga16"},
         1,
         "it is the input tinted/pic_usercolor.tga"},
        {"image_slicer", {"pic.dds"}, 1, "Can't load file : pic.dds"},
        {"image_slicer", {"good/pic.tga", "more"}, 1, "syntax"},
        {"image_slicer", {"1_AA.tga"}, 1, "Can't open output file 1_AA.tga : it is the input"},
        {"image_slicer", {"1_aa.tga"}, 1, "Can't open output file 1_AA.tga : it is the input"},
        {"image_shrinker", {"good/pic.tga", "out.tga", "3"}, 255, "divideRatio must be a powerOf2"},
        {"image_shrinker", {"good/pic.tga", "out.tga", "8"}, 255, "Error: "},
        {"image_shrinker", {"out.tga", "out.tga", "2"}, 255, "Error: Bad File Format"},
        {"image_shrinker", {"bad/cut.tga", "out.tga", "2"}, 255, "bad/cut.tga"},
        {"atlas_packer", {"out"}, 255, "USAGE : atlas_packer"},
        {"atlas_packer", {"out", "none"}, 255, "ERROR : directory none does not exist"},
        {"atlas_packer", {"out", "empty"}, 255, "ERROR : no picture in the directories"},
        {"atlas_packer", {"-spic.dds", "out"}, 255, "ERROR : no picture in the directories"},
        {"atlas_packer", {"good/pic.tga", "good"}, 255, "would be written over the picture good/pic.tga"},
        {"atlas_packer", {"GOOD\\pic.tga", "GOOD"}, 255, "would be written over the picture"},
        {"atlas_packer", {"ui.txt", "good"}, 255, "ui.txt would be written over by its own coordinates"},
        {"atlas_packer", {"out", "good", "bad"}, 255, "ERROR :bad/cut.tga"},
        {"atlas_packer", {"out", "shallow"}, 255, "rgb.tga is using 24 bits colors"},
        {"atlas_packer", {"out", "long"}, 255, "ERROR :line.tga does not fit"},
        {"atlas_packer", {"out", "void"}, 255, "ERROR :void/flat.dds has no pixels"},
        {"atlas_packer", {"none/out", "good"}, 255, "ERROR: Cannot write tga file : none/out.tga"},
        {"atlas_packer", {"-snone.txt", "out", "good"}, 255, "ERROR : could not open file none.txt"},
        {"atlas_packer", {"out", "split"}, 255, "ERROR : the name of split/grey\nwall.tga spans lines"},
        {"atlas_packer", {"out", "return"}, 255, "ERROR : the name of return/b\r.tga spans lines"},
    };
    for (const auto &[program, arguments, status, message] : cases)
    {
        const CRunResult result = run(program, arguments);
        EXPECT_EQ(result.Status, status) << message;
        EXPECT_TRUE(result.says(message)) << message << " is not in " << result.Output;
        // Checked after each case and not once at the end, so that a failure names the command
        // that touched the file.
        EXPECT_EQ(Dir.readText("out.tga"), "earlier") << message;
    }
    // These inputs were also named as outputs above. The comparison relies on noisePicture giving
    // the same pixels for the same arguments.
    EXPECT_EQ(Dir.readBytes("good/pic.tga"), tgaFileOf(noisePicture(4, 4)));
    EXPECT_EQ(Dir.readBytes("1_AA.tga"), tgaFileOf(noisePicture(4, 4)));
    EXPECT_EQ(Dir.readBytes("tinted/pic_usercolor.tga"), tgaFileOf(noisePicture(4, 4)));
    EXPECT_FALSE(Dir.has("ui.txt"));
}

TEST_F(AtlasPacker, HoldsEachPictureAtItsCoordinates)
{
    constexpr uint32 count = 20;
    // The factors spread the sizes over 1 to 19 by 1 to 13, mostly not square. Index 3, for
    // example, gives 1 + 21 % 19 = 3 by 1 + 15 % 13 = 3. The names have no extension, so the
    // packer has to know a picture by its content.
    for (uint32 index = 0; index < count; ++index)
        Dir.write("icons/" + std::to_string(index),
                  tgaFileOf(noisePicture(1 + index * 7 % 19, 1 + index * 5 % 13, index)));
    ASSERT_EQ(run("atlas_packer", {"atlas.PNG", "icons"}).Status, 0);

    const CBitmap atlas = readRGBA("atlas.PNG");
    const auto width = float(atlas.getWidth());
    const auto height = float(atlas.getHeight());
    std::istringstream lines(Dir.readText("atlas.txt"));
    for (uint32 line = 0; line < count; ++line)
    {
        std::string name;
        float left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_TRUE(lines >> name >> left >> top >> right >> bottom);
        // The coordinates are fractions of the atlas, so they are scaled back to pixels. The casts
        // cut fractions off, which means that the products have to come out whole.
        CBitmap crop = plainPicture(uint32((right - left) * width), uint32((bottom - top) * height), CRGBA());
        // The negative offset moves the rectangle's corner to (0, 0) of the crop; what falls
        // outside the crop is clipped.
        crop.blit(&atlas, -sint32(left * width), -sint32(top * height));
        EXPECT_EQ(colorsOf(crop), colorsOf(readRGBA("icons/" + name))) << name;
    }
}

TEST_F(AtlasPacker, OrdersPadsAndKeepsTheLinesOfASubset)
{
    Dir.write("icons/A.tga", tgaFileOf(plainPicture(2, 2, CRGBA::Red)));
    Dir.write("icons/b.tga", tgaFileOf(plainPicture(2, 2, CRGBA::Green)));
    Dir.write("icons/c.tga", tgaFileOf(plainPicture(4, 4, CRGBA::Blue)));
    ASSERT_EQ(run("atlas_packer", {"ui", "icons"}).Status, 0);
    // The atlas is 8 x 8, so the 4 x 4 picture spans half a side and the 2 x 2 ones a quarter. The
    // largest comes first, and b comes before A at equal size.
    EXPECT_EQ(Dir.readText("ui.txt"), "c.tga 0.000000000000 0.000000000000 0.500000000000 0.500000000000\n"
                                      "b.tga 0.500000000000 0.000000000000 0.750000000000 0.250000000000\n"
                                      "A.tga 0.000000000000 0.500000000000 0.250000000000 0.750000000000\n");
    // The green picture covers (4, 0) to (5, 1), yet (7, 3) is green too: its border color fills
    // the rest of its 4 x 4 cell. The cell that starts at (4, 4) belongs to no picture and keeps
    // the default color.
    EXPECT_EQ(readRGBA("ui.tga").getPixelColor(7, 3), CRGBA::Green);
    EXPECT_EQ(readRGBA("ui.tga").getPixelColor(4, 4), CRGBA());

    Dir.remove("icons/b.tga");
    Dir.remove("icons/c.tga");
    // The run reads its list from the very file that it writes, so the old lines must be taken in
    // first. Pictures that are gone keep their line and size but move to the origin: b went from
    // 0.5 to 0.75 and now goes from 0 to 0.25. The remaining picture fills its own atlas and is
    // listed in lower case.
    ASSERT_EQ(run("atlas_packer", {"-sui.txt", "ui", "icons"}).Status, 0);
    EXPECT_EQ(Dir.readText("ui.txt"), "c.tga 0.000000000000 0.000000000000 0.500000000000 0.500000000000\n"
                                      "b.tga 0.000000000000 0.000000000000 0.250000000000 0.250000000000\n"
                                      "a.tga 0.000000000000 0.000000000000 1.000000000000 1.000000000000\n");
}

TEST_F(AtlasPacker, KeepsTheLineOfAPictureNamedWithBlanksInASubset)
{
    Dir.write("icons/b.tga", tgaFileOf(plainPicture(4, 4, CRGBA::Green)));
    // Two blanks in a row would shrink to one if the line were split into words and joined again,
    // and the name would then no longer match its picture.
    Dir.write("icons/Big  icon.tga", tgaFileOf(plainPicture(4, 4, CRGBA::Blue)));
    ASSERT_EQ(run("atlas_packer", {"ui", "icons"}).Status, 0);
    EXPECT_EQ(Dir.readText("ui.txt"), "Big  icon.tga 0.000000000000 0.000000000000 0.500000000000 1.000000000000\n"
                                      "b.tga 0.500000000000 0.000000000000 1.000000000000 1.000000000000\n");

    Dir.remove("icons/b.tga");
    ASSERT_EQ(run("atlas_packer", {"-sui.txt", "ui", "icons"}).Status, 0);
    EXPECT_EQ(Dir.readText("ui.txt"), "big  icon.tga 0.000000000000 0.000000000000 1.000000000000 1.000000000000\n"
                                      "b.tga 0.000000000000 0.000000000000 0.500000000000 1.000000000000\n");
}

TEST_F(ImageSlicer, CellsReassembleToThePicture)
{
    const CBitmap picture = noisePicture(30, 20);
    Bytes file = tgaFileOf(picture);
    // Bytes 8 to 11 of a TGA header hold the x and y origin. Cells are 160 pixels wide, so x =
    // 4150 lies 150 pixels into column 25, which is AZ, and the picture runs on into column 26,
    // BA. With y = 150 it crosses into the second row as well.
    std::ranges::copy(CBytes().u16(25 * 160 + 150, 150).bytes(), file.begin() + 8);
    Dir.write("land.tga", file);
    ASSERT_EQ(run("image_slicer", {"land.tga"}).Status, 0);

    // Puts the four parts together again: 10 columns from AZ and 20 from BA, 10 rows from row 1
    // and 10 from row 2.
    CBitmap whole = plainPicture(30, 20, CRGBA());
    whole.blit(readRGBA("1_AZ.tga"), 150, 150, 10, 10, 0, 0);
    whole.blit(readRGBA("1_BA.tga"), 0, 150, 20, 10, 10, 0);
    whole.blit(readRGBA("2_AZ.tga"), 150, 0, 10, 10, 0, 10);
    const CBitmap last = readRGBA("2_BA.tga");
    whole.blit(last, 0, 0, 20, 10, 10, 10);
    // The cells hold 16 bit colors, so the original passes through a 16 bit file before the
    // comparison.
    EXPECT_EQ(colorsOf(whole), colorsOf(loadPicture(tgaFileOf(picture, 16))));
    // Within the 160 x 160 pixels of the cell the part without picture is black; beyond the cell
    // the image is white.
    EXPECT_EQ(last.getPixelColor(159, 159), CRGBA::Black);
    EXPECT_EQ(last.getPixelColor(160, 255), CRGBA::White);

    // Column 255 is 9 * 26 + 21, hence JV, the last that can be named. The picture starts 150
    // pixels into it and needs column 256 too, which is refused after the first cell has been
    // written.
    std::ranges::copy(CBytes().u16(255 * 160 + 150, 0).bytes(), file.begin() + 8);
    Dir.write("land.tga", file);
    EXPECT_TRUE(run("image_slicer", {"land.tga"}).says("Too large image"));
    EXPECT_TRUE(Dir.has("1_JV.tga"));
}

TEST_F(ImageShrinker, KeepsTheDepthOfAnyInput)
{
    Dir.write("rgb.tga", tgaFileOf(noisePicture(100, 60), 24));
    ASSERT_EQ(run("image_shrinker", {"rgb.tga", "rgb.tga", "8"}).Status, 0);
    // 100 / 8 and 60 / 8 drop their remainders, which leaves 12 x 7 pixels of 3 bytes after the 18
    // byte header. Input and output are one file, so the whole picture must be read before writing
    // starts.
    EXPECT_EQ(Dir.readBytes("rgb.tga").size(), 18U + 12 * 7 * 3);

    writeGrey("grey.tga", 2, 70);
    ASSERT_EQ(run("image_shrinker", {"grey.tga", "out.tga", "2"}).Status, 0);
    // Type 3 is an uncompressed grey TGA. Nine zero bytes cover the color map fields and the
    // origin, then come the size of 1 x 1, a depth of 8 bits, the descriptor and the one pixel.
    EXPECT_EQ(Dir.readBytes("out.tga"), CBytes().u8(0, 0, 3).fill(9).u16(1, 1).u8(8, 0, 70).bytes());

    // 0xF800 is pure red in 5-6-5 bits, and index bits of 0 pick this first color for all 16
    // pixels.
    Dir.write("red.dds", ddsHeader("DXT1", 4, 4, 1).u16(0xF800, 0).u32(0));
    ASSERT_EQ(run("image_shrinker", {"red.dds", "out.tga", "2"}).Status, 0);
    EXPECT_EQ(Dir.readBytes("out.tga"), tgaFileOf(plainPicture(2, 2, CRGBA::Red), 24));
}
