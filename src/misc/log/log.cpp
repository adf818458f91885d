/*
 * Collects formatted pieces into lines, one draft per thread, and passes finished lines to the
 * attached displayers. Except in displayRawUnfiltered, which sends at once, a piece is formatted,
 * cut and added to the calling thread's draft by displayText. A newline completes the draft, and
 * deliver sends it to the unfiltered displayers and then, if the filters let it pass, to the
 * filtered ones. setPosition writes to the same draft, so it has to come before the first piece of
 * the line it describes. One recursive mutex per log guards drafts, lists and filters and stays
 * held while displayers run.
 */
#include "wyx/misc/log/log.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/crash_report.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/displayer.h"
#include "wyx/misc/runtime/app_context.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/environment.h"

#include <algorithm>
#include <cstdarg>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace KVMISC
{

namespace
{

constinit CSafeSingleton<std::string> ProcessName("KVMISC::CLog::_ProcessName", CSingletonSlot::TContext::OnDemand);
constinit std::mutex ProcessNameMutex;

// Returns a copy made under the mutex, so a later setProcessName cannot change it under the
// reader. An empty name is replaced by the program's file name, which is then kept.
std::string processNameOrDefault()
{
    std::string &name = ProcessName.get();
    const std::lock_guard lock(ProcessNameMutex);
    if (name.empty())
        name = CFile::getFilename(KVPLATFORM::getProgramPath());
    return name;
}

[[gnu::format(printf, 1, 0)]] std::string formatPiece(const char *format, va_list arguments)
{
    // What lies beyond MaxPieceLength is dropped, not carried over to a next piece.
    return toStringV(format, arguments).substr(0, CLog::MaxPieceLength);
}

std::string asLine(const std::string &piece)
{
    // One character is given up for the newline, so a line made from a full piece still has no
    // more than MaxPieceLength characters.
    return piece.substr(0, CLog::MaxPieceLength - 1) + '\n';
}

/// A piece whose newline lies beyond the cut still ends its line: it would otherwise wait for the next piece, and a
/// program's last message would never be shown.
[[gnu::format(printf, 2, 0)]] std::string keepingItsLineEnd(const std::string &piece, const char *format,
                                                            va_list arguments)
{
    // A piece below the limit was not cut, and one with a newline ends its line already. Only
    // otherwise is the text formatted a second time, in full; if a newline turns up there, the
    // last kept character gives way to it.
    if (piece.size() < CLog::MaxPieceLength || piece.find('\n') != std::string::npos ||
        formatTextV(format, arguments).find('\n') == std::string::npos)
        return piece;
    return asLine(piece);
}

/// The line that one thread is putting together.
struct CDraft
{
    sint32 SourceLine = -1;
    // Only the pointers are kept here, so both strings must outlive the line.
    const char *SourceFile = nullptr;
    const char *FunctionName = nullptr;
    std::string Text;
    CDisplayInfo Info; ///< As it was at the first piece.
};

/// Walks a copy of the list, since a displayer may change it, and passes over those that an earlier one has removed:
/// whoever removed a displayer may have freed it.
void sendTo(const std::vector<IDisplayer *> &displayers, const CDisplayInfo &info, const std::string &text)
{
    // A displayer added during the walk does not get this line.
    const std::vector<IDisplayer *> listed = displayers;
    for (IDisplayer *displayer : listed)
        if (std::ranges::find(displayers, displayer) != displayers.end())
            displayer->output(info, text.c_str());
}

} // namespace

// The mutex is recursive because setPosition calls noDisplayer with it held, and a displayer may
// write to the same log while it runs.
struct CLog::CState
{
    /// Held while displayers run, so that one that has been removed is no longer in use.
    std::recursive_mutex Mutex;
    std::vector<IDisplayer *> Filtered;
    std::vector<IDisplayer *> Unfiltered;
    std::vector<std::string> PositiveFilters;
    std::vector<std::string> NegativeFilters;
    std::map<std::thread::id, CDraft> Drafts;

    // An empty list of positive filters lets everything through, and a negative match overrules a
    // positive one. With positive "net" and negative "ping", "net up" passes and "net ping" does
    // not. Matching is by substring, so an empty filter matches each line.
    bool passes(const std::string &line) const
    {
        const auto occurs = [&](const std::string &filter) { return line.find(filter) != std::string::npos; };
        return (PositiveFilters.empty() || std::ranges::any_of(PositiveFilters, occurs)) &&
               std::ranges::none_of(NegativeFilters, occurs);
    }

    // The lock ends with the return, so the caller must see to it that the displayer found is not
    // freed meanwhile.
    template <class Predicate>
    IDisplayer *findDisplayer(Predicate matches)
    {
        const std::lock_guard lock(Mutex);
        for (const auto *displayers : {&Filtered, &Unfiltered})
            if (const auto found = std::ranges::find_if(*displayers, matches); found != displayers->end())
                return *found;
        return nullptr;
    }

    template <class Predicate>
    void removeDisplayers(Predicate matches)
    {
        const std::lock_guard lock(Mutex);
        std::erase_if(Filtered, matches);
        std::erase_if(Unfiltered, matches);
    }

    bool addDisplayer(IDisplayer *displayer, std::vector<IDisplayer *> &displayers)
    {
        const std::lock_guard lock(Mutex);
        if (std::ranges::count(displayers, displayer) > 0)
            return false;
        displayers.push_back(displayer);
        return true;
    }
};

CLog::CLog(TLogType type) : _Type(type), _State(std::make_unique<CState>()) {}

CLog::~CLog() = default;

void CLog::addDisplayer(IDisplayer *displayer, bool bypassFilter)
{
    if (!displayer)
        std::printf("Trying to add a NULL displayer\n");
    else if (!_State->addDisplayer(displayer, bypassFilter ? _State->Unfiltered : _State->Filtered))
        kvwarning("LOG: Couldn't add the displayer, it was already added");
}

void CLog::removeDisplayer(IDisplayer *displayer)
{
    if (!displayer)
        kvwarning("LOG: Trying to remove a NULL displayer");
    else
        _State->removeDisplayers([&](const IDisplayer *other) { return other == displayer; });
}

void CLog::removeDisplayer(const char *name)
{
    if (!name || !*name)
        kvwarning("LOG: Trying to remove an empty displayer name");
    else
        _State->removeDisplayers([&](const IDisplayer *displayer) { return displayer->Name == name; });
}

IDisplayer *CLog::getDisplayer(const char *name) const
{
    if (name && *name)
        return _State->findDisplayer([&](const IDisplayer *displayer) { return displayer->Name == name; });
    kvwarning("LOG: Trying to get an empty displayer name");
    return nullptr;
}

bool CLog::hasDisplayer(const IDisplayer *displayer) const
{
    return _State->findDisplayer([&](const IDisplayer *other) { return other == displayer; }) != nullptr;
}

bool CLog::noDisplayer() const
{
    const std::lock_guard lock(_State->Mutex);
    return _State->Filtered.empty() && _State->Unfiltered.empty();
}

void CLog::setPosition(sint32 line, const char *file, const char *function)
{
    const std::lock_guard lock(_State->Mutex);
    // With no displayer the display functions return early, so a draft made here would not be
    // finished and removed.
    if (noDisplayer())
        return;
    CDraft &draft = _State->Drafts[std::this_thread::get_id()];
    draft.SourceLine = line;
    draft.SourceFile = file;
    draft.FunctionName = function;
}

void CLog::unsetPosition()
{
    kvassert(!noDisplayer());
    // A line of -1 and null pointers are the values that formatLineHeader leaves out.
    setPosition(-1, nullptr, nullptr);
}

// Only a variadic function itself can open its arguments.
#define KV_FORMAT_PIECE(piece)                                                                                         \
    if (noDisplayer())                                                                                                 \
        return;                                                                                                        \
    va_list arguments;                                                                                                 \
    va_start(arguments, format);                                                                                       \
    const std::string piece = formatPiece(format, arguments);                                                          \
    va_end(arguments)

// The same for a piece that may end its line.
#define KV_FORMAT_LINE_PIECE(piece)                                                                                    \
    if (noDisplayer())                                                                                                 \
        return;                                                                                                        \
    va_list arguments, again;                                                                                          \
    va_start(arguments, format);                                                                                       \
    va_copy(again, arguments);                                                                                         \
    const std::string piece = keepingItsLineEnd(formatPiece(format, arguments), format, again);                        \
    va_end(again);                                                                                                     \
    va_end(arguments)

void CLog::displayLine(const char *format, ...)
{
    KV_FORMAT_PIECE(piece);
    // The added newline completes whatever the thread has begun: display("a ") and then
    // displayLine("b") give the one line "a b".
    displayText(asLine(piece), THeader::Full);
}

void CLog::display(const char *format, ...)
{
    // Without a newline the piece waits in the draft for the next one.
    KV_FORMAT_LINE_PIECE(piece);
    displayText(piece, THeader::Full);
}

void CLog::displayRawLine(const char *format, ...)
{
    KV_FORMAT_PIECE(piece);
    displayText(asLine(piece), THeader::None);
}

void CLog::displayRaw(const char *format, ...)
{
    KV_FORMAT_LINE_PIECE(piece);
    displayText(piece, THeader::None);
}

void CLog::displayRawUnfiltered(const char *format, ...)
{
    KV_FORMAT_PIECE(piece);
    // Goes past the drafts and the filters: the piece is sent as it is, with or without a newline,
    // and a line that the thread has half built stays untouched.
    const std::lock_guard lock(_State->Mutex);
    sendTo(_State->Unfiltered, {}, piece);
    sendTo(_State->Filtered, {}, piece);
}

void CLog::displayText(const std::string &text, THeader header)
{
    // Before the lock: the first use of the name takes the start-up mutex, whose holder may be logging.
    const std::string processName = processNameOrDefault();

    const std::lock_guard lock(_State->Mutex);
    CDraft &draft = _State->Drafts[std::this_thread::get_id()];
    // Only the first piece sets the info. A line begun raw stays without it even if display adds
    // to it, and a position set after the first piece has no effect on the line.
    if (draft.Text.empty() && header == THeader::Full)
        draft.Info = {std::time(nullptr), _Type, processName, getThreadId(), draft.SourceFile, draft.SourceLine,
                      draft.FunctionName, {}};
    else if (draft.Text.empty())
        draft.Info = {};

    draft.Text += text;
    // A newline anywhere completes the draft, so text that goes on after its newline is delivered
    // whole and the rest does not wait.
    if (text.find('\n') == std::string::npos)
        return;

    // Taken out first, so that a displayer that throws or logs finds a clean slate.
    const auto finished = _State->Drafts.extract(std::this_thread::get_id());
    // The extraction has dropped the position as well, so it holds for one line and the next
    // starts without.
    deliver(std::move(finished.mapped().Info), finished.mapped().Text);
}

void CLog::deliver(CDisplayInfo info, const std::string &line)
{
    sendTo(_State->Unfiltered, info, line);
    // Done between the two rounds, so only filtered displayers can find the report in ExtraText;
    // info is this function's own copy.
    if (info.LogType == TLogType::Error || info.LogType == TLogType::Assert)
        appendLogReport(info.ExtraText);
    if (_State->passes(line))
        sendTo(_State->Filtered, info, line);
}

void CLog::addPositiveFilter(const char *text)
{
    const std::lock_guard lock(_State->Mutex);
    _State->PositiveFilters.emplace_back(text);
}

void CLog::addNegativeFilter(const char *text)
{
    const std::lock_guard lock(_State->Mutex);
    _State->NegativeFilters.emplace_back(text);
}

void CLog::removeFilter(const char *text)
{
    // Null matches each filter, which is how resetFilters empties both lists.
    const auto matches = [&](const std::string &filter) { return !text || filter == text; };
    const std::lock_guard lock(_State->Mutex);
    std::erase_if(_State->PositiveFilters, matches);
    std::erase_if(_State->NegativeFilters, matches);
}

void CLog::resetFilters()
{
    removeFilter(nullptr);
}

void CLog::displayFilter(CLog &log) const
{
    const auto list = [&](const char *heading, const std::vector<std::string> &filters)
    {
        // Copied, so that the locks of two logs are never held together.
        std::unique_lock lock(_State->Mutex);
        // The parameter refers to the live list, so it may only be read under the lock.
        const std::vector<std::string> copy = filters;
        lock.unlock();

        log.displayLine("%s", heading);
        for (const std::string &filter : copy)
            log.displayLine("'%s'", filter.c_str());
    };
    list("Positive Filter(s):", _State->PositiveFilters);
    list("Negative Filter(s):", _State->NegativeFilters);
}

void CLog::setProcessName(const std::string &name)
{
    std::string &processName = ProcessName.get();
    const std::lock_guard lock(ProcessNameMutex);
    // An empty name brings the program's file name back at the next use.
    processName = name;
}

void CLog::setDefaultProcessName()
{
    // Called for its side effect: the name is filled in if still empty, and one set earlier stays.
    processNameOrDefault();
}

void CLog::releaseProcessName()
{
    ProcessName.release();
}

} // namespace KVMISC
