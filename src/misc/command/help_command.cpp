#include "wyx/misc/command/command_registry.h"
#include "wyx/misc/text/string_utils.h"

namespace KVMISC
{

namespace
{

/// The listings of the help command. Those that return a bool show nothing when the topic is not of their kind.
class CHelp
{
public:
    explicit CHelp(CLog &log) : _Log(log) {}

    void showTopics() const
    {
        _Log.displayLine("Help commands:");
        _Log.displayLine("- help all");
        for (const std::string &category : _Registry.getCategories())
            _Log.displayLine("- help %s", category.c_str());
        _Log.displayLine("- help <wildcard>");
        _Log.displayLine("- help <command name>");
    }

    void showTopic(const std::string &topic) const
    {
        if (topic == "all")
            return showAll();
        if (showCategory(topic) || showClass(topic) || showInstance(topic))
            return;
        if (topic.find_first_of("*?") != std::string::npos)
            return showMatches(topic);
        if (!showCommand(topic))
            _Log.displayLine("'%s' is not a command, category or wildcard. Type 'help' for more information",
                             topic.c_str());
    }

private:
    static std::string ownerIn(const std::string &topic) { return topic.substr(0, topic.find('.')); }
    static std::string commandIn(const std::string &topic) { return topic.substr(topic.find('.') + 1); }

    template <class Predicate>
    void listCommands(Predicate wanted) const
    {
        int index = 0;
        for (const auto &[name, command] : _Registry.getCommands())
            if (wanted(*command))
                _Log.displayLine("%2d %-15s: %s", index++, name.c_str(), command->Help.c_str());
    }

    void listTable(const TCommandsInfo &commands) const
    {
        for (const auto &[name, command] : commands)
            _Log.displayLine("  %-15s: %s", name.c_str(), command.Help.c_str());
    }

    void listClass(const std::string &className, const TCommandsHandlerClassInfo &handlerClass) const
    {
        _Log.displayLine("%-15s :", className.c_str());
        listTable(handlerClass._Commands);
    }

    void listInstances(const std::string &className, uint32 count) const
    {
        _Log.displayLine(" Here is a list of the %u named instance of this class", count);
        for (const auto &[name, handler] : _Registry.getNamedHandlers())
            if (handler->getCommandsHandlerClassName() == className)
                _Log.displayLine("  %-15s", name.c_str());
    }

    void showAll() const
    {
        _Log.displayLine("Displaying all %d variables and commands: ",
                         static_cast<int>(_Registry.getCommands().size()));
        listCommands([](const ICommand &) { return true; });
        for (const auto &[className, handlerClass] : _Registry.getHandlerClasses())
            listClass(className, handlerClass);

        _Log.displayLine("Listing named object instance : <name> : <className>");
        for (const auto &[name, handler] : _Registry.getNamedHandlers())
            _Log.displayLine(" %-15s: %s", name.c_str(), handler->getCommandsHandlerClassName().c_str());
    }

    bool showCategory(const std::string &category) const
    {
        if (!_Registry.getCategories().contains(category))
            return false;
        _Log.displayLine("Displaying commands and variables from category: %s", category.c_str());
        listCommands([&](const ICommand &command) { return command.Category == category; });
        return true;
    }

    bool showClass(const std::string &topic) const
    {
        const auto found = _Registry.getHandlerClasses().find(ownerIn(topic));
        if (found == _Registry.getHandlerClasses().end())
            return false;
        const auto &[className, handlerClass] = *found;
        if (topic == className)
        {
            listClass(className, handlerClass);
            listInstances(className, handlerClass._InstanceCount);
            return true;
        }

        const auto command = handlerClass._Commands.find(commandIn(topic));
        if (command == handlerClass._Commands.end())
            return false;
        const auto &[name, info] = *command;
        _Log.displayLine("%s::%s", className.c_str(), name.c_str());
        _Log.displayLine("usage: <instanceName>.%s %s : %s", name.c_str(), info.Usage.c_str(), info.Help.c_str());
        return true;
    }

    bool showInstance(const std::string &topic) const
    {
        const std::string instance = ownerIn(topic);
        const TCommandsInfo *commands = _Registry.getCommandsOfInstance(instance);
        if (!commands)
            return false;
        if (topic == instance)
        {
            listTable(*commands);
            return true;
        }

        const auto command = commands->find(commandIn(topic));
        if (command == commands->end())
            return false;
        const auto &[name, info] = *command;
        _Log.displayLine("%s.%s", instance.c_str(), name.c_str());
        _Log.displayLine("usage: %s.%s %s : %s", instance.c_str(), name.c_str(), info.Usage.c_str(), info.Help.c_str());
        return true;
    }

    bool showCommand(const std::string &name) const
    {
        if (const ICommand *command = _Registry.getCommand(name))
        {
            showUsage(name, {command->Help, command->Usage});
            return true;
        }
        for (const auto &[className, handlerClass] : _Registry.getHandlerClasses())
            if (const auto command = handlerClass._Commands.find(name); command != handlerClass._Commands.end())
            {
                showUsage(name, command->second);
                return true;
            }
        return false;
    }

    void showUsage(const std::string &name, const TCommandInfo &info) const
    {
        std::vector<std::string> lines;
        splitString(info.Usage, "\n", lines);

        _Log.displayLine("%s", info.Help.c_str());
        _Log.displayLine("usage: %s %s", name.c_str(), lines.empty() ? "" : lines.front().c_str());
        for (size_t index = 1; index < lines.size(); ++index)
            _Log.displayLine("%s", lines[index].c_str());
    }

    void showMatches(const std::string &pattern) const
    {
        _Log.displayLine("Displaying commands, variables and objects matching wildcard: '%s'", pattern.c_str());
        _Log.displayLine(" Global commands and variables :");
        listCommands([&](const ICommand &command) { return matchWildcard(command.getName(), pattern); });

        _Log.displayLine(" Named objects instances : <name> : <className>");
        for (const auto &[name, handler] : _Registry.getNamedHandlers())
            if (matchWildcard(name, pattern))
                _Log.displayLine("  %-15s: '%s'", name.c_str(), handler->getCommandsHandlerClassName().c_str());

        _Log.displayLine(" Class commands :");
        for (const auto &[className, handlerClass] : _Registry.getHandlerClasses())
            for (const auto &[name, command] : handlerClass._Commands)
                if (matchWildcard(name, pattern))
                    _Log.displayLine("  %s::%-15s: %s", className.c_str(), name.c_str(), command.Help.c_str());
    }

    const CCommandRegistry &_Registry = CCommandRegistry::getInstance();
    CLog &_Log;
};

} // namespace

KV_COMMAND(wyx, help, "display help on a specific variable/commands or on all variables and commands",
           "[<variable>|<command>]")
{
    if (args.size() > 1)
        return false;
    if (args.empty())
        CHelp(log).showTopics();
    else
        CHelp(log).showTopic(args[0]);
    return true;
}

} // namespace KVMISC
