/*
 * Runs the runtime layer against the real system: shared libraries, the environment, files on disk
 * and a forked process. The library tests load the sample library from the build directory, let it
 * register things in the program's shared state, then check that state after the unload. Log
 * captures stand before the calls whose lines they compare, so their place in a test matters. The
 * settings tests point XDG_CONFIG_HOME at a temporary folder before they touch the store.
 */
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/misc/command/command.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/dynamic_library.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/misc/runtime/late_library.h"
#include "wyx/misc/runtime/library_context.h"
#include "wyx/misc/runtime/progress_callback.h"
#include "wyx/misc/runtime/system_info.h"
#include "wyx/misc/runtime/system_utils.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/platform/debugger.h"
#include "wyx/platform/environment.h"
#include "wyx/platform/module.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KVMISC;
using namespace KVTEST;
using testing::ElementsAre;
using testing::MatchesRegex;

namespace
{

TEST(Library, SharesTheProgramsLogsAndTakesItsCommandsAway)
{
    const CTempDir empty;
    // The empty folder comes first, so the search has to go on to the next path when a folder
    // lacks the file.
    CLibrary::addLibraryPaths({empty.path(), buildDir() + "/lib"});
    CLogCapture info(*InfoLog);

    CLibrary first("sample_library", true, true);
    // No folder called elsewhere is among the search paths, yet the same file is found by its
    // name. Both objects then hold one library, which is why its second load logs "loaded 0".
    CLibrary second("elsewhere/libsample_library.so", false, true);
    EXPECT_EQ(first.getLibFileName(), buildDir() + "/lib/libsample_library.so");
    EXPECT_EQ(CLibrary::undecorateLibraryName(first.getLibFileName()), "sample_library");

    // One holder is left after this, so the command must stay. It goes with the last holder, when
    // the library's code goes too.
    first.freeLibrary();
    EXPECT_TRUE(ICommand::exists("sampleCommand"));
    second.freeLibrary();
    EXPECT_FALSE(ICommand::exists("sampleCommand"));
    EXPECT_THAT(info.lines(), ElementsAre("loaded 1", "loaded 0", "unloaded 0", "unloaded 1"));
}

TEST(Library, FreesTheOneItHeldWhenItLoadsAnother)
{
    CLogCapture info(*InfoLog);
    CLibrary library(buildDir() + "/lib/libsample_library.so", false, false);
    // Loading through an object that already holds a library lets go of the old one, without a
    // call to freeLibrary. The command's absence and the "unloaded 1" line show it.
    EXPECT_TRUE(library.loadLibrary("wyx_platform", true, false));
    EXPECT_FALSE(ICommand::exists("sampleCommand"));
    EXPECT_THAT(info.lines(), ElementsAre("loaded 1", "unloaded 1"));
}

TEST(Library, ReceivesTheContextThroughItsEntryFunction)
{
    CLogCapture info(*InfoLog);
    CLibrary sample(buildDir() + "/lib/libsample_library.so", false, false);
    initWyxLibrary(sample);
    sample.freeLibrary();
    // The entry function writes to the info log of the context it was given. The line reaches this
    // capture because that log is the program's own.
    EXPECT_TRUE(info.contains("entered"));

    CLibrary withoutEntry("wyx_platform", true, false);
    // The platform library loads but has no entry, so initWyxLibrary must trip the assertion with
    // this text.
    const CExpectedAssertion expected("funptrptr != NULL");
    initWyxLibrary(withoutEntry);
}

// Belongs to the program, so it outlives both loads of the sample library. Being constinit, it is
// ready before any dynamic initialisation runs.
constinit CHTimer InsideSampleWork("inside");

TEST(Library, TakesItsTimersOutOfTheBenchmarkAsItGoes)
{
    CLog log;
    CLogCapture report(log);
    CHTimer::startBench();
    // The second load brings the library's timer in afresh, after the first one has gone.
    for (int load = 0; load < 2; ++load)
    {
        const CLibrary sample(buildDir() + "/lib/libsample_library.so", false, false);
        const auto timeSampleWork = reinterpret_cast<void (*)(void (*)())>(sample.getSymbolAddress("timeSampleWork"));
        timeSampleWork([] { const CHTimerScope scope(InsideSampleWork); });
    }
    {
        // The timer has now run three times: twice under sampleWork, and once here directly under
        // the root. The reports must show it once each, so what was recorded beneath the unloaded
        // timer has to go with it.
        const CHTimerScope scope(InsideSampleWork);
    }
    CHTimer::endBench();

    CHTimer::displayCumulated(log, CHTimer::NoSort);
    CHTimer::displayByExecutionPath(log, CHTimer::NoSort);
    CHTimer::displayHierarchical(log);
    EXPECT_FALSE(report.contains("sampleWork"));
    EXPECT_EQ(report.count("root::inside "), 1);
    EXPECT_EQ(report.count("..inside..."), 1);
}

TEST(Library, IsWatchedOnlyWhenItCanBeUnloaded)
{
    // The program and the libraries that it was linked with keep what they registered while the process exits.
    const auto registerThenExit = []
    {
        // Statics need no capture, and std::atexit takes a plain function pointer, which a lambda
        // with captures cannot become.
        static bool programCalled = false;
        static bool linkedCalled = false;
        // Exit handlers run in reverse order of registration. Registered first, this one prints
        // after any handler that the calls below might add, so a callback made by such a handler
        // would show as 1.
        std::atexit([] { std::fprintf(stderr, "called back: %d %d\n", programCalled, linkedCalled); });
        KVPLATFORM::callWhenUnloaded(
            KVPLATFORM_THIS_MODULE, [](void *) { programCalled = true; }, nullptr);
        // The address of something that lives in a linked library stands for that library, as the
        // module constant above stands for the program.
        KVPLATFORM::callWhenUnloaded(
            &DisableKVDebug, [](void *) { linkedCalled = true; }, nullptr);
        std::exit(0);
    };
    // The exit happens in a child process, so the test program itself goes on.
    EXPECT_EXIT(registerThenExit(), testing::ExitedWithCode(0), "called back: 0 0");
}

TEST(Library, TakesItsClassesOutOfTheRegistryAsItGoes)
{
    for (int load = 0; load < 2; ++load)
    {
        const CLibrary sample(buildDir() + "/lib/libsample_library.so", false, false);
        reinterpret_cast<void (*)()>(sample.getSymbolAddress("registerSampleClass"))();
        // Declared after the library object, so it is destroyed before the unload. The other way
        // round, the destructor would run code that is no longer mapped.
        const std::unique_ptr<IClassable> created(CClassRegistry::create("CSampleClass"));
        ASSERT_TRUE(created);
        EXPECT_TRUE(CClassRegistry::checkObject(created.get()));
    }
    EXPECT_EQ(CClassRegistry::create("CSampleClass"), nullptr);
}

TEST(Library, WarnsOfAMissingFileOrEntry)
{
    CLogCapture warnings(*WarningLog);
    CLibrary library;
    EXPECT_FALSE(library.loadLibrary("absent", true, false));
    // A missing entry does not make the load fail; it shows in hasLibraryEntry and in the third
    // warning. The first two warnings come from the absent file, and the pattern leaves the
    // system's own reason open.
    EXPECT_TRUE(library.loadLibrary("wyx_platform", true, false));
    EXPECT_FALSE(library.hasLibraryEntry());
    EXPECT_THAT(warnings.lines(), ElementsAre(MatchesRegex("Load library 'libabsent.so' failed: .+"),
                                              "Loading library libabsent.so failed: Verify DLL existence",
                                              MatchesRegex("Getting symbol address of 'WyxLibraryEntry' failed: .+")));
}

TEST(Library, RefusesOneThatNeedsAFunctionThatNobodyHas)
{
    CLogCapture warnings(*WarningLog);
    CLibrary library;
    // The missing function must be noticed during the load. With lazy binding it would come to
    // light only at the first call.
    EXPECT_FALSE(library.loadLibrary(buildDir() + "/lib/libstale_library.so", false, false));
    EXPECT_FALSE(library.isLibraryLoaded());
    EXPECT_TRUE(warnings.contains("wyx_function_of_another_version"));
}

// A declaration is enough, because the name is looked up at run time and not by the linker.
extern "C" float wyx_absent_function(float);

namespace
{

// Bases are built before members, so the library is open by the time CubeRoot is looked up in it.
struct CMaths : CLateLibrary
{
    CMaths() : CLateLibrary("libm.so.6") {}
    KV_LATE_FUNCTION(CubeRoot, cbrtf);
};

// Building one throws, so no object with an unset function can come into use.
struct CMathsWithAbsent : CMaths
{
    KV_LATE_FUNCTION(Absent, wyx_absent_function);
};

} // namespace

TEST(LateLibrary, FindsWhatALibraryHasAndNamesWhatIsMissing)
{
    const CLateLibrary maths("libm.so.6");
    // The type must match the C function exactly, since a lookup by name cannot check it.
    const auto cosine = maths.find<double (*)(double)>("cos");
    EXPECT_EQ(cosine(0.5), std::cos(0.5));
    EXPECT_EQ(CMaths().CubeRoot(8), 2);

    // Turns an exception into its text. Work that throws nothing gives a text of its own, so a
    // missing exception shows up as a plain mismatch.
    const auto reasonOf = [](const auto &work)
    {
        try
        {
            work();
        }
        catch (const Exception &exception)
        {
            return std::string(exception.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(reasonOf([&] { maths.find<void *>("cosine_of_nothing"); }), "libm.so.6 has no cosine_of_nothing");
    EXPECT_EQ(reasonOf([] { CMathsWithAbsent(); }), "libm.so.6 has no wyx_absent_function");
    EXPECT_THAT(reasonOf([] { CLateLibrary("libwyx_absent.so.1"); }),
                MatchesRegex("libwyx_absent\\.so\\.1 could not be loaded: .+"));
}

TEST(SystemInfo, DescribesTheMachineAndShowsItInVariables)
{
    // A known speed must end in 0, such as 2400MHz, so it is given in steps of ten.
    EXPECT_THAT(CSystemInfo::getProcessorDescription(),
                MatchesRegex(".+ / .+ / .+ / ([0-9]*0MHz|UnknownFreq) / [0-9]+ Processors found"));

    CLog log;
    CLogCapture capture(log);
    for (const char *line : {"OS", "TotalPhysicalMemory", "AvailableHDSpace /tmp"})
        ICommand::execute(line, log);
    // A superset is enough here, so further lines in the log do no harm.
    EXPECT_THAT(capture.lines(), testing::IsSupersetOf({MatchesRegex("Variable OS = Linux .+"),
                                                        MatchesRegex("Variable TotalPhysicalMemory = [1-9][0-9]*.B"),
                                                        MatchesRegex("Variable AvailableHDSpace = NoInfo")}));
}

TEST(SystemUtils, KeepsSettingsUnderTheRootKey)
{
    const CTempDir home;
    KVPLATFORM::setEnvironmentVariable("XDG_CONFIG_HOME", home.path());
    CLogCapture warnings(*WarningLog);

    // Holds what a line-based text store could misread: outer blanks, an equals sign, line breaks,
    // a bracketed line and a backslash followed by n.
    const std::string awkward = " a=b\n[c]\\n\t";
    CSystemUtils::setRootKey("Software\\One");
    EXPECT_TRUE(CSystemUtils::setRegKey("path=", "replaced"));
    EXPECT_TRUE(CSystemUtils::setRegKey("path=", awkward));
    EXPECT_EQ(CSystemUtils::getRegKey("path="), awkward);

    CSystemUtils::setRootKey("Software\\Two");
    // The same name under another root key is a different setting. A missing one reads as an empty
    // text and leaves a warning.
    EXPECT_EQ(CSystemUtils::getRegKey("path="), "");

    // The configuration path now names a file, so no folder can be made below it and the write has
    // to fail.
    KVPLATFORM::setEnvironmentVariable("XDG_CONFIG_HOME", home.write("not_a_folder", "x"));
    EXPECT_FALSE(CSystemUtils::setRegKey("name", "value"));
    EXPECT_THAT(warnings.lines(), ElementsAre("Can't get the reg key 'path='", "Can't set the reg key 'name' 'value'"));
}

TEST(SystemUtils, KeepsTheLinkAndPermissionsOfTheSettingsStore)
{
    namespace fs = std::filesystem;
    const CTempDir home;
    KVPLATFORM::setEnvironmentVariable("XDG_CONFIG_HOME", home.path());
    const std::string kept = home.write("kept/settings", "");
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
    home.makeDir("wyx");
    // A relative link is resolved from the folder it stands in, here wyx, so it leads to the file
    // under kept.
    fs::create_symlink("../kept/settings", home / "wyx/settings");

    CSystemUtils::setRootKey("Software\\One");
    // Saving by renaming a new file over the path would replace the link, and a newly made file
    // would not have the owner-only permissions. The checks below catch both.
    EXPECT_TRUE(CSystemUtils::setRegKey("name", "value"));
    EXPECT_TRUE(fs::is_symlink(home / "wyx/settings"));
    EXPECT_THAT(home.readText("kept/settings"), testing::HasSubstr("value"));
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ProgressCallback, NestsRangesAndKeepsTheOutermost)
{
    IProgressCallback callback;
    callback.pushCropedValues(0.5F, 1);
    // A pushed range is taken within the current one: 0 to 0.5 of the range 0.5 to 1 is 0.5 to
    // 0.75, whose middle is 0.625. After one pop, the middle of 0.5 to 1 is 0.75.
    callback.pushCropedValues(0, 0.5F);
    EXPECT_EQ(callback.getCropedValue(0.5F), 0.625F);
    callback.popCropedValues();
    EXPECT_EQ(callback.getCropedValue(0.5F), 0.75F);
    callback.popCropedValues();

    // The outermost range, 0 to 1, has to stay. Popping it trips the assertion and changes
    // nothing, so 0.25 still maps to itself.
    const CExpectedAssertion nothingToPop("_CropedValues.size ()>1");
    callback.popCropedValues();
    EXPECT_EQ(callback.getCropedValue(0.25F), 0.25F);
}

TEST(Debugger, IsSeenWhileAnotherProcessTracesThisOne)
{
    // This fails when the tests themselves are run under a debugger.
    EXPECT_FALSE(KVPLATFORM::isDebuggerAttached());

    // A child that asks its parent to trace it has a tracer from then on.
    constexpr int Traced = 0, NotSeen = 1, Refused = 2;
    // Forking keeps the test process untraced. The child leaves through _exit, which skips the
    // exit handlers and static destructors it copied from its parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(Refused);
        _exit(KVPLATFORM::isDebuggerAttached() ? Traced : NotSeen);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that was killed by a signal has no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    // Kept apart from NotSeen, so a system that forbids tracing skips the test and does not fail
    // it.
    if (WEXITSTATUS(status) == Refused)
        GTEST_SKIP() << "this system lets no process trace another";
    EXPECT_EQ(WEXITSTATUS(status), Traced);
}

} // namespace
