#include "wyx/misc/command/commands_handler.h"

#include "wyx/misc/command/command_registry.h"

#include <utility>

namespace KVMISC
{

ICommandsHandler::~ICommandsHandler()
{
    unregisterCommandsHandler();
}

void ICommandsHandler::registerCommandsHandler()
{
    if (_RegisteredClassName)
        return;
    _RegisteredClassName = &getCommandsHandlerClassName();
    CCommandRegistry::getInstance().registerNamedCommandHandler(this, *_RegisteredClassName);
}

void ICommandsHandler::unregisterCommandsHandler()
{
    if (const std::string *className = std::exchange(_RegisteredClassName, nullptr))
        CCommandRegistry::getInstance().unregisterNamedCommandHandler(this, *className);
}

} // namespace KVMISC
