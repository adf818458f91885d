#pragma once

#include <map>
#include <string>
#include <vector>

namespace KVMISC
{

class CLog;

struct TCommandInfo
{
    std::string Help;
    std::string Usage;

    bool operator==(const TCommandInfo &) const = default;
};

/// By command name.
using TCommandsInfo = std::map<std::string, TCommandInfo>;

/// An object with commands of its own, run as "instance.command".
class ICommandsHandler
{
public:
    ICommandsHandler() = default;
    ICommandsHandler(const ICommandsHandler &) = delete;
    ICommandsHandler &operator=(const ICommandsHandler &) = delete;
    virtual ~ICommandsHandler();

    /// The string must outlive the object.
    virtual const std::string &getCommandsHandlerClassName() const = 0;
    virtual std::string getCommandsHandlerName() const = 0;

    /// Every instance of a class must give the same table.
    virtual void fillCommandsTable(TCommandsInfo &commands) const = 0;

    virtual bool execute(const std::string &rawText, const std::string &commandName,
                         const std::vector<std::string> &args, CLog &log, bool quiet, bool human) = 0;

    /// Both may be called more than once. Destruction unregisters.
    void registerCommandsHandler();
    void unregisterCommandsHandler();

private:
    const std::string *_RegisteredClassName = nullptr;
};

} // namespace KVMISC
