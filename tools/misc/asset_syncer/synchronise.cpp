/*
 * Carries out the chosen changes on the mirror, first the copies of modified and added files, then
 * the deletions, and saves the ignore list at the end. Each target is checked against the main
 * tree before it is touched, and only a change that succeeded is logged. Failures go to the
 * callback, and the loop moves on to the next name.
 */
#include "synchronise.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/platform/file_system.h"

#include <ctime>
#include <filesystem>
#include <fstream>

using namespace KVMISC;

namespace ASSET_SYNCER
{

namespace
{

constexpr const char *ActionNames[KindCount] = {"Modified", "Added", "Removed"};

bool copyToMirror(const std::string &source, const std::string &target, std::time_t syncTime)
{
    std::error_code error;
    // An added file may lie in a folder that the mirror does not have yet.
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    if (error || !CFile::copyFile(target, source))
        return false;
    KVPLATFORM::setModificationTime(target, syncTime);
    return true;
}

void logAction(const CMirrorSettings &settings, TDifferenceKind kind, const std::string &mirrorPath)
{
    if (!settings.LogDirectory.empty())
        std::ofstream(settings.LogDirectory + "asset_syncer.txt", std::ios::app)
            << ActionNames[kind] << " file : " << mirrorPath << '\n';
}

} // namespace

void synchronise(const CMirrorSettings &settings, const TPendingNames &pending, IProgressCallback &progress,
                 const std::function<void(const std::string &)> &reportFailure)
{
    // Taken once, so that the files copied in one run are all given the same time.
    const std::time_t syncTime = std::time(nullptr);
    // This is zero when nothing is pending, but then the loop body, which divides by it, is not
    // entered.
    const auto total = static_cast<float>(pending[Modified].size() + pending[Added].size() + pending[Removed].size());
    uint32 done = 0;

    for (const TDifferenceKind kind : {Modified, Added, Removed})
    {
        const bool deletes = kind == Removed;
        for (const std::string &name : pending[kind])
        {
            const std::string source = settings.MainDirectory + name;
            const std::string target = settings.MirrorDirectory + name;
            progress.DisplayText = (deletes ? "Delete \"" : "Copy \"" + source + "\" to \"") + target + '"';
            // The count is raised after its use, so four files report 0, 0.25, 0.5 and 0.75, each
            // before its work starts.
            progress.progress(static_cast<float>(done++) / total);

            // A deletion removes a link itself, and a copy writes where the link leads.
            const bool intoMain = settings.reachesMainTree(target, !deletes);
            if (!intoMain && (deletes ? KVPLATFORM::removeFile(target) : copyToMirror(source, target, syncTime)))
                logAction(settings, kind, target);
            else
                reportFailure((deletes ? "Can't delete the file " : "Can't copy file " + source + " in file ") +
                              target + (intoMain ? ": it lies in the main tree" : ""));
        }
    }

    try
    {
        // Saved after the loop, whatever became of the files, so names ignored in the dialog are
        // kept even when a copy failed.
        settings.writeIgnoreList();
    }
    catch (const std::exception &error)
    {
        reportFailure(std::string("Can't save the ignore list: ") + error.what());
    }
}

} // namespace ASSET_SYNCER
