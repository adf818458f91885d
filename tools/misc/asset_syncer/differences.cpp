#include "differences.h"

#include "wyx/misc/file/path.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/environment.h"
#include "wyx/platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

using namespace KVMISC;
using namespace KVPLATFORM;

namespace ASSET_SYNCER
{

namespace
{

constexpr sint64 NanosecondsPerSecond = 1'000'000'000;
/// Some file systems keep dates to two seconds only.
constexpr sint64 DateTolerance = 2 * NanosecondsPerSecond;

/// What is known of a name in one tree.
struct CProbe
{
    std::optional<CFileStatus> Status;
    bool Failed = false;

    bool isFile() const { return Status && Status->Type != EFileType::Directory; }
    bool isSurelyNoFile() const { return !isFile() && !Failed; }
};

class CScanner
{
public:
    explicit CScanner(const CMirrorSettings &settings) : _Settings(settings) {}

    CDifferences scan() &&
    {
        const std::vector<std::string> mainNames = listNames(_Settings.MainDirectory);
        for (const std::string &name : mainNames)
            examineMainFile(name);
        for (const std::string &name : listNames(_Settings.MirrorDirectory))
            if (!std::ranges::binary_search(mainNames, name))
                examineMirrorFile(name);
        return std::move(_Found);
    }

private:
    CProbe probe(const std::string &path)
    {
        CProbe result{getFileStatus(path)};
        const int error = getLastErrorCode();
        result.Failed = !result.Status && error != ENOENT && error != ENOTDIR;
        if (result.Failed)
            _Found.Errors.push_back("Can't read " + path + ": " + getErrorText(error));
        return result;
    }

    /// Sorted.
    std::vector<std::string> listNames(const std::string &root)
    {
        // Listing alone would settle for a directory whose name differs in case.
        const std::string directory = root + _Settings.CurrentDirectory;
        std::vector<std::string> names;
        if (probe(directory).Status && !CPath::getPathContent(directory, true, false, true, names))
            _Found.Errors.push_back("Can't list all of " + directory);

        for (std::string &name : names)
            name.erase(0, root.size());
        std::erase_if(names, [&](const std::string &name) { return _Settings.isIgnored(name); });
        return names;
    }

    void examineMainFile(const std::string &name)
    {
        // The file layer reads a backslash as a separator, so a copy of the file would read and write other files, and
        // reach through links that the path as named does not pass.
        if (name.find('\\') != std::string::npos)
        {
            _Found.Errors.push_back("Can't compare " + _Settings.MainDirectory + name +
                                    ": a '\\' in a file name is read as a separator");
            return;
        }
        const CProbe main = probe(_Settings.MainDirectory + name);
        if (!main.isFile())
            return;
        const CProbe mirror = probe(_Settings.MirrorDirectory + name);
        if (mirror.isSurelyNoFile())
            addEntry(Added, name, *main.Status, *main.Status);
        else if (mirror.isFile() && differ(name, *main.Status, *mirror.Status))
            addEntry(Modified, name, *main.Status, *mirror.Status);
    }

    void examineMirrorFile(const std::string &name)
    {
        if (!probe(_Settings.MainDirectory + name).isSurelyNoFile())
            return;
        if (const CProbe mirror = probe(_Settings.MirrorDirectory + name); mirror.isFile())
            addEntry(Removed, name, *mirror.Status, *mirror.Status);
    }

    bool differ(const std::string &name, const CFileStatus &main, const CFileStatus &mirror) const
    {
        // Unsigned, since dates far apart differ by more than a signed number holds.
        const auto [earlier, later] = std::minmax(main.ModificationTime, mirror.ModificationTime);
        if (static_cast<uint64>(later) - static_cast<uint64>(earlier) <= static_cast<uint64>(DateTolerance))
            return false;
        const std::string mainPath = _Settings.MainDirectory + name;
        const std::string mirrorPath = _Settings.MirrorDirectory + name;
        if (!_Settings.BinaryCompare || main.Size != mirror.Size || !CFile::thoroughFileCompare(mainPath, mirrorPath))
            return true;

        // Through a link of the mirror, the date would be that of another main file. A file of several names may have
        // one in the main tree, which no name of the mirror tells.
        std::error_code error;
        if (_Settings.reachesMainTree(mirrorPath, true) || std::filesystem::hard_link_count(mirrorPath, error) != 1)
            return false;
        // Should this fail, the next scan only has to compare the contents again.
        if (const auto mainTime = std::filesystem::last_write_time(mainPath, error); !error)
            std::filesystem::last_write_time(mirrorPath, mainTime, error);
        return false;
    }

    void addEntry(TDifferenceKind kind, const std::string &name, const CFileStatus &newFile, const CFileStatus &oldFile)
    {
        _Found.Entries[kind].push_back(
            {name, newFile.Size, oldFile.Size, newFile.ModificationTime, oldFile.ModificationTime});
    }

    const CMirrorSettings &_Settings;
    CDifferences _Found;
};

} // namespace

CDifferences scanDirectories(const CMirrorSettings &settings)
{
    return CScanner(settings).scan();
}

std::string sizeText(uint64 size)
{
    return toString(size / 1024 + (size % 1024 != 0)) + " KB";
}

std::string dateText(sint64 time)
{
    const std::time_t seconds = time / NanosecondsPerSecond;
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return "";
    return toString("%d/%d/%d %d:%02d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour,
                    local.tm_min);
}

} // namespace ASSET_SYNCER
