#include "resolver.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/progress_callback.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace KVMISC
{

namespace
{

using KVPLATFORM::CFileHandle;

constexpr std::size_t CopyBlockSize = 64 * 1024;

void report(IProgressCallback *progress, float share)
{
    if (progress)
        progress->progress(share);
}

bool mayOverwrite(const std::string &dest, const CFileHandle &source)
{
    const std::string path = CFile::getOutputPath(dest);
    const auto existing = KVPLATFORM::getFileStatus(path);
    const auto original = source.getStatus();
    return !existing || (existing->Type != KVPLATFORM::EFileType::Directory && KVPLATFORM::isWritable(path) &&
                         original && existing->Identity != original->Identity);
}

bool copyContent(COFile &output, const CFileHandle &source, const std::string &src, IProgressCallback *progress)
{
    const uint64 total = CFile::getFileSize(source);
    std::vector<uint8> block(CopyBlockSize);
    uint32 blockSize = 0;
    try
    {
        for (uint64 done = 0;; done += blockSize)
        {
            const auto count = source.readSomeAt(done, block.data(), block.size());
            if (!count)
                throw EReadError(src);
            if (*count == 0)
                break;
            blockSize = static_cast<uint32>(*count);
            report(progress,
                   static_cast<float>(done + blockSize) / static_cast<float>(std::max(total, done + blockSize)));
            output.serialBuffer(block.data(), blockSize);
        }
        output.close();
        return true;
    }
    catch (const EFile &error)
    {
        kvwarning("Error copying '%s' to '%s', trying to write %u bytes failed.", src.c_str(), output.getName().c_str(),
                  blockSize);
        kvwarning("Errno = %d", error.ErrorNumber);
        return false;
    }
}

bool copy(const std::string &dest, const std::string &src, IProgressCallback *progress)
{
    const CFileHandle source = openResolved(src);
    if (!source.isOpen())
    {
        kvwarning("PATH: CopyMoveFile error: can't fopen in read mode '%s'", src.c_str());
        return false;
    }

    COFile output;
    if (!mayOverwrite(dest, source) || !output.openTemporary(dest))
    {
        kvwarning("PATH: CopyMoveFile error: can't fopen in read write mode '%s'", dest.c_str());
        return false;
    }
    if (!copyContent(output, source, src, progress))
        return false;
    report(progress, 1);
    return true;
}

bool move(const std::string &dest, const std::string &src)
{
    if (KVPLATFORM::moveFile(resolveOrKeep(src), CFile::getOutputPath(dest)))
        return true;

    const int error = errno;
    kvwarning("PATH: CopyMoveFile error: can't link/move '%s' into '%s', error %u (%s)", src.c_str(), dest.c_str(),
              static_cast<unsigned>(error), std::strerror(error));
    return false;
}

} // namespace

bool CopyMoveFile(const std::string &dest, const std::string &src, bool copyFile, IProgressCallback *progress)
{
    if (dest.empty() || src.empty())
        return false;

    const std::string to = CPath::normalizeDirectoryName(dest, false);
    const std::string from = CPath::normalizeDirectoryName(src, false);
    report(progress, 0);
    if (!(copyFile ? copy(to, from, progress) : move(to, from)))
        return false;
    report(progress, 1);
    return true;
}

bool CFile::copyFile(const std::string &dest, const std::string &src, bool failIfExists, IProgressCallback *progress)
{
    return !(failIfExists && pathExists(dest)) && CopyMoveFile(dest, src, true, progress);
}

bool CFile::moveFile(const std::string &dest, const std::string &src)
{
    return CopyMoveFile(dest, src, false);
}

bool CFile::quickFileCompare(const std::string &name0, const std::string &name1)
{
    return fileOpensForRead(name0) && fileOpensForRead(name1) &&
           getFileModificationDate(name0) == getFileModificationDate(name1) && getFileSize(name0) == getFileSize(name1);
}

bool CFile::thoroughFileCompare(const std::string &name0, const std::string &name1, uint32 maxBufSize)
{
    const CFileHandle file0 = openResolved(name0);
    const CFileHandle file1 = openResolved(name1);
    const uint64 size = getFileSize(file0);
    if (!file0.isOpen() || !file1.isOpen() || size != getFileSize(file1))
        return false;

    const uint32 bufSize = maxBufSize / 2;
    kvassert(sint32(bufSize) > 0);
    std::vector<uint8> block0(std::min<uint64>(std::max(bufSize, 1u), size));
    std::vector<uint8> block1(block0.size());
    for (uint64 offset = 0; offset < size; offset += block0.size())
    {
        const std::size_t count = std::min<uint64>(block0.size(), size - offset);
        if (!file0.readAt(offset, block0.data(), count) || !file1.readAt(offset, block1.data(), count) ||
            std::memcmp(block0.data(), block1.data(), count) != 0)
            return false;
    }
    return true;
}

} // namespace KVMISC
