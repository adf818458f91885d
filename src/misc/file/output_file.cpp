#include "resolver.h"
#include "scalar_bytes.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace KVMISC
{

namespace
{

using KVPLATFORM::CFileHandle;

constexpr std::size_t BufferSize = 64 * 1024;

} // namespace

COFile::COFile() : IStream(false) {}

COFile::COFile(const std::string &path, bool append, bool text, bool useTempFile) : COFile()
{
    open(path, append, text, useTempFile);
}

COFile::~COFile()
{
    if (!isOpen())
        return;
    if (_Unnamed || !_TempFileName.empty())
        discardTemporaryFile();
    else if (_WriteError == 0 && !closeFile())
        kvwarning("Write Error in file '%s'", _FileName.c_str());
}

bool COFile::open(const std::string &path, bool append, bool /*text*/, bool useTempFile)
{
    close();
    if (path.empty() || path.find('\0') != std::string::npos)
    {
        errno = ENOENT;
        return false;
    }

    _FileName = path;
    _TargetPath = CFile::getOutputPath(append ? resolveOrKeep(path) : path);
    _TempFileName.clear();
    _Unnamed = false;
    _WritePosition = 0;
    _StreamStart = 0;
    _WriteError = 0;
    if (useTempFile && !KVPLATFORM::isStreamName(_TargetPath))
    {
        // The new file takes the place of the one that a link names, as a direct write would reach it, and keeps the
        // link.
        _TargetPath = KVPLATFORM::followLinks(_TargetPath);
        return createTemporaryFile(append);
    }

    _File = CFileHandle::openForWriting(_TargetPath,
                                        append ? CFileHandle::EWriteMode::Append : CFileHandle::EWriteMode::Truncate);
    if (append && isOpen())
        _WritePosition = CFile::getFileSize(_File);
    // A stream that the program shares with others, such as standard output, goes on where it stands.
    else if (isOpen() && KVPLATFORM::isStreamName(_TargetPath))
        _StreamStart = _File.getWritePosition().value_or(0);
    return isOpen();
}

bool COFile::createTemporaryFile(bool keepContent)
{
    // No file can take the place of a directory, which only the renaming would find out. Only the exact name is
    // written, so only it is asked: a question in any case would list the folder, anew for each file while the folder
    // is being filled.
    const auto target = KVPLATFORM::getFileStatus(_TargetPath);
    if (target && target->Type == KVPLATFORM::EFileType::Directory)
    {
        errno = EISDIR;
        return false;
    }

    removeAbandonedTemporaries();

    // A file without a name leaves nothing behind when the program is killed. It is locked, as a named temporary
    // is, so that the name it takes for a moment at the end is never taken for one that a dead program left.
    _File = CFileHandle::createUnnamed(CFile::getPath(_TargetPath));
    _Unnamed = isOpen();

    // Creating is the test, so that programs which run side by side never share a name.
    for (uint32 number = 0; !isOpen(); ++number)
    {
        _TempFileName = temporaryName(_TargetPath, number);
        _File = CFileHandle::openForWriting(_TempFileName, CFileHandle::EWriteMode::CreateNew);
        if (!isOpen() && errno != EEXIST)
            return false;
    }
    // A writer that sweeps up abandoned temporaries may hold this one's lock for a moment while it looks at it; the
    // file must not be left unlocked for the rest of the write, or a later sweep could take it for abandoned. Where
    // the file system keeps no locks, the write goes on without one.
    _File.lock();
    // A private file stays private, and a program stays one.
    _File.takePermissionsOf(_TargetPath);
    if (!keepContent || !KVPLATFORM::getFileStatus(_TargetPath) || copyTargetContent())
        return true;

    discardTemporaryFile();
    return false;
}

void COFile::removeAbandonedTemporaries() const
{
    // Writers take the first free number, so the names in use, and those that killed writers left, come first; a
    // writer that finished before one beside it leaves a gap no wider than the writers that ran together. A writer
    // holds its file's lock until the file has its place; one that let go a while ago has died.
    constexpr std::int64_t SettledNanoseconds = 10'000'000'000;
    constexpr uint32 FreeNumbersSearched = 16;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (uint32 number = 0, freeInARow = 0; freeInARow < FreeNumbersSearched; ++number)
    {
        const std::string name = temporaryName(_TargetPath, number);
        const CFileHandle left = CFileHandle::openForReading(name);
        if (!left.isOpen())
        {
            ++freeInARow;
            continue;
        }
        freeInARow = 0;
        const auto status = left.getStatus();
        if (left.tryLock() && status && status->ModificationTime < now - SettledNanoseconds)
            KVPLATFORM::removeFile(name);
    }
}

bool COFile::linkUnnamedFile()
{
    for (uint32 number = 0;; ++number)
    {
        const std::string name = temporaryName(_TargetPath, number);
        if (_File.linkAs(name))
        {
            _TempFileName = name;
            _Unnamed = false;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
}

bool COFile::copyTargetContent()
{
    const CFileHandle target = CFileHandle::openForReading(_TargetPath);
    std::vector<uint8> block(BufferSize);
    for (;;)
    {
        const auto count = target.readSomeAt(_WritePosition, block.data(), block.size());
        if (!count || !tryWrite(block.data(), *count))
            return false;
        if (*count < block.size())
            return true;
    }
}

void COFile::close()
{
    resetPtrTable();
    if (!isOpen())
        return;

    // The whole file is written before it takes a name, so that a kill leaves nothing but the old target.
    if (_Unnamed && !tryFlush())
    {
        discardTemporaryFile();
        throwWriteError();
    }
    // Where the target does not exist yet, the file takes its name at once and never has a second one.
    if (_Unnamed && _File.linkAs(_TargetPath))
    {
        _Unnamed = false;
        if (!closeFile())
        {
            KVPLATFORM::removeFile(_TargetPath);
            throwWriteError();
        }
        return;
    }
    // A file that could take neither its name nor a temporary one was never written anywhere, and nothing was renamed.
    if (_Unnamed && (errno != EEXIST || !linkUnnamedFile()))
    {
        if (_WriteError == 0)
            _WriteError = errno;
        discardTemporaryFile();
        throwWriteError();
    }
    if (!closeFile())
    {
        discardTemporaryFile();
        throwWriteError();
    }
    if (!_TempFileName.empty() && !KVPLATFORM::replaceFile(_TempFileName, _TargetPath))
        throw ERenameError(_FileName, _TempFileName, errno);
}

bool COFile::closeFile()
{
    tryFlush();
    if (!_File.close() && _WriteError == 0)
        _WriteError = errno;
    return _WriteError == 0;
}

void COFile::discardTemporaryFile()
{
    _PendingSize = 0;
    _File.close();
    _Unnamed = false;
    if (!_TempFileName.empty())
        KVPLATFORM::removeFile(_TempFileName);
}

void COFile::flush()
{
    if (isOpen() && !tryFlush())
        throwWriteError();
}

bool COFile::tryFlush()
{
    const bool written = tryWrite(_Pending.get(), _PendingSize);
    _PendingSize = 0;
    return written;
}

bool COFile::tryWrite(const uint8 *bytes, std::size_t length)
{
    if (_WriteError == 0 && !_File.write(bytes, length))
        _WriteError = errno != 0 ? errno : EIO;
    _WritePosition += length;
    return _WriteError == 0;
}

void COFile::throwWriteError() const
{
    if (_WriteError == ENOSPC)
        throw EDiskFullError(_FileName);
    throw EWriteError(_FileName, _WriteError);
}

void COFile::serialBuffer(uint8 *buffer, uint32 length)
{
    if (!isOpen())
        throw EFileNotOpened(_FileName);
    if (length == 0)
        return;

    if (_PendingSize + length > BufferSize)
        flush();
    if (length >= BufferSize)
    {
        if (!tryWrite(buffer, length))
            throwWriteError();
        return;
    }
    if (!_Pending)
        _Pending = std::make_unique_for_overwrite<uint8[]>(BufferSize);
    std::memcpy(_Pending.get() + _PendingSize, buffer, length);
    _PendingSize += length;
}

// A record is mostly numbers, so each joins the pending bytes straight away while they have room for it.
void COFile::serialScalar(CScalarRef value)
{
    if (!_Pending || !isOpen() || _PendingSize + value.Size > BufferSize)
    {
        serialBuffer(value.Bytes, value.Size);
        return;
    }
    uint8 *const bytes = _Pending.get() + _PendingSize;
    copyScalarBytes(bytes, value.Bytes, value.Size);
    _PendingSize += value.Size;
}

bool COFile::seek(sint64 offset, TSeekOrigin origin)
{
    if (!isOpen())
        return false;
    if (origin != Begin && origin != Current && origin != End)
        kvstop();

    flush();
    const uint64 end = CFile::getFileSize(_File) - std::min(CFile::getFileSize(_File), _StreamStart);
    const uint64 base = origin == Current ? _WritePosition : origin == End ? end : 0;
    const uint64 position = base + static_cast<uint64>(offset);
    if (!_File.setWritePosition(_StreamStart + position))
        return false;
    _WritePosition = position;
    return true;
}

sint64 COFile::getPosition() const
{
    return isOpen() ? static_cast<sint64>(_WritePosition + _PendingSize) : 0;
}

} // namespace KVMISC
