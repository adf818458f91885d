#include "command_line.h"
#include "wyx/misc/command/command_registry.h"

namespace KVMISC
{

bool CCommandRegistry::execute(const std::string &commandLine, CLog &log, bool quiet, bool human)
{
    if (!quiet)
        log.displayLine("Executing command : '%s'", commandLine.c_str());

    const CParsedLine parsed = parseCommandLine(commandLine, _RawCommands);
    if (!parsed.Error.empty())
    {
        if (!quiet)
            log.displayLine("%s", parsed.Error.c_str());
        return false;
    }

    bool allWell = true;
    for (const TParsedCommand &command : parsed.Commands)
    {
        if (command.Name.find('.') != std::string::npos)
            allWell = runInstanceCommand(command, allWell, log, quiet, human);
        else if (!runGlobalCommand(command, log, quiet, human))
            allWell = false;
    }
    return allWell;
}

bool CCommandRegistry::runGlobalCommand(const TParsedCommand &command, CLog &log, bool quiet, bool human)
{
    ICommand *target = getCommand(command.Name);
    if (target && target->execute(command.RawText, command.Args, log, quiet, human))
        return true;

    if (!quiet && target)
        log.displayLine("Bad command usage, try 'help %s'", command.Name.c_str());
    else if (!quiet)
        log.displayLine("Command '%s' not found, try 'help'", command.Name.c_str());
    return false;
}

/// Unlike a global command, an object's does not run after a failure earlier on the line.
bool CCommandRegistry::runInstanceCommand(const TParsedCommand &command, bool allWell, CLog &log, bool quiet,
                                          bool human)
{
    const size_t dot = command.Name.find('.');
    const std::string instanceName = command.Name.substr(0, dot);
    if (ICommandsHandler *const *handler = _NamedHandlers.getB(instanceName))
        return allWell &&
               (*handler)->execute(command.RawText, command.Name.substr(dot + 1), command.Args, log, quiet, human);

    if (!quiet)
        log.displayLine("Command '%s' : can't found object named '%s'", command.Name.c_str(), instanceName.c_str());
    return false;
}

} // namespace KVMISC
