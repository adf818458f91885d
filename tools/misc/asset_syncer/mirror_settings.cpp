#include "mirror_settings.h"

#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/environment.h"
#include "wyx/platform/file_system.h"
#include "wyx/ui/commands.h"

#include <filesystem>

using namespace KVMISC;
namespace fs = std::filesystem;

namespace ASSET_SYNCER
{

namespace
{

constexpr const char *IgnoreListName = "ignore_list.txt";

std::string canonicalDirectory(const fs::path &path)
{
    return (fs::weakly_canonical(fs::absolute(path)) / "").string();
}

std::string readDirectory(const CConfigFile &config, const char *key)
{
    const std::string value = CPath::normalizeDirectoryName(config.getVar(key).asString());
    return value.empty() ? value : canonicalDirectory(CFile::findOnDisk(value).value_or(value));
}

} // namespace

std::string CMirrorSettings::findConfig(const std::string &programPath)
{
    constexpr const char *Name = "config.cfg";
    if (const std::optional<std::string> local = KVMISC::CFile::findOnDisk(Name))
        return *local;
    return KVMISC::CFile::getPath(programPath) + Name;
}

CMirrorSettings CMirrorSettings::load(const std::string &configPath)
{
    CConfigFile config;
    config.load(configPath);

    CMirrorSettings settings;
    settings.MainDirectory = readDirectory(config, "MainDirectory");
    settings.MirrorDirectory = readDirectory(config, "MirrorDirectory");
    settings.LogDirectory = readDirectory(config, "LogDirectory");
    settings.IgnoreDirectory = readDirectory(config, "IgnoreDirectory");
    const std::string binaryCompare = toLower(config.getVar("BinaryCompare").asString());
    settings.BinaryCompare = binaryCompare == "true" || binaryCompare == "1";
    if (settings.IgnoreDirectory.empty())
        settings.IgnoreDirectory = settings.MainDirectory;

    // Without its main tree, the whole mirror would be offered for deletion.
    if (!fs::is_directory(settings.MainDirectory))
        throw Exception("MainDirectory \"" + settings.MainDirectory + "\" is not a directory.");
    if (settings.MirrorDirectory.empty())
        throw Exception("MirrorDirectory is empty.");
    return settings;
}

void CMirrorSettings::choosePath(const std::string &path)
{
    std::error_code unreachable;
    const bool isDirectory = fs::is_directory(path, unreachable);
    if (!isDirectory && !fs::is_regular_file(path, unreachable))
        throw Exception(path + " is not a directory nor a file.");

    const std::string directory = canonicalDirectory(isDirectory ? fs::path(path) : fs::absolute(path).parent_path());
    // Of a root inside the other, the inner one holds the path: a folder of a mirror inside the main root is the
    // mirror's, and would otherwise be compared with a folder of the mirror inside itself.
    const bool inMain = directory.starts_with(MainDirectory);
    const bool inMirror = directory.starts_with(MirrorDirectory);
    if (inMain && !(inMirror && MirrorDirectory.size() > MainDirectory.size()))
        CurrentDirectory = directory.substr(MainDirectory.size());
    else if (inMirror)
        CurrentDirectory = directory.substr(MirrorDirectory.size());
    else
        throw Exception(directory + " is not a sub directory of " + MainDirectory + " or " + MirrorDirectory);

    // A folder inside the other is listed as files of both: the main files would be offered for deletion from the
    // mirror, and each copy into a mirror inside the main folder would be copied again one level deeper on the next
    // run.
    const std::string mainFolder = MainDirectory + CurrentDirectory;
    const std::string mirrorFolder = MirrorDirectory + CurrentDirectory;
    if (mainFolder.starts_with(mirrorFolder) || mirrorFolder.starts_with(mainFolder))
        throw Exception("The main folder " + mainFolder + " and the mirror folder " + mirrorFolder +
                        " lie one inside the other.");
}

void CMirrorSettings::readIgnoreList()
{
    const std::string path = IgnoreDirectory + IgnoreListName;
    if (!fs::exists(path))
        return;
    for (const std::string &name : readLines(path))
        if (!name.empty())
            IgnoreFiles.insert(name);
}

void CMirrorSettings::writeIgnoreList() const
{
    std::string text;
    for (const std::string &name : IgnoreFiles)
        text += name + '\n';
    writeWholeFile(IgnoreDirectory + IgnoreListName, text);
}

bool CMirrorSettings::canIgnore(const std::string &name)
{
    return !holdsLineBreak(name);
}

void CMirrorSettings::ignore(const std::string &name)
{
    kvassert(canIgnore(name));
    IgnoreFiles.insert(toLower(name));
}

bool CMirrorSettings::isIgnored(const std::string &name) const
{
    const std::string lowerName = toLower(name);
    return lowerName == IgnoreListName || IgnoreFiles.contains(lowerName);
}

bool CMirrorSettings::reachesMainTree(const std::string &path, bool followLast) const
{
    const fs::path name(path);
    std::error_code error;
    // A link whose file is missing would still be written through, and create that file.
    const fs::path place = followLast ? fs::weakly_canonical(KVPLATFORM::followLinks(path), error)
                                      : fs::weakly_canonical(name.parent_path(), error) / name.filename();
    const std::string reached = error ? path : place.string();
    // A mirror may lie inside the main root, and its own files are no part of the main tree.
    const bool inMirror = MirrorDirectory.size() > MainDirectory.size() && reached.starts_with(MirrorDirectory);
    return reached.starts_with(MainDirectory) && !inMirror;
}

void registerFileManagerAction(const std::string &programPath)
{
    const std::string dataDirectory = KVPLATFORM::getUserDataDirectory();
    try
    {
        if (dataDirectory.empty())
            throw Exception("The user has no home directory");
        KVUI::writeDesktopEntry(dataDirectory + "applications/WyxAssetSyncer.desktop", "Sync Mirror",
                                KVUI::quoteForDesktop(programPath) + " %f", "inode/directory");
    }
    catch (const std::exception &error)
    {
        kvstop("Can't register the directory action: %s", error.what());
    }
}

} // namespace ASSET_SYNCER
