#pragma once

#include <set>
#include <string>

namespace ASSET_SYNCER
{

/// The directories are canonical and end with '/'. Every operation that fails throws, with a text for the user.
struct CMirrorSettings
{
    std::string MainDirectory;
    std::string MirrorDirectory;
    /// Empty for no action log.
    std::string LogDirectory;
    std::string IgnoreDirectory;
    bool BinaryCompare = false;
    /// The part of both trees to compare, relative to their roots: empty, or ending with '/'.
    std::string CurrentDirectory;
    /// Relative to the roots, in lower case.
    std::set<std::string> IgnoreFiles;

    static CMirrorSettings load(const std::string &configPath);

    /// "config.cfg" of the working folder when there is one, so that an installed copy can be configured without
    /// writing beside it; else the one beside `programPath`.
    static std::string findConfig(const std::string &programPath);

    /// Sets CurrentDirectory from a directory or a file of either tree.
    void choosePath(const std::string &path);

    /// A missing list is an empty one.
    void readIgnoreList();
    void writeIgnoreList() const;
    /// The list holds a name a line, so a name that spans lines would be read back as others, and is not ignored.
    static bool canIgnore(const std::string &name);
    void ignore(const std::string &name);
    bool isIgnored(const std::string &name) const;

    /// Whether a change to `path` would land in the main tree, through the links on its way, and through the last one
    /// when `followLast`. A link of the mirror may lead there, and the mirror must never change the main tree. A mirror
    /// inside the main root is not part of the main tree.
    bool reachesMainTree(const std::string &path, bool followLast) const;
};

/// Offers "Sync Mirror" on directories in the user's file manager. A failure is only logged.
void registerFileManagerAction(const std::string &programPath);

} // namespace ASSET_SYNCER
