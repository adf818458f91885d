#include "vesk/walkmesh_baker/passes.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/file_displayer.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/runtime/time.h"
#include "wyx/platform/heap.h"

#include <array>
#include <cstdlib>

using namespace KVMISC;
using namespace KVVESK;

namespace
{

/// Copies every log into the program's own file while it lives.
class CRunLog
{
public:
    CRunLog() : _File(getLogDirectory() + "evallog.log", true)
    {
        for (CLog *log : _Logs)
            log->addDisplayer(&_File);
    }

    ~CRunLog()
    {
        for (CLog *log : _Logs)
            log->removeDisplayer(&_File);
    }

private:
    std::array<CLog *, 5> _Logs{&*DebugLog, &*ErrorLog, &*WarningLog, &*InfoLog, &*AssertLog};
    CFileDisplayer _File;
};

void reportTime(sint64 milliseconds)
{
    const sint32 seconds = sint32(milliseconds / 1000);
    kvinfo("total computation time: %d days, %d hours, %d minutes and %d seconds", seconds / 86400,
           seconds % 86400 / 3600, seconds % 3600 / 60, seconds % 60);
}

bool configure(CBakerSettings &settings, const std::vector<std::string> &arguments)
{
    try
    {
        settings = initMoulinette();
        settings.applyArguments(arguments);
        settings.check();
        return true;
    }
    catch (const Exception &exception)
    {
        kvwarning("Problem in config file : %s\n", exception.what());
        return false;
    }
}

/// A zone's landscape, the blocks of its faces included, is freed before its elements are made, and each zone's memory
/// before the next zone's: kept in the heap, those pages are written again without the system faulting each one in a
/// second time. It costs a few megabytes of peak memory where the kept blocks do not fit what follows.
constexpr size_t KeptHeapBlocks = 16 << 20;

int run(const std::vector<std::string> &arguments)
{
    KVPLATFORM::keepFreedBlocksBelow(KeptHeapBlocks);
    setupDebugLogs();
    InfoLog->addNegativeFilter("adding the path");
    const CRunLog runLog;
    ErrorLog->removeDisplayer("DEFAULT_MBD");

    CBakerSettings settings;
    if (!configure(settings, arguments))
        return EXIT_FAILURE;

    try
    {
        const sint64 start = CTime::getLocalTime();
        const bool succeeded = moulineZones(settings);
        if (settings.Verbose)
            reportTime(CTime::getLocalTime() - start);
        return succeeded ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    catch (const Exception &exception)
    {
        kvwarning("main trapped an exception: '%s'\n", exception.what());
        return EXIT_FAILURE;
    }
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
