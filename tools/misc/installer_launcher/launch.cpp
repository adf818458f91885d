/*
 * Copies an installer and its package into a private temporary folder and starts it from there.
 * `launchInstaller` runs the steps in a fixed order: prepare the folder, copy both files, arrange
 * the removal, start. Failures travel as exceptions that carry the system's error text, except in
 * the removal step, where they end as a warning in the log.
 */
#include "launch.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/platform/environment.h"
#include "wyx/platform/file_system.h"
#include "wyx/platform/process.h"
#include "wyx/ui/commands.h"

#include <filesystem>
#include <string>

using namespace KVMISC;
using namespace KVPLATFORM;
namespace fs = std::filesystem;

namespace INSTALLER_LAUNCHER
{

namespace
{

constexpr const char *PackageName = "Morvane.msi";

[[noreturn]] void fail(const std::string &what, int errorCode)
{
    throw Exception(what + ": " + getErrorText(errorCode));
}

std::string prepareFolder()
{
    std::string temporaryDirectory = getEnvironmentVariable("TMPDIR").value_or("");
    if (temporaryDirectory.empty())
        temporaryDirectory = "/tmp";
    fs::create_directories(temporaryDirectory);

    // Every user can write in the temporary directory, and could swap the installer in a folder that was not ours.
    std::string folder = (fs::absolute(temporaryDirectory) / "Morvane").string();
    if (!makePrivateDirectory(folder))
    {
        // Fetched before the message is put together, since building strings may itself change the
        // last error.
        const int error = getLastErrorCode();
        fail("Can't use the folder " + folder, error);
    }
    return folder;
}

// Builds the copy under another name and renames it at the end, so `target` never holds half a
// file. The rename also replaces a copy from an earlier launch.
void copyOver(const std::string &source, const std::string &target, fs::perms permissions)
{
    const std::string partial = target + ".part";
    std::error_code error;
    // `copy_file` refuses to overwrite, so a partial file left by an interrupted launch has to go
    // first. If it cannot be removed, the copying reports the failure.
    fs::remove(partial, error);
    if (!fs::copy_file(CFile::findOnDisk(source).value_or(source), partial, error))
    {
        removeFile(partial);
        fail("Can't copy " + source + " to " + target, error.value());
    }
    // Set before the rename, so the file has its final permissions from the moment it appears as
    // `target`.
    fs::permissions(partial, permissions);
    fs::rename(partial, target);
}

void writeCleanUp(const std::string &folder)
{
    const std::string configDirectory = getUserConfigDirectory();
    if (configDirectory.empty())
        throw Exception("The user has no home directory");
    const std::string entry = configDirectory + "autostart/MorvaneSetupClean.desktop";
    const std::string script = folder + "/remove.sh";

    removeFile(script);
    // Deletes the login entry along with the folder, so the removal happens once. The script
    // itself lies in the folder and goes too.
    const std::string removal = "rm -rf -- " + KVUI::quoteForShell(folder) + ' ' + KVUI::quoteForShell(entry);
    writeWholeFile(script, "#!/bin/sh\n" + removal + '\n');
    fs::permissions(script, fs::perms::owner_all);

    // A restart may empty the temporary directory and let another user put a script in the place of ours.
    const std::string runIfOurs =
        R"(if [ -O "$1" ] && [ ! -L "$1" ] && [ -f "$2" ]; then sh "$2"; else rm -f "$3"; fi)";
    // The words after the `-c` text become its parameters: "sh" is $0, the folder $1, the script
    // $2 and the entry $3. When the folder is not the user's own, is a link or lacks the script,
    // only the entry is deleted.
    std::string command = "sh -c";
    for (const std::string &word : {runIfOurs, std::string("sh"), folder, script, entry})
        command += ' ' + KVUI::quoteForDesktop(word);
    KVUI::writeDesktopEntry(entry, "MorvaneSetupClean", command);
}

/// The installation does not depend on it.
void arrangeCleanUp(const std::string &folder)
{
    try
    {
        writeCleanUp(folder);
    }
    catch (const std::exception &error)
    {
        kvwarning("%s will not be removed: %s", folder.c_str(), error.what());
    }
}

void startInstaller(const std::string &installer, const std::string &folder)
{
    // Read before the working directory changes. Started in /media/disc, the installer gets the
    // argument "/z/media/disc".
    const std::string origin = fs::current_path().string();
    if (!setWorkingDirectory(folder) || !startDetached({installer, "/z" + origin}))
    {
        const int error = getLastErrorCode();
        fail("Can't start " + installer, error);
    }
}

} // namespace

// `betweenSteps` must hold a function, as calling an empty one throws. The sources are named
// relative to the working directory, so both copies have to be made before `startInstaller`
// changes it.
void launchInstaller(const std::function<void()> &betweenSteps)
{
    betweenSteps();
    const std::string folder = prepareFolder();
    const std::string installer = folder + "/setup.exe";
    copyOver("setup.dat", installer, fs::perms::owner_all);
    betweenSteps();
    copyOver(PackageName, folder + '/' + PackageName, fs::perms::owner_read | fs::perms::owner_write);
    betweenSteps();
    arrangeCleanUp(folder);
    betweenSteps();
    startInstaller(installer, folder);
}

} // namespace INSTALLER_LAUNCHER
