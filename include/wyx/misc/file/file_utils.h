#pragma once

#include "wyx/misc/types.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KVPLATFORM
{
class CFileHandle;
}

namespace KVMISC
{

class IProgressCallback;

/// Operations on file names and on files.
///
/// A name is a path, in which '/' and '\\' both separate directories, or the location of a member:
/// "archive.vpa@member" or "path/bundle.xml_pack@@member". Every operation on an existing file goes through
/// `findOnDisk`, so it tolerates the wrong letter case. Failures are logged as warnings and give false or 0.
/// Dates are seconds since 1970-01-01 00:00 UTC.
class CFile
{
public:
    using TChangeCallback = void (*)(const std::string &fileName);

    /// The last '/', else the last '\\', else the last '@', else npos.
    static std::string::size_type findLastSeparator(std::string_view name);
    static std::string getFilename(std::string_view name);
    /// Up to and including the last separator.
    static std::string getPath(std::string_view name);
    /// The file name without its last '.' and what follows.
    static std::string getBaseName(std::string_view name);
    /// Without the dot, case kept.
    static std::string getExtension(std::string_view name);

    /// True when the name, put after a directory, can only mean a file in that directory. For names from outside.
    static bool isPlainFileName(std::string_view name);

    /// The spelling on disk of an existing file or directory: the exact name if there is one, else each component
    /// matched ignoring ASCII case, the exact spelling and then the others in byte order, the first that leads to an
    /// existing file winning.
    static std::optional<std::string> findOnDisk(const std::string &name);
    /// Where a new file of this name goes: its directory as spelled on disk, its own name as given.
    static std::string getOutputPath(const std::string &name);
    /// Where one run writes each of `outputs`, in their order. An output replaces the file that findOnDisk finds for
    /// it, so that a file named in another letter case is updated rather than twinned; but an output whose name
    /// differs only in letter case from another of `outputs` goes where `getOutputPath` says, so that each has a file
    /// of its own, also beside a file of a third spelling that an earlier run left.
    static std::vector<std::string> findOutputsOnDisk(std::span<const std::string> outputs);
    /// Whether writing `output` would replace the file that reading `existing` opens, however each is spelled: in
    /// another letter case, with other separators or by another way to the same file.
    static bool wouldReplace(const std::string &output, const std::string &existing);
    /// True for a name with '@' that cannot be taken for a plain path.
    static bool isMemberLocation(const std::string &name);

    static bool isDirectory(const std::string &name);
    static bool pathExists(const std::string &name);
    /// True for a readable regular file, even an empty one; false for directories and members. Logs nothing.
    static bool fileOpensForRead(const std::string &name);

    /// Works for members too.
    static uint64 getFileSize(const std::string &name);
    static uint64 getFileSize(const KVPLATFORM::CFileHandle &file);

    /// A member has the dates of its archive or bundle; these throw EPathNotFound when the archive is unknown.
    static uint32 getFileModificationDate(const std::string &name);
    static bool setFileModificationDate(const std::string &name, uint32 date);
    static uint32 getFileCreationDate(const std::string &name);

    /// Watched files are added, removed and checked from one thread.
    static void addFileChangeCallback(const std::string &name, TChangeCallback callback);
    static void removeFileChangeCallback(const std::string &name);
    /// Calls back for each watched file whose date changed, at most once in `period` milliseconds.
    static void checkFileChanges(sint64 period = 1000);

    static bool createEmptyFile(const std::string &name);
    /// A failed copy leaves an existing `dest` as it was. A file is never copied onto itself.
    static bool copyFile(const std::string &dest, const std::string &src, bool failIfExists = false,
                         IProgressCallback *progress = nullptr);
    /// Fails when `dest` exists.
    static bool moveFile(const std::string &dest, const std::string &src);
    /// Compares dates and sizes only.
    static bool quickFileCompare(const std::string &name0, const std::string &name1);
    static bool thoroughFileCompare(const std::string &name0, const std::string &name1,
                                    uint32 maxBufSize = 2 * 1024 * 1024);

    /// False when the directory already existed.
    static bool makeDirectory(const std::string &name);
    /// Makes every missing level. The result is that of the last one, so false when it already existed.
    static bool makeDirectoryTree(const std::string &name);
    /// The directory must be empty.
    static bool deleteDirectory(const std::string &name);
    static bool setRWAccess(const std::string &name);
    static bool deleteFile(const std::string &name);

    /// "log.txt" gives the first free name of "log000.txt" to "log998.txt", or that last one.
    static std::string findNewFile(const std::string &name);
    /// "out.bin" gives the first free name of "out.bin.tmp0", "out.bin.tmp1" and so on.
    static void getTemporaryOutputName(const std::string &name, std::string &tempName);
    static bool isTemporaryOutputName(const std::string &name, const std::string &tempName);
};

/// What CFile::copyFile and CFile::moveFile share.
bool CopyMoveFile(const std::string &dest, const std::string &src, bool copyFile,
                  IProgressCallback *progress = nullptr);

} // namespace KVMISC
