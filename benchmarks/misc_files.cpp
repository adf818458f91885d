/*
 * Checks that file access keeps its speed at scale: reading a large vector through the stream
 * layer against a bare read, and the cost per name or folder in CPath as its tables grow. The
 * CPath tables are shared by the whole process, so each helper empties what it filled before the
 * next measurement.
 */
#include "support/goal.h"
#include "support/packs.h"
#include "support/temp_dir.h"
#include "wyx/misc/file/big_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/runtime/app_context.h"

#include <cstdio>
#include <vector>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// Looks up the same number of names, spread over a table of `fileCount`.
double lookupSeconds(int fileCount)
{
    constexpr int NameCount = 1000;
    TMembers members;
    for (int number = 0; number < fileCount; ++number)
        members.emplace_back("texture_" + std::to_string(number) + ".dds", "");
    const CTempDir dir;
    CPath::addSearchFile(dir.write("names.vpa", archiveOf(members)));

    const double seconds = bestSeconds(
        [&]
        {
            for (int round = 0; round < 100; ++round)
            {
                // The stride spreads the 1000 names over the whole table: with 100,000 files it is
                // 100, giving names 0, 100, up to 99,900. `fileCount` must be at least NameCount,
                // or the stride becomes 0 and one name is looked up again and again.
                for (int name = 0; name < NameCount; ++name)
                    benchmark::DoNotOptimize(CPath::lookup(members[name * (fileCount / NameCount)].first));
            }
        });
    // Leaves no names behind for the next call, whose table size must be its own `fileCount`.
    CPath::clearMap();
    return seconds;
}

/// Adds `folderCount` folders that each hold a file of the same name, as searched or as alternative folders, and
/// gives the time for one folder.
double sameNameSeconds(int folderCount, bool alternative)
{
    const CTempDir dir;
    for (int folder = 0; folder < folderCount; ++folder)
        dir.write("tree/" + std::to_string(folder) + "/readme.txt", "");
    const double seconds = bestSeconds(
        [&]
        {
            // Clearing is part of the timed work, because every run has to start from empty
            // tables.
            CPath::addSearchPath(dir / "tree", true, alternative);
            CPath::clearMap();
            CPath::clearAlternativeDirectories();
        });
    // The time per folder stays level if adding is linear; if each folder were compared with all
    // earlier ones, 16,000 folders would cost about 8 times as much each as 2,000.
    return seconds / folderCount;
}

} // namespace

WYX_GOAL(FileStreamVector)
{
    const CTempDir dir;
    const std::string path = dir / "numbers";
    // 16 << 20 is 16,777,216 floats, or 64 MB.
    std::vector<float> numbers(16 << 20, 1.5f);
    writeRecord(path, numbers);

    const std::vector<double> seconds = bestSecondsInTurns(
        {[&]
         {
             std::FILE *file = std::fopen(path.c_str(), "rb");
             benchmark::DoNotOptimize(std::fread(numbers.data(), sizeof(float), numbers.size(), file));
             std::fclose(file);
         },
         [&] { readRecord(path, numbers); }},
        3);
    // Bare time over stream time is a relative speed, so 0.5 lets the stream take twice as long.
    reportAtLeast("speed of a vector from a file stream, against a bare read", seconds[0] / seconds[1], 0.5);
}

WYX_GOAL(PathLookup)
{
    IWyxContext::getInstance();
    const double few = lookupSeconds(1000);
    reportAtMost("cost of a look-up among 100,000 files, against 1,000", lookupSeconds(100'000) / few, 2);
}

WYX_GOAL(PathSameNames)
{
    IWyxContext::getInstance();
    for (const bool alternative : {false, true})
    {
        const double few = sameNameSeconds(2000, alternative);
        reportAtMost(alternative ? "cost of an alternative folder among 16,000, against 2,000"
                                 : "cost of a file whose name 16,000 files hold, against 2,000",
                     sameNameSeconds(16'000, alternative) / few, 2);
    }
}
