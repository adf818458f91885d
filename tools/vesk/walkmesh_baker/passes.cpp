#include "vesk/walkmesh_baker/passes.h"

#include "vesk/walkmesh_baker/prim_checker.h"
#include "wyx/misc/log/debug.h"

namespace KVVESK
{

bool moulineZones(const CBakerSettings &settings)
{
    constexpr const char *GridDirectory = "./";
    CPrimChecker primChecker(settings);
    if (settings.CheckPrims &&
        !primChecker.build(settings.LevelDesignWorldPath, settings.IgLandPath, settings.IgVillagePath, GridDirectory))
        return false;
    bool succeeded = !primChecker.hasMetDamagedObjects();
    primChecker.load(GridDirectory);

    if (settings.ProcessAllPasses)
    {
        for (const std::string &zoneName : settings.Zones)
        {
            kvinfo("Generate final .lr for zone %s", zoneName.c_str());
            succeeded &= processAllPasses(zoneName, settings, primChecker);
        }
    }

    if (settings.ProcessGlobal)
    {
        kvinfo("Process .gr and .rbank");
        succeeded &= processGlobalRetriever(settings);
    }
    return succeeded;
}

} // namespace KVVESK
