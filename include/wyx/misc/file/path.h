#pragma once

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/runtime/exception.h"

#include <optional>
#include <string>
#include <vector>

namespace KVMISC
{

class CFileContainer;
class IProgressCallback;

struct EPathNotFound : Exception
{
    explicit EPathNotFound(const std::string &fileName);
};

/// The process's search-path database, which turns a bare file name, in any letter case, into a location that CIFile
/// opens; and the operations on directory names.
///
/// Of two files with one name the first added wins, except that a file on disk replaces a member of an archive or
/// bundle. Look-ups may run on any number of threads once all changes are made. Failures to add are logged as warnings.
class CPath
{
public:
    static CFileContainer *getInstance();
    /// Also removes every archive and bundle from its reader, so that the next instance can add them again.
    static void releaseInstance();

    /// An `alternative` directory is not scanned, only probed for names that the table lacks.
    /// A path that is no directory goes to addSearchFile.
    static void addSearchPath(const std::string &path, bool recurse = false, bool alternative = false,
                              IProgressCallback *progress = nullptr);
    /// A ".vpa" or ".xml_pack" file brings its members with it.
    static void addSearchFile(const std::string &file, bool remap = false, const std::string &virtualExt = "",
                              IProgressCallback *progress = nullptr);
    /// Only checks that the file exists: search lists have no format.
    static void addSearchListFile(const std::string &listFile, bool recurse, bool alternative);
    static void addSearchBigFile(const std::string &archiveName, bool recurse = false, bool alternative = false,
                                 IProgressCallback *progress = nullptr);
    static void addSearchXmlpackFile(const std::string &bundleName, bool recurse = false, bool alternative = false,
                                     IProgressCallback *progress = nullptr);
    /// Takes file names without directory.
    static void removeBigFiles(const std::vector<std::string> &archiveNames);
    static void addIgnoredDuplicateName(const std::string &name);
    static void clearAlternativeDirectories();
    /// Empties the table and drops every archive and bundle. Alternative directories and remappings stay.
    static void clearMap();

    /// Makes files with extension `ext1` known under `ext2` as well, or stops doing so.
    static void remapExtension(const std::string &ext1, const std::string &ext2, bool substitute);
    /// Look-ups of `name` will search for `newName`.
    static void remapFileName(const std::string &name, const std::string &newName);
    /// Reads lines of the form "name, new name".
    static void loadFileNameRemappings(const std::string &listFileName);

    /// Drops the directory of `filename` and tries the table, then the alternative directories, and last the name as
    /// given. A member's location comes back unchanged. Not found: throws EPathNotFound, or returns "".
    static std::string lookup(const std::string &filename, bool throwException = true, bool displayWarning = true,
                              bool lookupInLocalDirectory = true);
    /// Where `lookup` would have found `filename` had it opened: a directory, or a file that cannot be read, of that
    /// name in an alternative directory or, with `lookupInLocalDirectory`, as given. Nothing when there is none. For a
    /// caller to which a file that is there and unreadable is not one that is absent.
    static std::optional<std::string> findUnreadable(const std::string &filename, bool lookupInLocalDirectory = true);
    /// Asks the table alone, and does not drop a directory.
    static bool exists(const std::string &filename);

    /// These append to `result`, in the order of the lower-cased names. An empty extension matches all.
    static void listFilesByExtension(const std::string &extension, std::vector<std::string> &result);
    static void listFilesByNamePart(const std::string &extension, const std::string &namePart,
                                    std::vector<std::string> &result);
    static void listFilesByPathPart(const std::string &extension, const std::string &pathPart,
                                    std::vector<std::string> &result);
    static void display();

    /// Shrinks the table, which is read-only until memoryUncompress.
    static void memoryCompress();
    static void memoryUncompress();

    /// Turns '\\' into '/'. An empty path stays empty.
    static std::string normalizeDirectoryName(const std::string &path, bool addFinalSlash = true);
    /// Turns '/' into '\\', and ends the name of an existing directory with one.
    static std::string normalizeDosDirectoryName(const std::string &path);
    /// Without a final '/'.
    static std::string getCurrentPath();
    static bool setCurrentPath(const std::string &path);
    static std::string getAbsolutePath(const std::string &path, bool addFinalSlash = true);
    /// False, leaving `relativePath` alone, when the two share nothing below their first separator.
    static bool makeRelativePath(const std::string &basePath, std::string &relativePath);
    /// There is no such directory on this system: warns and returns "".
    static std::string getWindowsDirectory();
    static std::string getApplicationDataDirectory(const std::string &appName = "");
    static std::string getTemporaryDirectory();

    /// Appends the entries of `path` to `result`, directories with a final '/', then sorts all of `result` by bytes.
    /// Skips "CVS", ".svn" and "*.log" unless `showEverything`. False when some directory could not be listed.
    static bool getPathContent(const std::string &path, bool recurse, bool wantDirs, bool wantFiles,
                               std::vector<std::string> &result, IProgressCallback *progress = nullptr,
                               bool showEverything = false);
};

} // namespace KVMISC
