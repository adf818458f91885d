/*
 * Runs command-line tools on input they have to reject and checks what a user would read. One test
 * prepares a temporary directory, runs each table row in it and expects a clean failure whose last
 * line ends on the reason. The other starts each tool through a symbolic link, so that its usage
 * text must show the name it was called by.
 */
#include "support/3d/terrain_lighting.h"
#include "support/3d/zones.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace KVTEST;

namespace
{

/// The last line that is not empty.
std::string lastLine(const std::string &output)
{
    // Trailing line ends and spaces go first, otherwise the search below would find the final line
    // end and return an empty string.
    std::string text = output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    // A carriage return also starts a line here, so "10%\rERROR x\n" gives "ERROR x".
    const size_t start = text.find_last_of("\r\n");
    return start == std::string::npos ? text : text.substr(start + 1);
}

} // namespace

TEST(FailedRuns, FailAndEndOnTheirReason)
{
    const CTempDir dir;
    dir.makeDir("empty");
    dir.makeDir("props");
    // This folder is not empty, yet holds nothing with the wanted extension.
    dir.write("notes/readme.txt", "no texture information here");
    // The zones, the dependency file and the light settings let terrain_illuminator get as far as
    // its output, which fails because nothing here creates the folder lit.
    for (const KV3D::CZoneInfo &zone : describeZones(zoneBlock(0, 0, 2, 1), {.Cell = {8, 8}}))
        writeZone(zone, dir / "zones");
    dir.write("1_ab.depend", R"(dependencies = {"1_aa"};)");
    dir.write("light.cfg", TerrainLightingKeys);

    const struct
    {
        const char *Program;
        std::vector<std::string> Arguments;
        const char *Reason;
        // Text that must not appear in the output, or null where the row has no such check.
        const char *Never;
    } cases[] = {
        {"tint_catalog_packer", {"missing", "out.hlsbank"}, "ERROR: No .hlsinfo file in missing", nullptr},
        {"tint_catalog_packer", {"empty", "out.hlsbank"}, "ERROR: No .hlsinfo file in empty", nullptr},
        {"tint_catalog_packer", {"notes", "out.hlsbank"}, "ERROR: No .hlsinfo file in notes", nullptr},
        {"terrain_seam_checker", {"missing", "0.1", "0.1"}, "ERROR: missing is not a directory", "errors were found"},
        {"terrain_illuminator",
         {"zones/1_AB.zone", "lit/1_AB.zonel", "light.cfg", "1_ab.depend"},
         "ERROR Can't open lit/1_AB.zonel for writing",
         nullptr},
    };
    for (const auto &[program, arguments, reason, never] : cases)
    {
        const CRunResult result = runTool(program, arguments, dir.path());
        EXPECT_TRUE(result.failedCleanly()) << program << ' ' << arguments[0] << '\n' << result.Output;
        // Only the end is compared, so a tool may print something in front of the reason on the
        // same line.
        EXPECT_TRUE(lastLine(result.Output).ends_with(reason)) << program << ' ' << arguments[0] << '\n'
                                                               << result.Output;
        EXPECT_TRUE(never == nullptr || !result.says(never)) << result.Output;
        EXPECT_FALSE(result.says("\r")) << program << ": progress drawn in place outside a terminal";
    }
}

TEST(FailedRuns, NameThemselvesInTheirUsageAsTheyWereCalled)
{
    const CTempDir dir;
    const std::string called = dir / "renamed";
    const struct
    {
        const char *Program;
        std::vector<std::string> Arguments;
        // Most rows expect the whole path of the link, shade_hull_maker only its file name.
        std::string Usage;
    } cases[] = {
        {"shade_hull_maker", {"in.shape"}, "   usage: renamed shape_in shape_out [facePercentage] [maxFaces] \n"},
        {"prop_reporter", {}, "usage : " + called + " file.ig\n"},
        {"tint_catalog_packer", {"info"}, "usage : " + called + " hlsinfo_dir output_name "},
        {"markup_bundler", {"-r"}, "Usage : " + called + " -u|-p [-r]\n"},
        {"terrain_prop_illuminator",
         {"in.zonel"},
         called + " [zonein.zonel] [igout.ig] [parameter_file] [dependancy_file]\n"},
        {"terrain_illuminator",
         {"in.zone"},
         called + " [zonein.zone] [zoneout.zone] [parameter_file] [dependancy_file] [-waterpatch bkupdir] \n"},
    };
    for (const auto &[program, arguments, usage] : cases)
    {
        // create_symlink fails on a name that exists, so the link of the previous row goes first.
        // On the first pass there is nothing to remove, which is not an error.
        std::filesystem::remove(called);
        std::filesystem::create_symlink(programPath(program), called);
        std::vector<std::string> command = {called};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const CRunResult result = runCommand(command, dir.path());
        EXPECT_TRUE(result.failedCleanly()) << program << '\n' << result.Output;
        EXPECT_TRUE(result.says(usage)) << program << '\n' << result.Output;
    }
}
