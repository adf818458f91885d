#include "support/3d/zones.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/misc/math/random.h"
#include "wyx/platform/environment.h"
#include "wyx/platform/file_system.h"
#include "wyx/platform/process.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

using namespace KVMISC;
using namespace KVTEST;
using namespace std::chrono;

namespace
{

/// A program's run over inputs that a fixture writes; every output goes to "out/".
struct CJob
{
    const char *Program;
    std::vector<std::string> Arguments;
    std::function<void(const CTempDir &)> WriteInputs;
};

/// The outputs by their names in "out/".
using TOutputs = std::map<std::string, Bytes>;

/// When each run is killed, as a share of a whole run. Odd kills start from an empty folder, even ones from earlier
/// outputs.
constexpr double KillMoments[] = {0.03, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 1.0};

TOutputs outputsIn(const CTempDir &dir)
{
    TOutputs outputs;
    for (const std::string &name : dir.files("out"))
        outputs[name] = dir.readBytes("out/" + name);
    return outputs;
}

Bytes earlierContentOf(const std::string &name)
{
    const std::string text = "earlier " + name;
    return Bytes(text.begin(), text.end());
}

void resetOutputs(const CTempDir &dir, const TOutputs &fresh, bool withEarlier)
{
    dir.remove("out");
    dir.makeDir("out");
    if (withEarlier)
        for (const auto &[name, bytes] : fresh)
            dir.write("out/" + name, earlierContentOf(name));
}

/// Runs the job in `dir` with its output silenced, and kills it after `delay` unless it has ended by then.
void runKilled(const CTempDir &dir, const CJob &job, milliseconds delay)
{
    // The shell only changes folder and gives its place to the program, which is then the process killed.
    std::vector<std::string> command = {"/bin/sh", "-c", R"(cd "$0" && exec "$@" >/dev/null 2>&1)", dir.path(),
                                        programPath(job.Program)};
    command.insert(command.end(), job.Arguments.begin(), job.Arguments.end());
    KVPLATFORM::CChildProcess child;
    ASSERT_TRUE(child.start(command));
    if (child.wait(delay) == KVPLATFORM::CChildProcess::TWaitResult::TimedOut)
    {
        ASSERT_TRUE(child.kill());
    }
}

/// The output whose named temporary this is: its name, ".tmp" and a number.
std::optional<std::string> outputOfTemporary(const std::string &name, const TOutputs &fresh)
{
    const auto mark = name.rfind(".tmp");
    if (mark == std::string::npos || name.size() == mark + 4 ||
        name.find_first_not_of("0123456789", mark + 4) != std::string::npos || !fresh.contains(name.substr(0, mark)))
        return std::nullopt;
    return name.substr(0, mark);
}

/// Kills the job at moments spread over its run. After each kill every output is absent, its earlier self or the
/// complete one of a clean run. Nothing else is there but, beside an earlier output, the complete new one under a
/// temporary name, or any named temporary where the writers must fill them under their names (`leavesTemporaries`).
/// The run after the kills removes those and gives the clean outputs.
void expectKillsLeaveOldOrNew(const CTempDir &dir, const CJob &job, bool leavesTemporaries = false)
{
    job.WriteInputs(dir);
    dir.makeDir("out");
    const auto start = steady_clock::now();
    const CRunResult clean = runTool(job.Program, job.Arguments, dir.path());
    const auto wholeRun = steady_clock::now() - start;
    ASSERT_EQ(clean.Status, 0) << clean.Output;
    const TOutputs fresh = outputsIn(dir);
    ASSERT_FALSE(fresh.empty());

    for (std::size_t kill = 0; kill < std::size(KillMoments); ++kill)
    {
        const bool withEarlier = kill % 2 == 0;
        if (!leavesTemporaries || kill == 0)
            resetOutputs(dir, fresh, withEarlier);
        const auto delay = duration_cast<milliseconds>(wholeRun * KillMoments[kill]);
        runKilled(dir, job, delay);

        for (const auto &[name, bytes] : outputsIn(dir))
        {
            const std::string moment = " after " + std::to_string(delay.count()) + " ms of " + job.Program;
            if (const auto output = outputOfTemporary(name, fresh))
            {
                // No file can take an older one's place without a name of its own, so for the moment between its
                // naming and its renaming the finished file has two. A new output takes its name at once.
                EXPECT_TRUE(leavesTemporaries || (withEarlier && bytes == fresh.at(*output)))
                    << name << " is left" << moment;
                continue;
            }
            ASSERT_TRUE(fresh.contains(name)) << name << moment;
            EXPECT_TRUE(bytes == fresh.at(name) || bytes == earlierContentOf(name))
                << name << " is neither the earlier file nor the new one" << moment;
        }
    }

    // The lock that a writer holds tells a live temporary from a dead one; age proves it settled.
    for (const std::string &name : dir.files("out"))
        ASSERT_TRUE(KVPLATFORM::setModificationTime(dir / ("out/" + name), 1'000'000'000));
    const CRunResult next = runTool(job.Program, job.Arguments, dir.path());
    ASSERT_EQ(next.Status, 0) << next.Output;
    EXPECT_EQ(outputsIn(dir), fresh);
}

/// About 6 MB in 24 files that do not compress.
void writeLoosePack(const CTempDir &dir)
{
    CRandom random(7);
    for (int file = 0; file < 24; ++file)
    {
        std::string content(256 * 1024, '\0');
        for (char &byte : content)
            byte = static_cast<char>(random.next() >> 4);
        dir.write("data/part" + std::to_string(file) + ".bin", content);
    }
}

const CJob ArchivePacking = {"archive_packer", {"/p", "data", "out"}, writeLoosePack};

/// Slopes in every direction, so that no two patches are alike and the walkable ground comes in pieces.
float ridges(float x, float y)
{
    return 12 * std::sin(x / 17) * std::cos(y / 13) + 6 * std::sin((x - y) / 11);
}

const CJob TerrainStitching = {
    "terrain_stitcher", {"zones/1_AA.zone", "out/any.zonew"}, [](const CTempDir &dir) {
        writeZone(describeZone(zoneIdAt(0, 0), {.Cells = 16, .Cell = {8, 8}, .Height = ridges}), dir / "zones");
    }};

const CJob WalkmeshBaking = {"walkmesh_baker",
                             {},
                             [](const CTempDir &dir)
                             {
                                 for (const KV3D::CZoneInfo &zone : describeZones(
                                          zoneBlock(0, 0, 2, 1), {.Cells = 2, .Cell = {8, 8}, .Height = ridges}))
                                     writeZone(zone, dir / "zones", ".zonew");
                                 dir.write("walkmesh_baker.cfg", R"(
                                     ZonePath = "zones"; Pathes = {}; OutputRootPath = "out/";
                                     ProcessAllPasses = 1; UseZoneSquare = 1; ZoneUL = "1_AA"; ZoneDR = "1_AB";
                                     ProcessGlobal = 1; GlobalUL = "1_AA"; GlobalDR = "1_AB";
                                     GlobalRetriever = "world.gr"; RetrieverBank = "world.rbank";
                                 )");
                             }};

/// A writable folder on a file system that refuses unnamed files, where one is mounted.
std::optional<std::string> folderWithoutUnnamedFiles()
{
    std::vector<std::string> candidates = {std::filesystem::temp_directory_path().string()};
    // Only kinds that are known to refuse are tried, so that no folder is made where a folder means more.
    constexpr const char *Kinds[] = {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "fuseblk",
                                     "nfs",  "nfs4",  "cifs",  "smb3", "9p"};
    std::ifstream mounts("/proc/mounts");
    for (std::string line; std::getline(mounts, line);)
    {
        std::istringstream fields(line);
        std::string device, folder, kind;
        fields >> device >> folder >> kind;
        if (std::find(std::begin(Kinds), std::end(Kinds), kind) != std::end(Kinds) || kind.starts_with("fuse."))
            candidates.push_back(folder);
    }
    for (const std::string &folder : candidates)
        if (KVPLATFORM::isWritable(folder) && !KVPLATFORM::CFileHandle::createUnnamed(folder).isOpen())
            return folder;
    return std::nullopt;
}

} // namespace

TEST(KilledRuns, LeaveTheEarlierOutputsOrTheNewOnesAndNothingElse)
{
    for (const CJob *job : {&ArchivePacking, &TerrainStitching, &WalkmeshBaking})
    {
        SCOPED_TRACE(job->Program);
        const CTempDir dir;
        expectKillsLeaveOldOrNew(dir, *job);
    }
}

// The world pass of walkmesh_baker joins whatever zone files there are, earlier ones too, so it is not among these.
TEST(SizeLimitedRuns, NameTheFileThatDidNotFitAndLeaveTheEarlierOutputs)
{
    for (const CJob *job : {&ArchivePacking, &TerrainStitching})
    {
        SCOPED_TRACE(job->Program);
        const CTempDir dir;
        job->WriteInputs(dir);
        dir.makeDir("out");
        ASSERT_EQ(runTool(job->Program, job->Arguments, dir.path()).Status, 0);
        const TOutputs fresh = outputsIn(dir);
        const auto largest = std::max_element(fresh.begin(), fresh.end(),
                                              [](const auto &left, const auto &right)
                                              { return left.second.size() < right.second.size(); });
        ASSERT_GT(largest->second.size(), 4096U);

        // The limit counts blocks of 512 bytes; a write past it fails as on a full disk.
        resetOutputs(dir, fresh, true);
        std::vector<std::string> command = {"/bin/sh", "-c", R"(ulimit -f 8 && exec "$@")", "sh",
                                            programPath(job->Program)};
        command.insert(command.end(), job->Arguments.begin(), job->Arguments.end());
        const CRunResult limited = runCommand(command, dir.path());
        EXPECT_TRUE(limited.failedCleanly()) << limited.Status << '\n' << limited.Output;
        EXPECT_TRUE(limited.says("out/")) << limited.Output;
        for (const auto &[name, bytes] : outputsIn(dir))
            EXPECT_TRUE(fresh.contains(name) && (bytes == earlierContentOf(name) || bytes == fresh.at(name))) << name;
    }
}

TEST(KilledRuns, LeaveNamedTemporariesThatTheNextRunRemovesWhereFilesCannotBeUnnamed)
{
    const auto folder = folderWithoutUnnamedFiles();
    if (!folder)
        GTEST_SKIP() << "No writable file system here refuses unnamed files";

    // The temporary folder decides where the fixture is made.
    const auto previous = KVPLATFORM::getEnvironmentVariable("TMPDIR");
    KVPLATFORM::setEnvironmentVariable("TMPDIR", *folder);
    const CTempDir dir;
    previous ? KVPLATFORM::setEnvironmentVariable("TMPDIR", *previous)
             : KVPLATFORM::removeEnvironmentVariable("TMPDIR");
    expectKillsLeaveOldOrNew(dir, ArchivePacking, true);
}
