#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/displayer.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/runtime/time.h"
#include "wyx/platform/heap.h"
#include "zone_job.h"

#include <cstdio>
#include <cstdlib>

using namespace KVMISC;

namespace
{

const char *ProgramPath = "terrain_illuminator";

/// The heap of each worker thread is reserved in pieces of 64 MB. Growing by a whole piece makes it usable at once:
/// the workers' jobs allocate as they go, and would otherwise hold each other up asking for it a few pages at a time.
constexpr size_t HeapStep = 64 << 20;

/// Keeps the last warning, so that a failed run can end on its reason rather than on the progress that followed it.
class CLastWarning : public IDisplayer
{
public:
    std::string Message;

protected:
    void doDisplay(const CDisplayInfo &, const char *message) override { Message = message; }
};

bool runJob(const std::vector<std::string> &arguments, sint64 start)
{
    if (arguments.size() < 4)
    {
        std::printf("%s [zonein.zone] [zoneout.zone] [parameter_file] [dependancy_file] [-waterpatch bkupdir] \n",
                    ProgramPath);
        return asksForHelp(arguments);
    }

    KV3D::CZoneJob job{arguments[0], arguments[1], arguments[2], arguments[3], {}, start};
    if (arguments.size() == 6 && arguments[4] == "-waterpatch")
        job.WaterPatchBackupDir = arguments[5];
    return job.run();
}

int run(const std::vector<std::string> &arguments)
{
    const sint64 start = CTime::getLocalTime();
    KVPLATFORM::growHeapsInStepsOf(HeapStep);
    InfoLog->addNegativeFilter("adding the path");
    WarningLog->addNegativeFilter("continent.cfg");
    KV3D::register3dSerialClasses();

    CLastWarning lastWarning;
    WarningLog->addDisplayer(&lastWarning, true);
    const bool succeeded = runJob(arguments, start);
    WarningLog->removeDisplayer(&lastWarning);
    KV3D::printComputeTime(start, '\n');
    if (!succeeded && !lastWarning.Message.empty())
    {
        std::fflush(stdout);
        std::fputs(lastWarning.Message.c_str(), stderr);
    }
    return succeeded ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 0)
        ProgramPath = argv[0];
    return runProgram(argc, argv, run);
}
