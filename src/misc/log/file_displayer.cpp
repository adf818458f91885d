#include "wyx/misc/log/file_displayer.h"

#include "line_header.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/file_system.h"

#include <utility>

namespace KVMISC
{

namespace
{

constexpr sint64 MaxFileSize = 5 * 1024 * 1024;

/// A file that has just been opened takes this many more lines before its size counts.
constexpr uint32 LinesBeforeCheck = 21;

// Files are removed and renamed through the platform layer, because CFile would log its failures through this class.

void eraseNumberedCopies(const std::string &fileName)
{
    const std::string stem = CFile::getPath(fileName) + CFile::getBaseName(fileName);
    for (uint32 number = 0;; ++number)
    {
        const std::string copy = stem + toString("%03u.", number) + CFile::getExtension(fileName);
        if (!KVPLATFORM::getFileStatus(copy))
            return;
        KVPLATFORM::removeFile(copy);
    }
}

} // namespace

CFileDisplayer::CFileDisplayer() = default;

CFileDisplayer::CFileDisplayer(const std::string &fileName, bool eraseOldLogs, std::string name, bool raw) : _Raw(raw)
{
    // Not through the virtual base's constructor, which a derived class would run without the name.
    Name = std::move(name);
    setParam(fileName, eraseOldLogs);
}

void CFileDisplayer::setParam(const std::string &fileName, bool eraseOldLogs)
{
    if (fileName.empty())
        std::printf("CFileDisplayer::setParam(): Can't create file with empty filename\n");
    else if (eraseOldLogs)
        eraseNumberedCopies(fileName);

    const std::lock_guard lock(_Mutex);
    _FileName = fileName;
    _File.reset();
}

void CFileDisplayer::doDisplay(const CDisplayInfo &info, const char *message)
{
    if (_FileName.empty() || _OpenFailed)
        return;
    if (_File)
        rotateIfLarge();
    if (!_File)
        open();
    if (!_File)
        return;

    using enum THeaderPart;
    std::string text = std::exchange(_WriteHeader, false) ? getLogStartHeader() : "";
    if (!_Raw)
        text += formatLineHeader(info, {Date, Type, NarrowThread, Process, File, Line, Function});
    text += message + info.ExtraText;
    std::fwrite(text.data(), 1, text.size(), _File.get());
}

void CFileDisplayer::rotateIfLarge()
{
    if (_LinesSinceCheck++ < LinesBeforeCheck || ftell64(_File.get()) <= MaxFileSize)
        return;

    _File.reset();
    KVPLATFORM::moveFile(_FileName, CFile::findNewFile(_FileName));
    _LinesSinceCheck = 0;
}

void CFileDisplayer::open()
{
    _File.reset(std::fopen(_FileName.c_str(), "a"));
    _OpenFailed = !_File;
    if (_OpenFailed)
        std::printf("Can't open log file '%s': %s\n", _FileName.c_str(),
                    getSystemErrorText(getSystemErrorCode()).c_str());
    else
        // Each line is then one write, and stays whole when several programs append to the same file.
        std::setvbuf(_File.get(), nullptr, _IONBF, 0);
}

} // namespace KVMISC
