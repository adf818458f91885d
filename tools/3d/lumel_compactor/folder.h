#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

/// The entries of one directory, listed once and found whatever their letter case.
class CFolder
{
public:
    /// Nothing when the directory cannot be listed.
    static std::optional<CFolder> open(const std::string &path);

    /// The files whose names end in `suffix`, which is in lower case, ordered by their names in lower case.
    std::vector<std::string> listFiles(const std::string &suffix) const;
    /// Directories count.
    bool contains(const std::string &name) const;
    /// Spelled as on disk, for a file that exists.
    std::string getPath(const std::string &name) const;
    bool deleteFile(const std::string &name);
    /// Throws EStopped when the file `name` could not be rewritten in place: the file layer reads a '\\' in it as a
    /// separator, so that it would be written into another folder.
    void requireRewritable(const std::string &name) const;

private:
    struct CEntry
    {
        std::string Name;
        bool IsDirectory;
    };

    std::string _Path;
    /// By name in lower case. Names that differ only in case all stay, in the order of their bytes.
    std::multimap<std::string, CEntry> _Entries;

    std::multimap<std::string, CEntry>::const_iterator find(const std::string &name) const;
};
