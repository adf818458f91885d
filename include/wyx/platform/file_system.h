#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Names are taken exactly as given. A call that fails leaves its reason in `errno`.
namespace KVPLATFORM
{

enum class EFileType
{
    Regular,
    Directory,
    /// A device, a pipe or a socket.
    Special
};

/// The same for every name of one file, and for no other file.
struct CFileIdentity
{
    std::uint64_t Device = 0;
    std::uint64_t Node = 0;

    auto operator<=>(const CFileIdentity &) const = default;
};

/// Times are in nanoseconds since 1970-01-01 00:00 UTC; dates outside about 1677 to 2262 are held at those edges.
struct CFileStatus
{
    EFileType Type = EFileType::Regular;
    std::uint64_t Size = 0;
    std::int64_t ModificationTime = 0;
    /// The modification time where the file system records no birth.
    std::int64_t CreationTime = 0;
    CFileIdentity Identity;
};

/// An open file, closed on destruction. Reads carry their own position, so threads and streams can share one.
class CFileHandle
{
public:
    enum class EWriteMode
    {
        Truncate,
        Append,
        /// Fails with EEXIST when the name is taken.
        CreateNew
    };

    CFileHandle() = default;
    CFileHandle(CFileHandle &&other) noexcept;
    CFileHandle &operator=(CFileHandle &&other) noexcept;
    ~CFileHandle();

    /// Opens regular files only.
    static CFileHandle openForReading(const std::string &path);
    /// /dev/stdout, /dev/stderr and /dev/fd/N give the stream itself, written where it stands whatever the mode.
    static CFileHandle openForWriting(const std::string &path, EWriteMode mode);
    /// A file without a name in `directory`, for writing, which vanishes when closed unless given a name by linkAs.
    /// Fails, with `errno` set, where the file system cannot make one.
    static CFileHandle createUnnamed(const std::string &directory);

    bool isOpen() const { return _Descriptor >= 0; }
    std::optional<CFileStatus> getStatus() const;

    /// The number of bytes read, which is less than `size` only at the end of the file.
    std::optional<std::size_t> readSomeAt(std::uint64_t offset, void *data, std::size_t size) const;
    /// False unless all `size` bytes arrived.
    bool readAt(std::uint64_t offset, void *data, std::size_t size) const;

    /// Writes all `size` bytes at the write position and advances it.
    bool write(const void *data, std::size_t size);
    /// Fails for a file opened to append, whose writes go to its end wherever the position is.
    bool setWritePosition(std::uint64_t offset);
    std::optional<std::uint64_t> getWritePosition() const;

    /// Gives the file a name, which must be free; fails with EEXIST when it is taken.
    bool linkAs(const std::string &path) const;
    /// Gives the file the read, write and execute permissions of the file at `path`, when there is one.
    bool takePermissionsOf(const std::string &path) const;

    /// Takes the file's advisory lock without waiting; false when another open file holds it. A process that dies
    /// lets go of its locks.
    bool tryLock() const;
    /// Takes the file's advisory lock, waiting while another open file holds it.
    bool lock() const;

    /// False when the system reports that earlier writes were lost.
    bool close();

private:
    explicit CFileHandle(int descriptor) : _Descriptor(descriptor) {}

    int _Descriptor = -1;
};

struct CDirectoryEntry
{
    std::string Name;
    /// For a symbolic link, the type of what it points to; Special when it points nowhere.
    EFileType Type = EFileType::Regular;
};

/// Follows symbolic links.
std::optional<CFileStatus> getFileStatus(const std::string &path);
/// The name in which the chain of symbolic links that starts at `path` ends, which may not exist; `path` itself when it
/// is no link, or when the chain cannot be followed.
std::string followLinks(const std::string &path);

/// The entries other than "." and "..", in no particular order.
std::optional<std::vector<CDirectoryEntry>> listDirectory(const std::string &path);

/// True for a device, a pipe or the name of an open stream such as /dev/stdout: there to be written, never replaced.
bool isStreamName(const std::string &path);

bool isReadable(const std::string &path);
bool isWritable(const std::string &path);

/// Lets the owner read and write, and keeps every other permission.
bool grantReadWrite(const std::string &path);
bool setModificationTime(const std::string &path, std::int64_t seconds);

bool makeDirectory(const std::string &path);
/// Makes or takes over a directory that only this user can enter. Refuses a link, a file and another user's directory.
bool makePrivateDirectory(const std::string &path);
bool removeDirectory(const std::string &path);
bool removeFile(const std::string &path);

/// One atomic step: `target` is at every moment either the old file or the new one.
bool replaceFile(const std::string &source, const std::string &target);
/// Fails when `target` exists. Crosses file systems.
bool moveFile(const std::string &source, const std::string &target);

std::optional<std::string> getWorkingDirectory();
bool setWorkingDirectory(const std::string &path);

} // namespace KVPLATFORM
