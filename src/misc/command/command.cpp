#include "wyx/misc/command/command.h"

#include "wyx/misc/command/command_registry.h"

#include <exception>
#include <utility>

namespace KVMISC
{

struct ICommand::CCommandMap : std::map<std::string, ICommand *>
{
};

// A plain pointer, because commands are global objects and may be built before any other global of this file.
constinit ICommand::CCommandMap *ICommand::_CommandMap = nullptr;

ICommand::ICommand(const char *category, const char *name, const char *help, const char *usage)
{
    if (!_CommandMap)
        _CommandMap = new CCommandMap;
    if (!_CommandMap->emplace(name, this).second)
    {
        kvstop("There are 2 commands that have the same name in the project (command name '%s'), skip the second "
               "definition",
               name);
        return;
    }

    Category = category;
    Help = help;
    Usage = usage;
    _Name = name;
    if (IWyxContext::isContextInitialised())
        CCommandRegistry::getInstance().registerCommand(this);
}

ICommand::~ICommand()
{
    if (!_CommandMap)
        return;
    const auto entry = _CommandMap->find(_Name);
    if (entry == _CommandMap->end() || entry->second != this)
        return;

    _CommandMap->erase(entry);
    if (_CommandMap->empty())
        delete std::exchange(_CommandMap, nullptr);
    if (IWyxContext::isContextInitialised())
        CCommandRegistry::getInstance().unregisterCommand(this);
}

void ICommand::registerAll()
{
    if (_CommandMap)
        for (const auto &[name, command] : *_CommandMap)
            CCommandRegistry::getInstance().registerCommand(command);
}

void ICommand::unregisterAll()
{
    if (_CommandMap)
        for (const auto &[name, command] : *_CommandMap)
            CCommandRegistry::getInstance().unregisterCommand(command);
}

bool ICommand::execute(const std::string &commandLine, CLog &log, bool quiet, bool human)
{
    try
    {
        return CCommandRegistry::getInstance().execute(commandLine, log, quiet, human);
    }
    catch (const std::exception &exception)
    {
        log.displayLine("Command '%s' thrown an exception :", commandLine.c_str());
        log.displayLine("%s", exception.what());
        return false;
    }
}

void ICommand::expand(std::string &commandLine, CLog &log)
{
    CCommandRegistry::getInstance().expand(commandLine, log);
}

void ICommand::serialCommands(IStream &stream)
{
    CCommandRegistry::getInstance().serialCommands(stream);
}

bool ICommand::exists(const std::string &name)
{
    return CCommandRegistry::getInstance().exists(name);
}

bool ICommand::isCommand(const std::string &text)
{
    return CCommandRegistry::isCommand(text);
}

ICommand *ICommand::getCommand(const std::string &name)
{
    return CCommandRegistry::getInstance().getCommand(name);
}

void ICommand::enableArgumentParsing(const std::string &name, bool enable)
{
    CCommandRegistry::getInstance().enableArgumentParsing(name, enable);
}

bool ICommand::isArgumentParsingEnabled(const std::string &name)
{
    return CCommandRegistry::getInstance().isArgumentParsingEnabled(name);
}

} // namespace KVMISC
