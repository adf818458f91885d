#pragma once

#include "wyx/misc/file/file_exceptions.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/platform/file_system.h"

#include <memory>
#include <string>
#include <vector>

namespace KVMISC
{

/// Reads a file on disk, a member of an archive ("archive.vpa@member") or a member of an XML bundle
/// ("path/bundle.xml_pack@@member"). The search paths are not consulted: pass the result of CPath::lookup.
///
/// Reading past the end throws EReadError, and reading a closed stream EFileNotOpened. Bytes are never translated, so
/// the `text` arguments change nothing. For the usual case see whole_file.h.
class CIFile : public IStream
{
public:
    CIFile();
    /// Does not throw: see isOpen.
    explicit CIFile(const std::string &path, bool text = false);
    CIFile(const CIFile &) = delete;
    CIFile &operator=(const CIFile &) = delete;

    /// Warns and gives false on failure. An empty file on disk does not open; an empty member does.
    bool open(const std::string &path, bool text = false);
    void close();
    bool isOpen() const { return _Open; }

    /// Whether the next `open` reads the whole file into memory.
    void setCacheFileOnOpen(bool cache) { _CacheFileOnOpen = cache; }
    /// Whether, for a member, the choice of its archive or bundle overrides that one. It does by default.
    void allowArchiveCacheFileOnOpen(bool allow) { _AllowArchiveCache = allow; }
    /// Makes reads give way to other threads now and then.
    void setAsyncLoading(bool async) { _AsyncLoading = async; }

    uint64 getFileSize() const { return _FileSize; }
    bool isAtEnd() const { return _ReadPosition >= static_cast<sint64>(_FileSize); }

    /// The next line, terminated and without CR or LF; empty at the end of the file. What does not fit is left for the
    /// next call.
    void readLine(char *buffer, uint32 bufferSize);

    /// Forgets what was read ahead from the disk.
    void flush();

    void serialBuffer(uint8 *buffer, uint32 length) override;
    /// A position outside the file is only noticed by the next read.
    bool seek(sint64 offset, TSeekOrigin origin) override;
    sint64 getPosition() const override { return _ReadPosition; }
    std::string getName() const override { return _FileName; }
    uint64 getStreamSize() const override { return _FileSize; }

    /// Replaces `result` by the last 40 names that any stream was asked to open, the oldest first.
    static void getOpenHistory(std::vector<std::string> &result);
    static void clearOpenHistory();

protected:
    void serialScalar(CScalarRef value) override;

private:
    bool openPlainFile();
    bool openMember();
    bool loadIntoCache();
    bool tryRead(uint8 *buffer, uint32 length);
    bool moveWindowTo(uint64 position);

    std::string _FileName;
    /// Null when the stream is closed or the window holds the whole file.
    std::shared_ptr<const KVPLATFORM::CFileHandle> _File;
    uint64 _MemberOffset = 0;
    uint64 _FileSize = 0;
    sint64 _ReadPosition = 0;

    /// The bytes of the file from _WindowStart up to _WindowEnd.
    std::unique_ptr<uint8[]> _Window;
    uint64 _WindowStart = 0;
    uint64 _WindowEnd = 0;

    bool _Open = false;
    bool _AsyncLoading = false;
    bool _CacheFileOnOpen = false;
    bool _AllowArchiveCache = true;
};

/// Writes a file on disk, directly or through a temporary file that takes the target's place on `close`.
///
/// Writes are buffered, so EWriteError and EDiskFullError can come from any later call: always finish with `close`.
/// Bytes are never translated, so the `text` arguments change nothing. For the usual case see whole_file.h.
class COFile : public IStream
{
public:
    COFile();
    /// Does not throw: see isOpen.
    explicit COFile(const std::string &path, bool append = false, bool text = false, bool useTempFile = false);
    COFile(const COFile &) = delete;
    COFile &operator=(const COFile &) = delete;

    /// Discards a temporary file, leaving the target as it was.
    ~COFile() override;

    /// First closes a file that is still open. On failure `errno` holds the reason.
    bool open(const std::string &path, bool append = false, bool text = false, bool useTempFile = false);
    bool openTemporary(const std::string &path) { return open(path, false, false, true); }
    bool isOpen() const { return _File.isOpen(); }

    /// Throws EWriteError when any write failed, and ERenameError when the temporary file cannot take the target's
    /// place. The stream is closed and the target of a temporary file untouched in both cases.
    void close();
    void flush();

    void serialBuffer(uint8 *buffer, uint32 length) override;
    /// May go past the end of the file. Fails for a pipe and for a file opened to append, which cannot place writes.
    bool seek(sint64 offset, TSeekOrigin origin) override;
    sint64 getPosition() const override;
    std::string getName() const override { return _FileName; }

protected:
    void serialScalar(CScalarRef value) override;

private:
    bool createTemporaryFile(bool keepContent);
    /// Removes the temporaries of the target that writers which died left behind.
    void removeAbandonedTemporaries() const;
    /// Gives the unnamed file the first free temporary name.
    bool linkUnnamedFile();
    bool copyTargetContent();
    bool tryWrite(const uint8 *bytes, std::size_t length);
    bool tryFlush();
    /// False when some write failed.
    bool closeFile();
    void discardTemporaryFile();
    [[noreturn]] void throwWriteError() const;

    KVPLATFORM::CFileHandle _File;
    std::string _FileName;
    /// _FileName as the disk spells it.
    std::string _TargetPath;
    std::string _TempFileName;
    /// Written without a name, which close gives it just before it takes the target's place.
    bool _Unnamed = false;
    /// Bytes written but not yet passed to the system: the first _PendingSize of a buffer made by the first write.
    std::unique_ptr<uint8[]> _Pending;
    std::size_t _PendingSize = 0;
    /// Where _Pending goes in the file, from _StreamStart.
    uint64 _WritePosition = 0;
    /// Where a standard stream stood when it was opened, which its seeks start from; 0 for a file.
    uint64 _StreamStart = 0;
    /// The reason for the first failed write, or 0. Nothing is written after one.
    int _WriteError = 0;
};

} // namespace KVMISC
