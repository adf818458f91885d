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
        uint32 baked = 0;
        for (const std::string &zoneName : settings.Zones)
        {
            kvinfo("Generate final .lr for zone %s", zoneName.c_str());
            const EZoneOutcome outcome = processAllPasses(zoneName, settings, primChecker);
            baked += outcome == EZoneOutcome::Baked ? 1 : 0;
            succeeded &= outcome != EZoneOutcome::Failed;
        }
        kvinfo("%u of %u zones baked", baked, static_cast<uint32>(settings.Zones.size()));
        // A few zones without a file are holes in the rectangle; all of them is a zone path that leads nowhere, and
        // a world linked from nothing would replace the last good one.
        if (baked == 0 && !settings.Zones.empty() && succeeded)
        {
            kvwarning("None of the %u zones has a zone file on the search paths: nothing was baked, and no world was "
                      "linked",
                      static_cast<uint32>(settings.Zones.size()));
            return false;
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
