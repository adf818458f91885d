#include "wyx/misc/command/command_registry.h"

#include "wyx/misc/stream/stream.h"

namespace KVMISC
{

namespace
{

constinit CSafeSingleton<CCommandRegistry> Instance("CCommandRegistry");

struct TSerialCommand
{
    std::string Name = "<Unknown>";
    sint32 Kind = ICommand::Unknown;

    void serial(IStream &stream)
    {
        stream.serial(Name);
        stream.serial(Kind);
    }
};

} // namespace

CCommandRegistry &CCommandRegistry::getInstance()
{
    return Instance.get();
}

void CCommandRegistry::registerCommand(ICommand *command)
{
    if (_Commands.emplace(command->getName(), command).second)
        _Categories.insert(command->Category);
}

void CCommandRegistry::unregisterCommand(ICommand *command)
{
    if (getCommand(command->getName()) == command)
        _Commands.erase(command->getName());
}

void CCommandRegistry::registerNamedCommandHandler(ICommandsHandler *handler, const std::string &className)
{
    const std::string name = handler->getCommandsHandlerName();
    if (isNamedCommandHandler(name))
    {
        kvwarning("CCommandRegistry : a commands handler with the name '%s' already exist, ignoring new candidat",
                  name.c_str());
        return;
    }
    _NamedHandlers.add(name, handler);

    if (!_HandlerClasses.contains(className))
        kvinfo("CCommandRegistry : adding commands handler for class '%s'", className.c_str());
    TCommandsHandlerClassInfo &handlerClass = _HandlerClasses[className];
    ++handlerClass._InstanceCount;

    TCommandsInfo commands;
    handler->fillCommandsTable(commands);
    if (handlerClass._Commands.empty())
        handlerClass._Commands = commands;
    kvassertAs(handlerClass._Commands == commands, "chci._Commands.empty() || chci._Commands == commands");
}

void CCommandRegistry::unregisterNamedCommandHandler(ICommandsHandler *handler, const std::string &className)
{
    if (!_NamedHandlers.getA(handler))
        return;
    _NamedHandlers.removeWithB(handler);

    const auto handlerClass = _HandlerClasses.find(className);
    if (handlerClass != _HandlerClasses.end() && --handlerClass->second._InstanceCount == 0)
    {
        kvinfo("CCommandRegistry : removing commands handler for class '%s'", className.c_str());
        _HandlerClasses.erase(handlerClass);
    }
}

void CCommandRegistry::serialCommands(IStream &stream)
{
    std::vector<TSerialCommand> records;
    for (const auto &[name, command] : _Commands)
        records.push_back({name, command->Kind});
    stream.serialContainer(records);
}

ICommand *CCommandRegistry::getCommand(const std::string &name) const
{
    const auto found = _Commands.find(name);
    return found != _Commands.end() ? found->second : nullptr;
}

bool CCommandRegistry::isCommand(const std::string &text)
{
    return !text.empty() && (text.front() < 'A' || text.front() > 'Z');
}

void CCommandRegistry::enableArgumentParsing(const std::string &name, bool enable)
{
    if (enable)
        _RawCommands.erase(name);
    else
        _RawCommands.insert(name);
}

const TCommandsInfo *CCommandRegistry::getCommandsOfInstance(const std::string &instanceName) const
{
    ICommandsHandler *const *handler = _NamedHandlers.getB(instanceName);
    if (!handler)
        return nullptr;
    const auto handlerClass = _HandlerClasses.find((*handler)->getCommandsHandlerClassName());
    return handlerClass != _HandlerClasses.end() ? &handlerClass->second._Commands : nullptr;
}

} // namespace KVMISC
