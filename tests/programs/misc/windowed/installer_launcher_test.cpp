/*
 * Checks a launcher that copies an installer into a folder under TMPDIR, starts it there and
 * leaves a script and an autostart entry for removing the copy later. Shell scripts and small text
 * files take the place of the real installer, so its arguments and working directory can be read
 * from the output. Failures are provoked by calling the launch function inside the test process,
 * and a last test covers how the windowed programs end without a display.
 */
#include "misc/installer_launcher/launch.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/platform/environment.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace KVTEST;
using testing::HasSubstr;
namespace fs = std::filesystem;

TEST(InstallerLauncher, StartsACopyAndLeavesAScriptThatRemovesIt)
{
    const CTempDir dir;
    // The apostrophe and the space would break the removal script if it did not quote its paths.
    const std::string folder = "it's tmp/Morvane";
    const std::string entry = "config/autostart/MorvaneSetupClean.desktop";
    dir.write("the disc/setup.dat", "#!/bin/sh\necho \"$#|$1|$(pwd)|$(cat Morvane.msi)\"\n");
    dir.write("the disc/Morvane.msi", "package");
    // A read-only file from an earlier run is in the way, and the launcher has to replace it.
    fs::permissions(dir.write(folder + "/setup.exe", "stale"), fs::perms::owner_read);

    // The pipe stays open until the installer has ended too.
    const CRunResult run = runCommand({"env", "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + dir / "it's tmp",
                                       "XDG_CONFIG_HOME=" + dir / "config", "sh", "-c",
                                       "(\"$0\"; echo status $?) | cat", programPath("installer_launcher")},
                                      dir / "the disc");
    // The pipeline's status is that of cat, so the launcher's own is echoed into the output.
    // Launcher and installer may write in either order, hence a separate search for each text.
    EXPECT_THAT(run.Output, HasSubstr("status 0"));
    // The installer gets one argument, /z joined to the disc's path with its space intact, and
    // runs in the copy's folder, where the package lies beside it.
    EXPECT_THAT(run.Output, HasSubstr("1|/z" + dir / "the disc" + '|' + dir / folder + "|package\n"));
    EXPECT_EQ(fs::status(dir / folder).permissions(), fs::perms::owner_all);
    EXPECT_THAT(dir.readText(entry), HasSubstr(dir / folder + "/remove.sh"));

    // The script deletes the folder it lies in, so it is run from the folder above.
    EXPECT_EQ(runCommand({dir / folder + "/remove.sh"}, dir.path()).Status, 0);
    EXPECT_FALSE(dir.has(folder));
    EXPECT_FALSE(dir.has(entry));
}

TEST(InstallerLauncher, StopsWithTheReason)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    const auto previous = KVPLATFORM::getEnvironmentVariable("TMPDIR");
    KVPLATFORM::setEnvironmentVariable("TMPDIR", dir.path());
    const auto expectFailure = [](const char *reason)
    {
        EXPECT_THAT([] { INSTALLER_LAUNCHER::launchInstaller([] {}); },
                    testing::ThrowsMessage<std::exception>(HasSubstr(reason)));
    };

    // Even a link that leads to a real directory is refused as the folder to use.
    fs::create_directory_symlink(dir.makeDir("elsewhere"), dir / "Morvane");
    expectFailure("Can't use the folder");
    fs::remove(dir / "Morvane");
    // A setup.exe is there beforehand, yet the expected reason is that there is none: old contents
    // must be gone before the start, so that a stale copy is never run.
    dir.write("Morvane/setup.exe", "stale");
    expectFailure("setup.exe: No such file or directory");
    // Later tests in this process share the environment.
    KVPLATFORM::setEnvironmentVariable("TMPDIR", previous.value_or("/tmp"));
}

TEST(WindowedPrograms, SayThatThereIsNoDisplay)
{
    const CTempDir dir;
    for (const char *name : {"asset_syncer", "delta_porter", "glossary_browser", "installer_launcher"})
    {
        // The working folder is empty, so glossary_browser lacks its configuration as well; the
        // complaint must still be about the display.
        const CRunResult run =
            runCommand({"env", "-u", "DISPLAY", "QT_QPA_PLATFORM=xcb", programPath(name)}, dir.path());
        EXPECT_EQ(run.Status, 1) << name;
        EXPECT_THAT(run.Output, HasSubstr("Can't open a display"));
    }
}
