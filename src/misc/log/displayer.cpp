/*
 * Provides what displayers share: a locked entry point, names for log types, and date text.
 * Callers use output, which holds the displayer's mutex around the derived class's doDisplay, so
 * an implementation handles one message at a time and need not lock for itself.
 */
#include "wyx/misc/log/displayer.h"

#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/clock.h"

#include <ctime>
#include <iterator>
#include <utility>

namespace KVMISC
{

IDisplayer::IDisplayer(std::string name) : Name(std::move(name)) {}

IDisplayer::~IDisplayer() = default;

void IDisplayer::output(const CDisplayInfo &info, const char *message)
{
    const std::lock_guard lock(_Mutex);
    try
    {
        doDisplay(info, message);
    }
    catch (const Exception &)
    {
        // One broken displayer must not keep the line from the others.
    }
}

const char *IDisplayer::getLogTypeName(TLogType type, bool longName)
{
    static constexpr const char *Names[][2] = {
        {"", ""},         {"ERR", "Error"},     {"WRN", "Warning"}, {"INF", "Information"},
        {"DBG", "Debug"}, {"STT", "Statistic"}, {"AST", "Assert"},  {"UKN", "Unknown"}};
    // A negative value becomes a huge index, so one comparison guards both ends of the table.
    const auto index = static_cast<size_t>(type);
    return index < std::size(Names) ? Names[index][longName] : "<NotDefined>";
}

std::string IDisplayer::formatDate(sint64 secondsSince1970)
{
    const std::tm date = KVPLATFORM::toLocalTime(secondsSince1970);
    // The format fills 19 characters for a four-digit year; strftime returns 0 if the text does
    // not fit, which also ends in the bad date text.
    char text[32];
    // Days count from 1, so 0 marks a time that no calendar holds.
    if (date.tm_mday == 0 || std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &date) == 0)
        return toString("bad date %d", static_cast<sint32>(secondsSince1970));
    return text;
}

std::string IDisplayer::formatDate()
{
    return formatDate(std::time(nullptr));
}

std::string IDisplayer::getLogStartHeader()
{
    return toString("\nLog Starting [%s]\n", formatDate().c_str());
}

} // namespace KVMISC
