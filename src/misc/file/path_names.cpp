/*
 * Turns path strings into common forms, finds the working, configuration and temporary
 * directories, and lists directory trees. normalizeDirectoryName gives forward slashes and a
 * closing slash, so that other methods can join and compare paths as plain text. getPathContent
 * resolves its root on disk and hands it to CTreeLister, which walks down and appends to the
 * caller's vector. The configuration and temporary directories are worked out on the first call
 * and kept, so later changes to the environment do not reach them.
 */
#include "progress_steps.h"
#include "resolver.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/platform/environment.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace KVMISC
{

namespace
{

/// One walk over a directory tree.
struct CTreeLister
{
    bool Recurse;
    bool WantDirs;
    bool WantFiles;
    bool ShowEverything;
    IProgressCallback *Progress;
    std::vector<std::string> &Result;
    /// The directories on the way down, which a symbolic link must not lead back into.
    std::vector<KVPLATFORM::CFileIdentity> Ancestors = {};

    /// `directory` ends with '/'.
    bool list(const std::string &directory)
    {
        const auto status = KVPLATFORM::getFileStatus(directory);
        const auto entries = KVPLATFORM::listDirectory(directory);
        // An unreadable directory adds nothing and makes the result false, but the walk goes on
        // with its siblings.
        if (!status || !entries)
            return false;

        bool complete = true;
        // Pushed before collect(), so that a link back to this very directory is caught too. Since
        // it is popped afterwards, only the chain from the root is held, and two separate branches
        // may reach the same directory.
        Ancestors.push_back(status->Identity);
        const std::vector<std::string> subdirectories = collect(directory, *entries);
        if (Recurse)
            forEachWithProgress(subdirectories, Progress, [&](const std::string &below) { complete &= list(below); });
        Ancestors.pop_back();
        return complete;
    }

    bool leadsBack(const std::string &directory) const
    {
        // Without a status the directory counts as not leading back, so it stays in the list.
        const auto status = KVPLATFORM::getFileStatus(directory);
        return status && std::ranges::count(Ancestors, status->Identity) != 0;
    }

    /// Adds the wanted entries to the result and returns the subdirectories.
    std::vector<std::string> collect(const std::string &directory,
                                     const std::vector<KVPLATFORM::CDirectoryEntry> &entries)
    {
        std::vector<std::string> subdirectories;
        for (const auto &[name, type] : entries)
        {
            // A folder skipped here is not entered either, so its content is missing as well. The
            // names are compared with case: "a.log" is left out, "a.LOG" is not.
            if (type == KVPLATFORM::EFileType::Directory && (ShowEverything || (name != "CVS" && name != ".svn")))
                subdirectories.push_back(directory + name + '/');
            else if (type == KVPLATFORM::EFileType::Regular && WantFiles && (ShowEverything || !name.ends_with(".log")))
                Result.push_back(directory + name);
        }
        // Not even named, since a caller would work in that directory a second time.
        std::erase_if(subdirectories, [this](const std::string &below) { return leadsBack(below); });
        if (WantDirs)
            Result.insert(Result.end(), subdirectories.begin(), subdirectories.end());
        return subdirectories;
    }
};

std::string findTemporaryDirectory()
{
    for (const char *variable : {"TEMP", "TMP"})
    {
        if (const auto value = KVPLATFORM::getEnvironmentVariable(variable); value && !value->empty())
            return *value;
    }
    return ".";
}

std::string makeApplicationDataBase()
{
    const std::string base = CPath::normalizeDirectoryName(KVPLATFORM::getUserConfigDirectory());
    CFile::makeDirectoryTree(base);
    return base;
}

} // namespace

// An empty path stays empty, since a slash added to it would name the root.
std::string CPath::normalizeDirectoryName(const std::string &path, bool addFinalSlash)
{
    std::string normal = path;
    std::ranges::replace(normal, '\\', '/');
    if (addFinalSlash && !normal.empty() && normal.back() != '/')
        normal += '/';
    return normal;
}

std::string CPath::normalizeDosDirectoryName(const std::string &path)
{
    std::string normal = path;
    std::ranges::replace(normal, '/', '\\');
    // Only a directory that exists gets the final backslash. The disk is asked with the path as
    // given, because `normal` already holds backslashes.
    if (CFile::isDirectory(path) && !normal.ends_with('\\'))
        normal += '\\';
    return normal;
}

std::string CPath::getCurrentPath()
{
    return KVPLATFORM::getWorkingDirectory().value_or("");
}

bool CPath::setCurrentPath(const std::string &path)
{
    if (KVPLATFORM::setWorkingDirectory(resolveOrKeep(path)))
        return true;

    // Saved first, since the calls made for the message may change errno.
    const int error = errno;
    kvwarning("Cannot change current path to '%s' (current path is '%s') res: %d errno: %d (%s)", path.c_str(),
              getCurrentPath().c_str(), -1, error, std::strerror(error));
    return false;
}

std::string CPath::getAbsolutePath(const std::string &path, bool addFinalSlash)
{
    const std::string normal = normalizeDirectoryName(path, addFinalSlash);
    if (normal.starts_with('/'))
        return normal;
    const std::string current = normalizeDirectoryName(getCurrentPath());
    // With "/home/u" as current path, "data" gives "/home/u/data", and "." gives "/home/u/". Other
    // dots, as in "../x", are joined as they stand.
    return normal == "." || normal == "./" ? current : current + normal;
}

// Shortens the base by one folder at a time until the target starts with it. From "/a/b/c" to
// "/a/b/d/f" the base becomes "/a/b/" after one step, which gives "../d/f". Paths that share only
// the root give false and leave `relativePath` as it was.
bool CPath::makeRelativePath(const std::string &basePath, std::string &relativePath)
{
    std::string base = normalizeDirectoryName(basePath);
    const std::string target = normalizeDirectoryName(relativePath);
    std::string climb;
    while (!target.starts_with(base))
    {
        // A base of fewer than two characters has no parent, and its size minus two would wrap
        // around.
        const auto parentEnd = base.size() < 2 ? std::string::npos : base.rfind('/', base.size() - 2);
        if (parentEnd == std::string::npos || parentEnd == base.find('/'))
            return false;
        base.resize(parentEnd + 1);
        climb += "../";
    }

    // The base's length also fits the original spelling, since normalising replaces characters in
    // place and adds only at the end.
    if (target.size() > base.size())
        relativePath = climb + relativePath.substr(base.size());
    else
        relativePath = climb.empty() ? "." : climb;
    return true;
}

std::string CPath::getWindowsDirectory()
{
    kvwarning("Couldn't retrieve windows directory");
    return {};
}

std::string CPath::getApplicationDataDirectory(const std::string &appName)
{
    static const std::string base = makeApplicationDataBase();
    return normalizeDirectoryName(base + appName);
}

std::string CPath::getTemporaryDirectory()
{
    static const std::string directory = normalizeDirectoryName(findTemporaryDirectory());
    return directory;
}

bool CPath::getPathContent(const std::string &path, bool recurse, bool wantDirs, bool wantFiles,
                           std::vector<std::string> &result, IProgressCallback *progress, bool showEverything)
{
    const auto root = resolve(path);
    if (!root || !root->isDirectory())
        return false;

    CTreeLister lister{recurse, wantDirs, wantFiles, showEverything, progress, result};
    const bool complete = lister.list(root->Path.ends_with('/') ? root->Path : root->Path + '/');
    // The whole vector is sorted, including what the caller had in it, and also after an
    // incomplete walk.
    std::ranges::sort(result);
    return complete;
}

} // namespace KVMISC
