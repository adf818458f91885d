// The commands and variables that show and steer the logs.

#include "number_argument.h"
#include "wyx/misc/command/variable.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/default_displayers.h"
#include "wyx/misc/log/mem_displayer.h"

#include <string_view>

namespace KVMISC
{

namespace
{

using TArguments = std::vector<std::string>;

struct CNamedLog
{
    std::string_view Name;
    const CLogAccessor &Log;
};

constexpr CNamedLog LogsByWord[] = {
    {"debug", DebugLog}, {"info", InfoLog}, {"warning", WarningLog}, {"error", ErrorLog}, {"assert", AssertLog}};
constexpr CNamedLog LogsByLetter[] = {{"d", DebugLog}, {"i", InfoLog}, {"w", WarningLog}, {"e", ErrorLog}};

bool addPositiveFilter(CLog &subject, const TArguments &args, CLog &)
{
    if (args.size() != 1)
        return false;
    subject.addPositiveFilter(args[0].c_str());
    return true;
}

bool addNegativeFilter(CLog &subject, const TArguments &args, CLog &)
{
    if (args.size() != 1)
        return false;
    subject.addNegativeFilter(args[0].c_str());
    return true;
}

bool removeFilter(CLog &subject, const TArguments &args, CLog &)
{
    if (args.size() > 1)
        return false;
    subject.removeFilter(args.empty() ? nullptr : args[0].c_str());
    return true;
}

bool displayFilter(CLog &subject, const TArguments &args, CLog &answer)
{
    if (!args.empty())
        return false;
    subject.displayFilter(answer);
    return true;
}

bool displayFilterOnChosenLog(CLog &subject, const TArguments &args, CLog &answer)
{
    for (const auto &[letter, chosen] : LogsByLetter)
        if (args.size() == 1 && args[0] == letter)
            return displayFilter(subject, {}, *chosen);
    return displayFilter(subject, args, answer);
}

class CFilterCommand final : public ICommand
{
public:
    using TAction = bool (*)(CLog &subject, const TArguments &args, CLog &answer);

    CFilterCommand(const char *name, const char *help, const char *usage, const CLogAccessor &subject, TAction action)
        : ICommand("wyx", name, help, usage), _Subject(subject), _Action(action)
    {
    }

    bool execute(const std::string &, const TArguments &args, CLog &log, bool, bool) override
    {
        return _Action(*_Subject, args, log);
    }

private:
    const CLogAccessor &_Subject;
    TAction _Action;
};

CFilterCommand FilterCommands[] = {
    {"addPositiveFilterDebug", "add a positive filter on DebugLog", "<filterstr>", DebugLog, addPositiveFilter},
    {"addNegativeFilterDebug", "add a negative filter on DebugLog", "<filterstr>", DebugLog, addNegativeFilter},
    {"removeFilterDebug", "remove a filter on DebugLog", "[<filterstr>]", DebugLog, removeFilter},
    {"displayFilterDebug", "display filter on DebugLog", "", DebugLog, displayFilter},
    {"addPositiveFilterInfo", "add a positive filter on InfoLog", "<filterstr>", InfoLog, addPositiveFilter},
    {"addNegativeFilterInfo", "add a negative filter on InfoLog", "<filterstr>", InfoLog, addNegativeFilter},
    {"removeFilterInfo", "remove a filter on InfoLog", "[<filterstr>]", InfoLog, removeFilter},
    {"displayFilterInfo", "display filter on InfoLog", "[d|i|w|e]", InfoLog, displayFilterOnChosenLog},
    {"addPositiveFilterWarning", "add a positive filter on WarningLog", "<filterstr>", WarningLog, addPositiveFilter},
    {"addNegativeFilterWarning", "add a negative filter on WarningLog", "<filterstr>", WarningLog, addNegativeFilter},
    {"removeFilterWarning", "remove a filter on WarningLog", "[<filterstr>]", WarningLog, removeFilter},
    {"displayFilterWarning", "display filter on WarningLog", "", WarningLog, displayFilter}};

CVariablePtr<bool> DisableKVDebugVariable(
    "wyx", "DisableKVDebug",
    "Disables generation and output of kvdebug logs (no code associated with the log generation is executed)",
    &DisableKVDebug, true);

CVariable<bool> StdDisplayerColor("wyx", "StdDisplayerColor", "Enable colors in std displayer", true, 0, true);

} // namespace

KV_COMMAND(wyx, resetFilters, "disable all filters on Wyx loggers", "[debug|info|warning|error|assert]")
{
    if (args.size() > 1)
        return false;
    for (const auto &[word, subject] : LogsByWord)
        if (args.empty() || args[0] == word)
            subject->resetFilters();
    return true;
}

KV_COMMAND(wyx, displayMemlog, "displays the last N line of the log in memory", "[<NbLines>]")
{
    CMemDisplayer *history = getDefaultMemDisplayer();
    if (args.size() > 1 || !history)
        return false;

    // The answer may go to a log that the history listens to.
    history->setRecording(false);
    history->write(&log, true, numberArgument<uint32>(args, 0, 100));
    history->setRecording(true);
    return true;
}

} // namespace KVMISC
