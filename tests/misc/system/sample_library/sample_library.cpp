/*
 * Gives the library tests something to load and unload at run time. It logs its loads and unloads
 * and brings a timer, a class and a command, so a test can check what is left in the program once
 * the library is gone. Its extern "C" names can be looked up as symbols.
 */
#include "wyx/misc/command/command.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/app_context.h"
#include "wyx/misc/runtime/dynamic_library.h"
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/misc/stream/class_registry.h"

struct CSampleLibrary : KVMISC::IWyxLibrary
{
    void onLoaded(bool firstTime) override { kvinfo("loaded %d", firstTime); }
    void onUnloaded(bool lastTime) override { kvinfo("unloaded %d", lastTime); }
};

KV_LIBRARY_ENTRY(CSampleLibrary)

extern "C"
{
    // A variable that holds a function pointer, so its symbol address is a pointer to that
    // pointer.
    void (*libraryEntry)(KVMISC::IWyxContext *) = [](KVMISC::IWyxContext *context)
    { context->getInfoLog()->displayLine("entered"); };
}

extern "C" void timeSampleWork(void (*inside)())
{
    KV_TIMED_SCOPE("sampleWork");
    // Runs within the timed scope, so a timer started by the callback nests under sampleWork.
    inside();
}

namespace
{

/// Times its own last work as the library is unloaded.
struct CTeardown
{
    ~CTeardown()
    {
        timeSampleWork([] {});
    }
} Teardown;

} // namespace

struct CSampleClass : KVMISC::IClassable
{
    std::string getClassName() const override { return "CSampleClass"; }
};

extern "C" void registerSampleClass()
{
    KVMISC::CClassRegistry::registerClass<CSampleClass>("CSampleClass");
}

KV_COMMAND(test, sampleCommand, "do nothing", "")
{
    return true;
}
