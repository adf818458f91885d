/*
 * Checks sliced noise by drawing it through a recording driver and reading the recorded vertices
 * back. The volume lies in one texture as a grid of depth slices, so a recorded texture
 * coordinate, less its place inside a slice, names the slice, while vertex and material alpha give
 * its weight. A depth between two slices is blended in one pass with two sets of coordinates, or
 * in two passes with a quad for each slice, and both must weigh the slices alike. The last test
 * reads the bytes of a cloud shape mask, which is also laid out in slices.
 */
#include "support/3d/recording_driver.h"
#include "support/log_capture.h"
#include "wyx/3d/cloud/cloud_shape_mask.h"
#include "wyx/3d/cloud/sliced_noise.h"
#include "wyx/misc/log/debug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

TEST(SlicedNoise, SizesArePowersOfTwoFrom4To64AndDepthSetsTheGrid)
{
    const struct
    {
        uint32 Asked[3];
        uint32 Made[3];
        uint32 Columns;
        uint32 Rows;
    } cases[] = {{{100, 2, 32}, {64, 4, 32}, 4, 8}, {{5, 64, 64}, {8, 64, 64}, 8, 8}, {{4, 4, 16}, {4, 4, 16}, 4, 4}};
    // Sizes go up to a power of two and are held within 4 to 64: 5 becomes 8, 2 becomes 4 and 100
    // becomes 64. In the first case 32 slices need a grid of 4 x 8, so slices of 64 x 4 fill a
    // texture of 256 x 32.
    for (const auto &[asked, made, columns, rows] : cases)
    {
        CRecordingDriver driver;
        CSlicedNoise noise(&driver);
        noise.init(asked[0], asked[1], asked[2]);
        EXPECT_EQ(noise.getWidth(), made[0]);
        EXPECT_EQ(noise.getHeight(), made[1]);
        EXPECT_EQ(noise.getDepth(), made[2]);
        EXPECT_EQ(noise.getGrid().Columns, columns);
        EXPECT_EQ(noise.getGrid().Rows, rows);
        EXPECT_EQ(noise.getTexture()->getWidth(), made[0] * columns);
        EXPECT_EQ(noise.getTexture()->getHeight(), made[1] * rows);
    }
}

/// The weight that a drawn cell gives each slice of the noise, as a fraction of full alpha.
struct CCellWeights
{
    std::map<uint32, float> BySlice;
};

// Finds the slice by comparing the offset with that of each slice in turn, with a tolerance for
// the rounding of the coordinates. An offset that matches none fails the test but still yields
// slice 0, so the caller runs on.
uint32 findSlice(const CSlicedNoise &noise, const CUV &offset)
{
    for (uint32 slice = 0; slice < noise.getDepth(); ++slice)
        if (std::abs(noise.getSliceOffset(slice).u - offset.u) < 1e-5f &&
            std::abs(noise.getSliceOffset(slice).v - offset.v) < 1e-5f)
            return slice;
    ADD_FAILURE() << "The texture coordinates start at no slice";
    return 0;
}

/// One grid of 8 cells, at depths 0, 9/64, 18/64... of the noise, drawn with one pass or two.
std::vector<CCellWeights> drawCells(bool onePass, float intensity)
{
    CRecordingDriver driver;
    // The noise picks its path by this capability, so it is set before the noise is created.
    driver.Caps.CloudShader = onePass;
    CSlicedNoise noise(&driver);
    noise.init(64, 64, 32);
    EXPECT_EQ(noise.isSinglePass(), onePass);
    // The depth range of 8 x 9/64 is shared by 8 cells, which puts them 9/64 apart. Cell 7 then
    // lies at 63/64, beyond the start of the last slice, so the wrap to the first slice is drawn
    // too.
    noise.renderGrid(4, 2, 16, 16, 0.25f, 0.5f, 0, 1, 1, 8 * (1.f / 8 + 1.f / 64), intensity);
    noise.flush();
    EXPECT_EQ(driver.Draws.size(), 1u);
    const CRecordingDriver::CDraw &draw = driver.Draws.front();
    // The grid starts at (0.25, 0.5) within a slice. A slice covers 1/4 of the texture's width and
    // 1/8 of its height, so taking this scaled corner away from a recorded coordinate leaves the
    // offset of the slice.
    const CUV firstCorner(0.25f / 4, 0.5f / 8);

    std::vector<CCellWeights> cells(8);
    // One pass carries the intensity in the material and uses the vertex alpha to split it between
    // the two slices. With two passes the vertex alpha holds the whole weight, so the factor is 1.
    const float materialAlpha = onePass ? float(draw.Material.getColor().A) / 255 : 1;
    for (uint32 quad = 0; quad < draw.getPrimitiveCount(); ++quad)
    {
        const uint32 corner = 4 * quad;
        // Two passes record two quads in a row for each cell, so quads 6 and 7 both belong to cell
        // 3.
        const uint32 cell = onePass ? quad : quad / 2;
        EXPECT_EQ(draw.Positions[corner], CVector(float(16 * (cell % 4)), float(16 * (cell / 4)), 0));
        const float alpha = float(draw.Colors[corner].A) / 255;
        const uint32 first = findSlice(noise, draw.UVs[corner] - firstCorner);
        cells[cell].BySlice[first] += alpha * materialAlpha;
        if (onePass)
            cells[cell].BySlice[findSlice(noise, draw.UVs1[corner] - firstCorner)] += (1 - alpha) * materialAlpha;
    }
    return cells;
}

TEST(SlicedNoise, OnePassAndTwoPassesGiveEachCellTheSameSlicesAndAlpha)
{
    const std::vector<CCellWeights> onePass = drawCells(true, 0.5f);
    const std::vector<CCellWeights> twoPasses = drawCells(false, 0.5f);
    for (uint32 cell = 0; cell < 8; ++cell)
    {
        float sum = 0;
        for (const auto &[slice, weight] : onePass[cell].BySlice)
        {
            // A missing slice makes at() throw, so the two passes must also draw a slice whose
            // weight is 0, as in the cells that lie on a boundary. The tolerance allows for alpha
            // being rounded to 8 bits more than once.
            EXPECT_NEAR(twoPasses[cell].BySlice.at(slice), weight, 2.f / 255) << cell << ' ' << slice;
            sum += weight;
        }
        EXPECT_NEAR(sum, 0.5f, 2.f / 255) << cell;
    }
    // Cell k lies at depth 9k/64, in slice 4.5k: on a boundary for an even k, halfway for an odd one.
    EXPECT_NEAR(onePass[0].BySlice.at(0), 0.5f, 1.f / 255);
    EXPECT_NEAR(onePass[2].BySlice.at(9), 0.5f, 1.f / 255);
    EXPECT_NEAR(onePass[1].BySlice.at(4), 0.25f, 1.f / 255);
    EXPECT_NEAR(onePass[1].BySlice.at(5), 0.25f, 1.f / 255);
    // Cell 7 lies in slice 31.5, so slices 31 and 32 get half of 0.5 each, and 32 wraps to 0.
    EXPECT_NEAR(onePass[7].BySlice.at(31), 0.25f, 1.f / 255);
    EXPECT_NEAR(onePass[7].BySlice.at(0), 0.25f, 1.f / 255) << "the last slice blends with the first";
}

TEST(SlicedNoise, TheLastSliceBlendsWithTheFirstAndADepthJustBelowOneStaysInRange)
{
    CRecordingDriver driver;
    driver.Caps.CloudShader = true;
    CSlicedNoise noise(&driver);
    noise.init(8, 8, 16);
    const std::array positions{CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0), CVector(0, 1, 0)};
    const std::array uvs{CUV(0, 0), CUV(1, 0), CUV(1, 1), CUV(0, 1)};
    noise.renderQuad(positions, uvs, 15.5f / 16, 1);
    noise.renderQuad(positions, uvs, std::nextafter(1.f, 0.f), 1);
    // Bringing the smallest negative depth into 0 to 1 by adding 1 rounds to exactly 1 in a float.
    // That would name slice 16, one past the end, where slice 15 is expected.
    noise.renderQuad(positions, uvs, -std::nextafter(0.f, 1.f), 1);
    noise.flush();
    const CRecordingDriver::CDraw &draw = driver.Draws.at(0);
    ASSERT_EQ(draw.getPrimitiveCount(), 3u);
    for (uint32 quad = 0; quad < 3; ++quad)
    {
        EXPECT_EQ(findSlice(noise, draw.UVs[4 * quad]), 15u) << quad;
        EXPECT_EQ(findSlice(noise, draw.UVs1[4 * quad]), 0u) << quad;
    }
    // Halfway between slices the alpha is 127.5, which is cut to 127.
    EXPECT_EQ(draw.Colors[0].A, 127);
}

TEST(SlicedNoise, ADepthThatIsNoFiniteNumberIsDrawnAsDepth0)
{
    for (const bool onePass : {true, false})
    {
        CRecordingDriver driver;
        driver.Caps.CloudShader = onePass;
        CSlicedNoise noise(&driver);
        noise.init(8, 8, 16);
        const std::array positions{CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0), CVector(0, 1, 0)};
        const std::array uvs{CUV(0, 0), CUV(1, 0), CUV(1, 1), CUV(0, 1)};
        // Depth 0 is drawn first and serves as the reference for the others. Converting an
        // infinity or a NaN to an integer is undefined in C++, so these depths have to be caught
        // before a slice is computed.
        for (const float w : {0.f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()})
            noise.renderQuad(positions, uvs, w, 1);
        noise.flush();
        const CRecordingDriver::CDraw &draw = driver.Draws.at(0);
        const uint32 quadsEach = onePass ? 1 : 2;
        ASSERT_EQ(draw.getPrimitiveCount(), 4 * quadsEach);
        // Starts behind the quads of depth 0 and compares each corner with its counterpart there:
        // with two passes, corner 13 is compared with corner 5.
        for (uint32 corner = 4 * quadsEach; corner < draw.Colors.size(); ++corner)
        {
            const uint32 atZero = corner % (4 * quadsEach);
            EXPECT_EQ(draw.UVs[corner], draw.UVs[atZero]) << onePass << ' ' << corner;
            EXPECT_EQ(draw.Colors[corner], draw.Colors[atZero]) << onePass << ' ' << corner;
        }
        EXPECT_EQ(draw.Colors[0].A, 255) << onePass;
    }
}

TEST(SlicedNoise, AGridOfMoreVerticesThan32BitsCountWarnsAndIsNotDrawn)
{
    // 65536 x 65537 cells wrap to 65536 in 32 bits.
    for (const bool onePass : {true, false})
    {
        CRecordingDriver driver;
        driver.Caps.CloudShader = onePass;
        CSlicedNoise noise(&driver);
        noise.init(8, 8, 16);
        const CLogCapture warnings(*WarningLog);
        noise.renderGrid(65536, 65537, 1, 1, 0, 0, 0, 1, 1, 1, 1);
        noise.flush();
        EXPECT_EQ(warnings.count("a grid of 65536 x 65537 cells has more vertices than a buffer can count"), 1);
        // A wrapped count would pass for a grid of 65536 cells and draw those.
        EXPECT_EQ(driver.countTriangles(), 0u) << onePass;
    }
}

TEST(CloudShapeMask, Is32AtTheCentreAndGrowsTo255OnTheEllipsoid)
{
    CCloudShapeMask mask;
    mask.init(64, 32, 32);
    ASSERT_EQ(mask.Texture->getWidth(), 256u);
    ASSERT_EQ(mask.Texture->getHeight(), 256u);
    const uint8 *bytes = mask.Texture->getPointer();
    // The 32 slices of 64 x 32 bytes lie in 4 columns and 8 rows, so slice 16 starts at column 0
    // of texture row 128.
    const auto at = [&](uint32 slice, uint32 x, uint32 y)
    { return bytes[(y + 32 * (slice / 4)) * 256 + x + 64 * (slice % 4)]; };
    // The sample lies half a texel off the centre on each axis, which adds about 0.49 to 32 and is
    // cut off again.
    EXPECT_EQ(at(16, 32, 16), 32);
    EXPECT_EQ(at(0, 0, 0), 255);
    EXPECT_EQ(at(16, 0, 0), 255) << "outside the ellipsoid";
    // The top slice at the centre: ((0.5 - 16)^2 + 0.25 / 4 + 0.25) / 256 of the way out.
    EXPECT_EQ(at(0, 32, 16), uint8((240.25f / 256 + 0.25f / 1024 + 0.25f / 256) * 223 + 32));
}

} // namespace
