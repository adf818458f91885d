#include "access_log.h"
#include "resolver.h"
#include "scalar_bytes.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/member_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace KVMISC
{

namespace
{

constexpr uint64 WindowSize = 64 * 1024;
constexpr uint64 BytesBetweenPauses = 64 * 1024;
constexpr uint32 CachePauseMilliseconds = 5;

// Shared by all paced streams. Threads may lose one another's updates, which only moves a pause.
std::atomic<uint64> BytesReadSinceYield = 0;
std::atomic<uint64> BytesCachedSincePause = 0;

void paceRead(uint32 length)
{
    if ((BytesReadSinceYield += length) > BytesBetweenPauses)
    {
        BytesReadSinceYield = 0;
        sleepMilliseconds(0);
    }
}

bool readWithPauses(const KVPLATFORM::CFileHandle &file, uint64 offset, uint8 *bytes, uint64 size)
{
    for (uint64 done = 0; done < size;)
    {
        const uint64 sincePause = BytesCachedSincePause;
        const uint64 count = std::min(size - done, BytesBetweenPauses - sincePause);
        if (!file.readAt(offset + done, bytes + done, count))
            return false;

        done += count;
        BytesCachedSincePause = done < size ? 0 : sincePause + count;
        if (done < size)
            sleepMilliseconds(CachePauseMilliseconds);
    }
    return true;
}

} // namespace

CIFile::CIFile() : IStream(true) {}

CIFile::CIFile(const std::string &path, bool text) : CIFile()
{
    open(path, text);
}

bool CIFile::open(const std::string &path, bool /*text*/)
{
    recordInOpenHistory(path);
    close();
    if (path.empty())
        return false;

    recordInAccessLog(path);
    _FileName = path;
    _ReadPosition = 0;
    _MemberOffset = 0;
    _FileSize = 0;
    _Open = CFile::isMemberLocation(path) ? openMember() : openPlainFile();
    if (!_Open)
        close();
    return _Open;
}

bool CIFile::openPlainFile()
{
    KVPLATFORM::CFileHandle file = openResolved(_FileName);
    if (!file.isOpen())
    {
        const int error = errno;
        kvwarning("Failed to open file '%s', error %u : %s", _FileName.c_str(), static_cast<unsigned>(error),
                  std::strerror(error));
        return false;
    }

    _FileSize = CFile::getFileSize(file);
    if (_FileSize == 0)
    {
        kvwarning("FILE: Size of file '%s' is 0", _FileName.c_str());
        return false;
    }
    _File = std::make_shared<KVPLATFORM::CFileHandle>(std::move(file));
    return !_CacheFileOnOpen || loadIntoCache();
}

bool CIFile::openMember()
{
    const auto member = CMemberFile::open(_FileName);
    if (!member)
        return false;
    if (uint64{member->Offset} + member->Size > CFile::getFileSize(*member->File))
    {
        kvwarning("FILE: '%s' reaches past the end of the file that holds it", _FileName.c_str());
        return false;
    }

    _File = member->File;
    _MemberOffset = member->Offset;
    _FileSize = member->Size;
    const bool cache = _AllowArchiveCache ? member->CacheFileOnOpen : _CacheFileOnOpen;
    return !cache || loadIntoCache();
}

bool CIFile::loadIntoCache()
{
    _Window = std::make_unique_for_overwrite<uint8[]>(_FileSize);
    const bool whole = _AsyncLoading ? readWithPauses(*_File, _MemberOffset, _Window.get(), _FileSize)
                                     : _File->readAt(_MemberOffset, _Window.get(), _FileSize);
    if (!whole)
        kvwarning("FILE: Couldn't read '%s'", _FileName.c_str());
    _WindowEnd = _FileSize;
    _File.reset();
    return whole;
}

void CIFile::close()
{
    _Open = false;
    _File.reset();
    _Window.reset();
    _WindowStart = _WindowEnd = 0;
    resetPtrTable();
}

void CIFile::flush()
{
    if (_File)
        _WindowEnd = _WindowStart;
}

void CIFile::serialBuffer(uint8 *buffer, uint32 length)
{
    if (length == 0)
        return;
    if (!_Open)
        throw EFileNotOpened(_FileName);
    if (!tryRead(buffer, length))
        throw EReadError(_FileName);
}

// A record is mostly numbers that lie in the window, so those are copied out of it straight away.
void CIFile::serialScalar(CScalarRef value)
{
    const auto position = static_cast<uint64>(_ReadPosition);
    if (!_Open || _AsyncLoading || _ReadPosition < 0 || position < _WindowStart || position + value.Size > _WindowEnd)
    {
        serialBuffer(value.Bytes, value.Size);
        return;
    }
    const uint8 *const bytes = _Window.get() + (position - _WindowStart);
    copyScalarBytes(value.Bytes, bytes, value.Size);
    _ReadPosition += value.Size;
}

bool CIFile::tryRead(uint8 *buffer, uint32 length)
{
    const auto position = static_cast<uint64>(_ReadPosition);
    if (_ReadPosition < 0 || position + length > _FileSize)
        return false;
    if (_AsyncLoading)
        paceRead(length);

    const bool inWindow = position >= _WindowStart && position + length <= _WindowEnd;
    if (!inWindow && length >= WindowSize)
    {
        if (!_File->readAt(_MemberOffset + position, buffer, length))
            return false;
    }
    else
    {
        if (!inWindow && (!moveWindowTo(position) || position + length > _WindowEnd))
            return false;
        std::memcpy(buffer, _Window.get() + (position - _WindowStart), length);
    }
    _ReadPosition += length;
    return true;
}

bool CIFile::moveWindowTo(uint64 position)
{
    if (!_Window)
        _Window = std::make_unique_for_overwrite<uint8[]>(std::min(WindowSize, _FileSize));

    const auto count =
        _File->readSomeAt(_MemberOffset + position, _Window.get(), std::min(WindowSize, _FileSize - position));
    _WindowStart = position;
    _WindowEnd = position + count.value_or(0);
    return count.has_value();
}

void CIFile::readLine(char *buffer, uint32 bufferSize)
{
    if (bufferSize == 0)
        return;

    uint32 length = 0;
    uint8 byte = 0;
    while (length < bufferSize - 1 && _Open && !isAtEnd())
    {
        // Giving up the rest of an unreadable file ends the caller's loop over its lines.
        if (!tryRead(&byte, 1))
        {
            kvwarning("FILE: Couldn't read '%s'", _FileName.c_str());
            _ReadPosition = static_cast<sint64>(_FileSize);
        }
        else if (byte == '\n')
            break;
        else if (byte != '\r')
            buffer[length++] = static_cast<char>(byte);
    }
    buffer[length] = '\0';
}

bool CIFile::seek(sint64 offset, TSeekOrigin origin)
{
    if (!_Open)
        return false;
    if (origin != Begin && origin != Current && origin != End)
    {
        kvstop();
        return true;
    }

    // Unsigned, so that an absurd offset wraps to another position outside the file.
    const uint64 base = origin == Begin ? 0 : origin == End ? _FileSize : static_cast<uint64>(_ReadPosition);
    _ReadPosition = static_cast<sint64>(base + static_cast<uint64>(offset));
    return !_File || _ReadPosition >= -static_cast<sint64>(_MemberOffset);
}

} // namespace KVMISC
