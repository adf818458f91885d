#pragma once

#include "wyx/misc/types.h"

#include <memory>
#include <string>

namespace KVMISC
{

class IDisplayer;

enum class TLogType : uint32
{
    None,
    Error,
    Warning,
    Info,
    Debug,
    Statistic,
    Assert,
    Unknown
};

/// What a displayer learns about a line. A field at its initial value is absent; a raw line has none.
struct CDisplayInfo
{
    sint64 Date = 0; ///< Seconds since 1970.
    TLogType LogType = TLogType::None;
    std::string ProcessName;
    uint32 ThreadId = 0;
    const char *SourceFile = nullptr;
    sint32 SourceLine = -1;
    const char *FunctionName = nullptr;
    std::string ExtraText; ///< The recent history that follows an error or an assertion.
};

/// A logging channel: it formats messages and hands whole lines to its displayers, which it does not own.
///
/// Any thread may use it. The position and the unfinished line belong to the calling thread, so lines built from
/// several pieces never mix. Each formatted piece is cut at 255 characters, an added newline included.
class CLog
{
public:
    static constexpr size_t MaxPieceLength = 255;

    explicit CLog(TLogType type = TLogType::None);
    ~CLog();

    /// A displayer added with `bypassFilter` receives every line, before the others and without its extra text.
    void addDisplayer(IDisplayer *displayer, bool bypassFilter = false);
    void removeDisplayer(IDisplayer *displayer);
    void removeDisplayer(const char *name);
    IDisplayer *getDisplayer(const char *name) const;
    bool hasDisplayer(const IDisplayer *displayer) const;
    bool noDisplayer() const;

    /// The source position of this thread's next line. The texts are not copied.
    void setPosition(sint32 line, const char *file, const char *function);
    void unsetPosition();

    /// With the displayer's header. Nothing is shown until a piece holds a newline; `displayLine` adds one. A piece
    /// whose newline the cut takes away ends its line with a newline in place of its 255th character.
    [[gnu::format(printf, 2, 3)]] void displayLine(const char *format, ...);
    [[gnu::format(printf, 2, 3)]] void display(const char *format, ...);

    /// The same without a header.
    [[gnu::format(printf, 2, 3)]] void displayRawLine(const char *format, ...);
    [[gnu::format(printf, 2, 3)]] void displayRaw(const char *format, ...);

    /// At once to every displayer, without header, filter or added newline.
    [[gnu::format(printf, 2, 3)]] void displayRawUnfiltered(const char *format, ...);

    /// A line passes when it contains a positive filter (if there are any) and no negative one.
    void addPositiveFilter(const char *text);
    void addNegativeFilter(const char *text);
    /// Null removes them all.
    void removeFilter(const char *text = nullptr);
    void resetFilters();
    /// Lists this log's filters on `log`.
    void displayFilter(CLog &log) const;

    /// The name in the headers of all logs; by default the file name of the program.
    static void setProcessName(const std::string &name);
    static void setDefaultProcessName();
    static void releaseProcessName();

private:
    enum class THeader
    {
        Full,
        None
    };
    struct CState;

    void displayText(const std::string &text, THeader header);
    void deliver(CDisplayInfo info, const std::string &line);

    const TLogType _Type;
    const std::unique_ptr<CState> _State;
};

} // namespace KVMISC
