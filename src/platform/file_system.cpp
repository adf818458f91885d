#include "wyx/platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KVPLATFORM
{

namespace
{

constexpr mode_t NewFilePermissions = 0666;
constexpr mode_t NewDirectoryPermissions = 0777;

std::int64_t toNanoseconds(const statx_timestamp &time)
{
    // Dates beyond about 1677 to 2262 are held at the edge, so that they stay older or newer than every other.
    constexpr std::int64_t PerSecond = 1'000'000'000;
    constexpr std::int64_t Latest = std::numeric_limits<std::int64_t>::max();
    if (time.tv_sec >= Latest / PerSecond)
        return Latest;
    if (time.tv_sec <= -(Latest / PerSecond))
        return -Latest;
    return time.tv_sec * PerSecond + time.tv_nsec;
}

EFileType typeOfMode(unsigned mode)
{
    if (S_ISREG(mode))
        return EFileType::Regular;
    return S_ISDIR(mode) ? EFileType::Directory : EFileType::Special;
}

std::optional<CFileStatus> statusAt(int directory, const char *path, int flags)
{
    struct statx found = {};
    if (statx(directory, path, flags, STATX_BASIC_STATS | STATX_BTIME, &found) != 0)
        return std::nullopt;

    CFileStatus status;
    status.Type = typeOfMode(found.stx_mode);
    status.Size = found.stx_size;
    status.ModificationTime = toNanoseconds(found.stx_mtime);
    status.CreationTime = toNanoseconds((found.stx_mask & STATX_BTIME) != 0 ? found.stx_btime : found.stx_mtime);
    status.Identity = {std::uint64_t{found.stx_dev_major} << 32 | found.stx_dev_minor, found.stx_ino};
    return status;
}

EFileType typeOfEntry(DIR *directory, const dirent &entry)
{
    if (entry.d_type == DT_REG)
        return EFileType::Regular;
    if (entry.d_type == DT_DIR)
        return EFileType::Directory;
    const auto status = statusAt(dirfd(directory), entry.d_name, 0);
    return status ? status->Type : EFileType::Special;
}

bool succeeded(const std::error_code &error)
{
    if (error)
        errno = error.value();
    return !error;
}

/// The descriptor that /dev/stdout, /dev/stderr or /dev/fd/N names.
std::optional<int> streamDescriptor(const std::string &path)
{
    if (path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    constexpr std::string_view prefix = "/dev/fd/";
    const std::string_view number = std::string_view(path).substr(std::min(path.size(), prefix.size()));
    int descriptor = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), descriptor);
    if (!path.starts_with(prefix) || number.empty() || error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return descriptor;
}

bool moveByCopying(const std::string &source, const std::string &target, int renameError)
{
    // Only a file is copied, and only to a free name, so that what the copy fails to make is never an entry that was
    // already there: the rename did not look at the target before it found the other file system.
    struct stat sourceStatus = {};
    struct stat targetStatus = {};
    if (stat(source.c_str(), &sourceStatus) != 0 || !S_ISREG(sourceStatus.st_mode))
    {
        errno = renameError;
        return false;
    }
    if (lstat(target.c_str(), &targetStatus) == 0)
    {
        errno = EEXIST;
        return false;
    }

    std::error_code error;
    const auto date = std::filesystem::last_write_time(source, error);
    if (!succeeded(error))
        return false;

    std::filesystem::copy_file(source, target, error);
    if (error && error != std::errc::file_exists)
        unlink(target.c_str());
    if (!succeeded(error))
        return false;

    std::filesystem::last_write_time(target, date, error);
    return removeFile(source);
}

} // namespace

CFileHandle::CFileHandle(CFileHandle &&other) noexcept : _Descriptor(std::exchange(other._Descriptor, -1)) {}

CFileHandle &CFileHandle::operator=(CFileHandle &&other) noexcept
{
    std::swap(_Descriptor, other._Descriptor);
    return *this;
}

CFileHandle::~CFileHandle()
{
    const int pendingError = errno;
    close();
    errno = pendingError;
}

CFileHandle CFileHandle::openForReading(const std::string &path)
{
    // Without O_NONBLOCK, opening a pipe would wait for a writer.
    CFileHandle file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.isOpen())
        return file;

    const auto status = file.getStatus();
    if (status && status->Type == EFileType::Regular)
        return file;
    if (status)
        errno = status->Type == EFileType::Directory ? EISDIR : EINVAL;
    return {};
}

CFileHandle CFileHandle::openForWriting(const std::string &path, EWriteMode mode)
{
    // Opened anew, a stream redirected to a file would be cut, or written over from its start, losing what the shell
    // appended to or what the program had already written there.
    if (const auto stream = streamDescriptor(path); stream && mode != EWriteMode::CreateNew)
        return CFileHandle(fcntl(*stream, F_DUPFD_CLOEXEC, 0));
    const int modeFlag = mode == EWriteMode::Truncate ? O_TRUNC : mode == EWriteMode::Append ? O_APPEND : O_EXCL;
    return CFileHandle(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | modeFlag, NewFilePermissions));
}

CFileHandle CFileHandle::createUnnamed(const std::string &directory)
{
    // Without /proc such a file could never be given its name.
    static const bool canLink = access("/proc/self/fd", X_OK) == 0;
    if (!canLink)
    {
        errno = EOPNOTSUPP;
        return CFileHandle();
    }
    return CFileHandle(
        open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, NewFilePermissions));
}

bool CFileHandle::linkAs(const std::string &path) const
{
    // Linking the descriptor itself would need a privilege; its name under /proc needs none.
    const std::string self = "/proc/self/fd/" + std::to_string(_Descriptor);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool CFileHandle::takePermissionsOf(const std::string &path) const
{
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0)
        return errno == ENOENT;
    return fchmod(_Descriptor, status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) == 0;
}

bool CFileHandle::tryLock() const
{
    return flock(_Descriptor, LOCK_EX | LOCK_NB) == 0;
}

bool CFileHandle::lock() const
{
    int result = 0;
    do
        result = flock(_Descriptor, LOCK_EX);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

std::optional<CFileStatus> CFileHandle::getStatus() const
{
    return statusAt(_Descriptor, "", AT_EMPTY_PATH);
}

std::optional<std::size_t> CFileHandle::readSomeAt(std::uint64_t offset, void *data, std::size_t size) const
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t count =
            pread(_Descriptor, static_cast<char *>(data) + done, size - done, static_cast<off_t>(offset + done));
        if (count == 0)
            break;
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (errno != EINTR)
            return std::nullopt;
    }
    return done;
}

bool CFileHandle::readAt(std::uint64_t offset, void *data, std::size_t size) const
{
    return readSomeAt(offset, data, size) == size;
}

bool CFileHandle::write(const void *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t count = ::write(_Descriptor, static_cast<const char *>(data) + done, size - done);
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count == 0 || errno != EINTR)
            return false;
    }
    return true;
}

bool CFileHandle::setWritePosition(std::uint64_t offset)
{
    const int flags = fcntl(_Descriptor, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND) != 0)
    {
        errno = ESPIPE;
        return false;
    }
    return lseek(_Descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::optional<std::uint64_t> CFileHandle::getWritePosition() const
{
    const off_t position = lseek(_Descriptor, 0, SEEK_CUR);
    if (position < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(position);
}

bool CFileHandle::close()
{
    return !isOpen() || ::close(std::exchange(_Descriptor, -1)) == 0;
}

std::optional<CFileStatus> getFileStatus(const std::string &path)
{
    return statusAt(AT_FDCWD, path.c_str(), 0);
}

std::string followLinks(const std::string &path)
{
    // As many links as the system itself follows before it gives up with ELOOP.
    constexpr int MostLinks = 40;
    std::filesystem::path name = path;
    for (int links = 0; links < MostLinks; ++links)
    {
        std::error_code error;
        const auto type = std::filesystem::symlink_status(name, error).type();
        if (type != std::filesystem::file_type::symlink)
            return type == std::filesystem::file_type::none ? path : name.string();
        const std::filesystem::path target = std::filesystem::read_symlink(name, error);
        if (error)
            return path;
        name = target.is_absolute() ? target : name.parent_path() / target;
    }
    return path;
}

std::optional<std::vector<CDirectoryEntry>> listDirectory(const std::string &path)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> directory(opendir(path.c_str()), closedir);
    if (!directory)
        return std::nullopt;

    std::vector<CDirectoryEntry> entries;
    for (errno = 0; const dirent *entry = readdir(directory.get()); errno = 0)
    {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back({std::string(name), typeOfEntry(directory.get(), *entry)});
    }
    if (errno != 0)
        return std::nullopt;
    return entries;
}

bool isStreamName(const std::string &path)
{
    // These links lead to a regular file when the stream is redirected.
    if (path.starts_with("/dev/fd/") || streamDescriptor(path))
        return true;
    const auto status = getFileStatus(path);
    return status && status->Type == EFileType::Special;
}

bool isReadable(const std::string &path)
{
    return access(path.c_str(), R_OK) == 0;
}

bool isWritable(const std::string &path)
{
    return access(path.c_str(), W_OK) == 0;
}

bool grantReadWrite(const std::string &path)
{
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 &&
           chmod(path.c_str(), (status.st_mode & ALLPERMS) | S_IRUSR | S_IWUSR) == 0;
}

bool setModificationTime(const std::string &path, std::int64_t seconds)
{
    const timespec accessAndModification[] = {{0, UTIME_OMIT}, {seconds, 0}};
    return utimensat(AT_FDCWD, path.c_str(), accessAndModification, 0) == 0;
}

bool makeDirectory(const std::string &path)
{
    return mkdir(path.c_str(), NewDirectoryPermissions) == 0;
}

bool makePrivateDirectory(const std::string &path)
{
    struct stat status = {};
    if ((mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) || lstat(path.c_str(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode) && status.st_uid == geteuid())
        return chmod(path.c_str(), S_IRWXU) == 0;
    errno = S_ISDIR(status.st_mode) ? EPERM : ENOTDIR;
    return false;
}

bool removeDirectory(const std::string &path)
{
    return rmdir(path.c_str()) == 0;
}

bool removeFile(const std::string &path)
{
    return unlink(path.c_str()) == 0;
}

bool replaceFile(const std::string &source, const std::string &target)
{
    return std::rename(source.c_str(), target.c_str()) == 0;
}

bool moveFile(const std::string &source, const std::string &target)
{
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Network file systems answer EINVAL: they cannot rename without replacing.
    return (errno == EXDEV || errno == EINVAL) && moveByCopying(source, target, errno);
}

std::optional<std::string> getWorkingDirectory()
{
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    if (!succeeded(error))
        return std::nullopt;
    return directory.string();
}

bool setWorkingDirectory(const std::string &path)
{
    return chdir(path.c_str()) == 0;
}

} // namespace KVPLATFORM
