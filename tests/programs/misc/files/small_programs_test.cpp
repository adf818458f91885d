#include "support/run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace KVTEST;

namespace
{

/// The reports alone, without the progress.
CRunResult harvest(const CTempDir &dir)
{
    return runCommand({"sh", "-c", "exec \"$0\" ext inputs available >/dev/null", programPath("name_harvester")},
                      dir.path());
}

} // namespace

TEST(NameHarvester, ReportsMissingAndUnusedNamesOfTextAndBinaryFiles)
{
    const CTempDir dir;
    dir.write("ext", ".TGA\r\n.dds\r\n");
    dir.write("inputs", "text\nbinary\nempty\n");
    dir.write("available", "  Maps/Rock.dds\nold/rock.dds\nsky.tga\nidle.tga\nnote.txt\na b.tga\nlast.tga  ");
    dir.write("empty", "");
    dir.write("text", "\xE9 <Textures/Rock.TGA> gone.tga.txt lost.dds");
    dir.write(
        "binary",
        CBytes().u8(0).str(" c:\\my maps\\Sky.tga ").str("two words.tga").str("last.tga").u32(99).text("cut.tga"));

    const CRunResult run = harvest(dir);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Output, "DUBLING: rock.dds old/rock.dds\nINVALIDE EXT: note.txt\nINVALIDE NAME: a b.tga\n"
                          "MISSING: lost.dds (needed by file text)\nUNUSED: idle.tga\n");
    // The report is the result, so a report that cannot be written is a failure.
    const CRunResult lost = runCommand(
        {"sh", "-c", "exec \"$0\" ext inputs available 2>/dev/full", programPath("name_harvester")}, dir.path());
    EXPECT_EQ(lost.Status, 1);

    dir.remove("empty");
    EXPECT_TRUE(harvest(dir).failedCleanly());
    // No input to scan: nothing is reported unused.
    dir.write("inputs", "");
    const CRunResult nothing = harvest(dir);
    EXPECT_TRUE(nothing.failedCleanly() && nothing.Output.find("UNUSED") == std::string::npos) << nothing.Output;
    dir.write("inputs", "");
    dir.write("ext", "tga\n");
    EXPECT_TRUE(harvest(dir).failedCleanly());
    // Nothing to look for: no available file is called invalid.
    dir.write("inputs", "text\n");
    dir.write("ext", "");
    const CRunResult blind = harvest(dir);
    EXPECT_TRUE(blind.failedCleanly() && blind.Output.find("INVALIDE") == std::string::npos) << blind.Output;
}

TEST(WatchdogRunner, TellsHowTheCommandEnded)
{
    const CTempDir dir;
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"1000"}, 0},
        {{"1000", "./no such program"}, 0},
        {{"-1", "false"}, 1},
        {{"60000", "touch", "two words; $x"}, 1},
        {{"50", "env", "--ignore-signal=TERM", "sleep", "600"}, 2},
        // Too large for a 32-bit count: no limit, not what is left of it.
        {{"4294967296", "true"}, 1},
        {{"99999999999999999999", "true"}, 1}};
    for (const auto &[arguments, status] : cases)
        EXPECT_EQ(runTool("watchdog_runner", arguments, dir.path()).Status, status) << arguments.back();
    EXPECT_TRUE(dir.has("two words; $x"));

    // The command holds the terminal, so an interrupt typed there reaches it alone; the script that runs it stops too.
    // Each script runs in bash, whatever shell the terminal's own command line is given to.
    dir.write("interrupt.sh", "echo began\nfor i in 1 2; do \"" + programPath("watchdog_runner") +
                                  "\" 1000 sh -c 'kill -INT $$'; echo went on; done\n");
    const CRunResult run = runCommand({"script", "-qec", "exec bash interrupt.sh", "/dev/null"}, dir.path());
    EXPECT_TRUE(run.says("began") && !run.says("went on")) << run.Output;
    // So is a quit, which ends watchdog_runner as well; bash ignores it.
    dir.write("quit.sh",
              "ulimit -c 0\n\"" + programPath("watchdog_runner") + "\" 1000 sh -c 'kill -QUIT $$'\necho status $?\n");
    const CRunResult quit = runCommand({"script", "-qec", "exec bash quit.sh", "/dev/null"}, dir.path());
    EXPECT_TRUE(quit.says("status 131")) << quit.Output;
    // So is a stop: the shell gets the terminal back, and the command goes on when the shell continues it.
    dir.write("stop.sh", "set -m\n\"" + programPath("watchdog_runner") +
                             "\" 5000 sh -c 'kill -TSTP $$; echo resumed'\necho stopped $?\nfg\n");
    const CRunResult stopped = runCommand({"script", "-qec", "exec bash stop.sh", "/dev/null"}, dir.path());
    EXPECT_TRUE(stopped.says("stopped 148") && stopped.says("resumed")) << stopped.Output;
    // Elsewhere it is the command's own end.
    EXPECT_EQ(runTool("watchdog_runner", {"1000", "sh", "-c", "kill -INT $$"}, dir.path()).Status, 1);
}

TEST(GridNeighbourLister, PrintsTheBlockColumnByColumn)
{
    const CTempDir dir;
    const auto list = [&](const char *zone) { return runTool("grid_neighbour_lister", {zone}, dir.path()); };
    EXPECT_EQ(list("12_az.zone").Output, "11_AY 12_AY 13_AY 11_AZ 12_AZ 13_AZ 11_BA 12_BA 13_BA ");
    EXPECT_EQ(list("1_AA").Output, "0_A@ 1_A@ 2_A@ 0_AA 1_AA 2_AA 0_AB 1_AB 2_AB ");
    for (const char *zone : {"12", "12_A", "_AB", "x_AB", "12_A1", "99999999999_AB"})
    {
        const CRunResult run = list(zone);
        EXPECT_TRUE(run.failedCleanly());
        EXPECT_EQ(run.Output, std::string("invalid zone name ") + zone + '\n');
    }
}
