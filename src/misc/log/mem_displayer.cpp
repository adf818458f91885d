/*
 * Keeps the latest log lines in memory and plays them back into a log or a string. Lines arrive
 * through doDisplay, which output runs under the displayer's mutex, and keep drops the oldest ones
 * beyond the capacity. Both write methods work on a copy from copyLines, so they do not hold the
 * mutex during output. When writing to a log, banners and the call stack are added unless the
 * caller asks for quiet.
 */
#include "wyx/misc/log/mem_displayer.h"

#include "line_header.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/call_stack.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

namespace KVMISC
{

namespace
{

void displayBanner(CLog &log, const char *title)
{
    const std::string dashes(78, '-');
    for (const char *line : {dashes.c_str(), title, dashes.c_str()})
        log.displayRawUnfiltered("%s\n", line);
}

/// With its header a kept line can be longer than a log takes at once.
void displayUncut(CLog &log, const std::string &line)
{
    // Each call is cut at MaxPieceLength, and the next starts where it ended.
    for (size_t start = 0; start < line.size(); start += CLog::MaxPieceLength)
        log.displayRawUnfiltered("%s", line.c_str() + start);
}

std::string describeModule(const KVPLATFORM::CStackFrame &frame)
{
    const std::string name = frame.Module.empty() ? "<NoModule>" : CFile::getBaseName(frame.Module);
    return toString("%.32s!0x%" PRIXPTR, name.c_str(), frame.Address);
}

std::string describeFunction(const KVPLATFORM::CStackFrame &frame)
{
    if (frame.Function.empty())
        return "NoSymbol";
    return frame.Displacement == 0 ? frame.Function : frame.Function + " + " + toString(frame.Displacement) + " bytes";
}

} // namespace

CMemDisplayer::CMemDisplayer(std::string name) : IDisplayer(std::move(name)) {}

void CMemDisplayer::setMaxLines(uint32 count)
{
    const std::lock_guard lock(_Mutex);
    // Surplus lines go when the next line is kept, not here.
    _MaxLines = count;
}

void CMemDisplayer::setRecording(bool recording)
{
    const std::lock_guard lock(_Mutex);
    _Recording = recording;
}

void CMemDisplayer::doDisplay(const CDisplayInfo &info, const char *message)
{
    using enum THeaderPart;
    // Tested in this order so that _WriteHeader is used up only while recording; the start header
    // then goes to the first line really kept.
    const std::string start = _Recording && std::exchange(_WriteHeader, false) ? getLogStartHeader() : "";
    // Room for one line more than _MaxLines; widened first, since the largest uint32 plus 1 would
    // wrap to 0.
    keep(start + formatLineHeader(info, {Date, Process, Type, Thread, File, Line}) + message, uint64{_MaxLines} + 1);
}

void CLightMemDisplayer::doDisplay(const CDisplayInfo &, const char *message)
{
    keep(message, _MaxLines);
}

void CMemDisplayer::keep(std::string line, uint64 capacity)
{
    if (!_Recording)
        return;
    _Lines.push_back(std::move(line));
    while (_Lines.size() > capacity)
        _Lines.pop_front();
}

std::deque<std::string> CMemDisplayer::copyLines() const
{
    const std::lock_guard lock(_Mutex);
    return _Lines;
}

void CMemDisplayer::write(CLog *log, bool quiet, uint32 lineCount) const
{
    CLog &target = log ? *log : *InfoLog;
    // The target may have this displayer attached, and could then add lines during the loop.
    const std::deque<std::string> lines = copyLines();

    if (!quiet)
        displayBanner(target, "----------------------------------------- display MemDisplayer history -------");
    // Covers the last lineCount lines: of 10 with a count of 3 it begins at index 7, and a count
    // of 50 is cut to 10 and begins at 0.
    for (size_t index = lines.size() - std::min<size_t>(lines.size(), lineCount); index < lines.size(); ++index)
        displayUncut(target, lines[index]);
    if (quiet)
        return;

    displayBanner(target, "----------------------------------------- display MemDisplayer callstack -----");
    displayCallStack(target);
    displayBanner(target, "----------------------------------------- end of MemDisplayer display --------");
}

void CMemDisplayer::write(std::string &text, bool carriageReturns) const
{
    for (const std::string &line : copyLines())
    {
        text += line;
        // Puts a carriage return before the final newline; newlines inside the line stay as they
        // are.
        if (carriageReturns && line.ends_with('\n'))
            text.insert(text.size() - 1, 1, '\r');
    }
}

// Inlined, it would have no frame of its own, and the loop would skip its caller's instead.
[[gnu::noinline]] void displayCallStack(CLog &log)
{
    // The first frame is this function's own.
    const std::vector<KVPLATFORM::CStackFrame> frames = KVPLATFORM::getCallStack();
    for (size_t index = 1; index < frames.size(); ++index)
        log.displayLine("   %s : %s", describeModule(frames[index]).c_str(), describeFunction(frames[index]).c_str());
}

} // namespace KVMISC
