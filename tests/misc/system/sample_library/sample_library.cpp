#include "wyx/misc/command/command.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/dynamic_library.h"

struct CSampleLibrary : KVMISC::IWyxLibrary
{
    void onLoaded(bool firstTime) override { kvinfo("loaded %d", firstTime); }
    void onUnloaded(bool lastTime) override { kvinfo("unloaded %d", lastTime); }
};

KV_LIBRARY_ENTRY(CSampleLibrary)

KV_COMMAND(test, sampleCommand, "do nothing", "")
{
    return true;
}
