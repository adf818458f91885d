#include "support/goal.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KVTEST;

namespace
{

/// What n log n allows from 10,000 to 100,000.
constexpr double TenfoldGrowthLimit = 12.5;

CRunResult runToSuccess(const std::vector<std::string> &command, const CTempDir &dir)
{
    CRunResult run = runCommand(command, dir.path());
    if (run.Status != 0)
        throw std::runtime_error(command.front() + " failed: " + run.Output);
    return run;
}

/// Writes `nameCount` empty sheets under sheets/.
void writeSheets(const CTempDir &dir, int nameCount)
{
    for (int number = 0; number < nameCount; ++number)
        dir.write("sheets/" + std::to_string(number) + ".item", "");
}

/// record_id_assigner over the sheets in `dir`, from an empty table.
std::function<void()> assignerRun(const CTempDir &dir)
{
    return [&dir]
    {
        dir.write("sheet_id.bin", "");
        runToSuccess({programPath("record_id_assigner"), "-osheet_id.bin", "sheets"}, dir);
    };
}

/// Writes a list of `nameCount` texture names and the files that name_harvester reads with it.
void writeNames(const CTempDir &dir, int nameCount)
{
    std::string names;
    for (int number = 0; number < nameCount; ++number)
        names += "texture_" + std::to_string(number) + ".dds\n";
    dir.write("extensions", ".dds\n");
    dir.write("inputs", "names\n");
    dir.write("names", names);
}

/// name_harvester over the names in `dir`.
std::function<void()> harvesterRun(const CTempDir &dir)
{
    return [&dir] { runToSuccess({programPath("name_harvester"), "extensions", "inputs", "names"}, dir); };
}

/// Times `run` over 100,000 names against 10,000, each set written by `write`, `turns` times in turns.
void reportTenfoldGrowth(const std::string &goal, void (*write)(const CTempDir &, int),
                         std::function<void()> (*run)(const CTempDir &), int turns)
{
    const CTempDir few;
    const CTempDir many;
    write(few, 10'000);
    write(many, 100'000);
    const std::vector<double> seconds = bestSecondsInTurns({run(many), run(few)}, turns, EWarmUp::None);
    reportAtMost(goal, seconds[0] / seconds[1], TenfoldGrowthLimit);
}

} // namespace

WYX_GOAL(ArchivePacker)
{
    const CTempDir dir;
    for (int number = 0; number < 5000; ++number)
        dir.write("data/" + std::to_string(number), std::string(8000, 'x'));

    const std::vector<std::string> pack = {programPath("archive_packer"), "/p", "data"};
    const double tar = bestSeconds([&] { runToSuccess({"tar", "cf", "data.tar", "data"}, dir); });
    reportAtMost("archive_packer on 5,000 files, against tar", bestSeconds([&] { runToSuccess(pack, dir); }) / tar,
                 1.2);

    std::filesystem::resize_file(dir / "data/0", 128 << 20);
    reportAtMost("archive_packer with a file of 128 MB, peak MB", runToSuccess(pack, dir).PeakMegabytes, 32);
}

WYX_GOAL(NameCounts)
{
    reportTenfoldGrowth("record_id_assigner on 100,000 names, against 10,000", writeSheets, assignerRun, 5);
    reportTenfoldGrowth("name_harvester on 100,000 names, against 10,000", writeNames, harvesterRun, 3);
}
