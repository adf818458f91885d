#pragma once

#include "wyx/misc/log/displayer.h"

#include <deque>
#include <limits>

namespace KVMISC
{

/// Keeps the last lines in memory, with their headers: one more than its limit, which starts at 50.
class CMemDisplayer : public IDisplayer
{
public:
    static constexpr uint32 AllLines = std::numeric_limits<uint32>::max();

    explicit CMemDisplayer(std::string name = {});

    /// Takes effect when the next line arrives.
    void setMaxLines(uint32 count);

    /// While off, lines are not kept.
    void setRecording(bool recording);

    /// Shows the last `lineCount` lines on `log` (null: the information log); unless `quiet`, between banners and
    /// followed by the call stack.
    void write(CLog *log = nullptr, bool quiet = true, uint32 lineCount = AllLines) const;

    /// Appends the kept lines to `text`.
    void write(std::string &text, bool carriageReturns) const;

protected:
    void doDisplay(const CDisplayInfo &info, const char *message) override;

    /// Drops the oldest lines so that, with this one, `capacity` are kept at most.
    void keep(std::string line, uint64 capacity);

    uint32 _MaxLines = 50;

private:
    std::deque<std::string> copyLines() const;

    bool _WriteHeader = true;
    bool _Recording = true;
    std::deque<std::string> _Lines;
};

/// Keeps bare messages, as many as its limit.
class CLightMemDisplayer : public CMemDisplayer
{
public:
    using CMemDisplayer::CMemDisplayer;

protected:
    void doDisplay(const CDisplayInfo &info, const char *message) override;
};

/// Lists the calling thread's frames on `log`, innermost first.
void displayCallStack(CLog &log);

} // namespace KVMISC
