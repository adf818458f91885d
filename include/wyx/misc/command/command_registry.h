#pragma once

#include "wyx/misc/command/command.h"
#include "wyx/misc/command/commands_handler.h"
#include "wyx/misc/container/twin_map.h"
#include "wyx/misc/runtime/app_context.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace KVMISC
{

struct TParsedCommand;

struct TCommandsHandlerClassInfo
{
    uint32 _InstanceCount = 0;
    TCommandsInfo _Commands;
};

/// Knows every command, variable and commands handler by name, and runs command lines. One thread at a time.
class CCommandRegistry
{
public:
    static CCommandRegistry &getInstance();

    /// Commands see to these themselves. A name that is taken keeps its command.
    void registerCommand(ICommand *command);
    void unregisterCommand(ICommand *command);

    void registerNamedCommandHandler(ICommandsHandler *handler, const std::string &className);
    void unregisterNamedCommandHandler(ICommandsHandler *handler, const std::string &className);

    /// Runs commands separated by ';'. Their words are separated by blanks, may be in double quotes, and know the
    /// escapes \", \\, \n and (outside quotes) \;. Nothing runs when the line is malformed.
    /// False when any command is unknown or misused. `quiet` drops the registry's own messages.
    bool execute(const std::string &commandLine, CLog &log, bool quiet = false, bool human = true);

    /// Completes the last word of the line as far as it can. A second try without progress lists the candidates.
    void expand(std::string &commandLine, CLog &log);

    /// The names and kinds of the commands. What is read is only passed over.
    void serialCommands(IStream &stream);

    bool exists(const std::string &name) const { return _Commands.contains(name); }
    ICommand *getCommand(const std::string &name) const;
    bool isNamedCommandHandler(const std::string &name) const { return _NamedHandlers.getB(name) != nullptr; }

    /// By the name alone: that of a variable starts with a capital.
    static bool isCommand(const std::string &text);

    /// Without parsing a command gets the whole rest of the line, split at blanks and otherwise untouched.
    void enableArgumentParsing(const std::string &name, bool enable);
    bool isArgumentParsingEnabled(const std::string &name) const { return !_RawCommands.contains(name); }

    const std::set<std::string> &getCategories() const { return _Categories; }
    const std::map<std::string, ICommand *> &getCommands() const { return _Commands; }
    const std::map<std::string, ICommandsHandler *> &getNamedHandlers() const { return _NamedHandlers.getAToBMap(); }
    const std::map<std::string, TCommandsHandlerClassInfo> &getHandlerClasses() const { return _HandlerClasses; }

    /// Null when no handler has that name.
    const TCommandsInfo *getCommandsOfInstance(const std::string &instanceName) const;

private:
    friend class CSafeSingleton<CCommandRegistry>;

    CCommandRegistry() = default;

    bool runGlobalCommand(const TParsedCommand &command, CLog &log, bool quiet, bool human);
    bool runInstanceCommand(const TParsedCommand &command, bool allWell, CLog &log, bool quiet, bool human);

    std::vector<std::string> findCandidates(const std::string &instanceName, const std::string &partialWord) const;
    std::string completeAmong(const std::vector<std::string> &candidates, std::string word, CLog &log);

    std::set<std::string> _Categories;
    std::map<std::string, ICommand *> _Commands;
    CTwinMap<std::string, ICommandsHandler *> _NamedHandlers;
    std::map<std::string, TCommandsHandlerClassInfo> _HandlerClasses;
    std::set<std::string> _RawCommands;
    std::string _LastAmbiguousWord;
};

} // namespace KVMISC
