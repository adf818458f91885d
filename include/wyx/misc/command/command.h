#pragma once

#include "wyx/misc/log/log.h"

#include <string>
#include <vector>

namespace KVMISC
{

class IStream;

/// A console command, known by its name for as long as the object lives. Define one with KV_COMMAND.
/// Commands are built, run and destroyed by one thread at a time.
class ICommand
{
public:
    enum TKind : sint32
    {
        Unknown,
        Command,
        Variable
    };

    /// A name that is already taken is reported, and this object stays unregistered.
    ICommand(const char *category, const char *name, const char *help, const char *usage);
    ICommand(const ICommand &) = delete;
    ICommand &operator=(const ICommand &) = delete;
    virtual ~ICommand();

    /// Answers on `log`. False means that the arguments do not fit the usage.
    virtual bool execute(const std::string &rawText, const std::vector<std::string> &args, CLog &log, bool quiet,
                         bool human) = 0;

    const std::string &getName() const { return _Name; }

    /// Runs a command line. An exception from a command is shown on `log` and gives false.
    static bool execute(const std::string &commandLine, CLog &log, bool quiet = false, bool human = true);

    // See CCommandRegistry.
    static void expand(std::string &commandLine, CLog &log);
    static void serialCommands(IStream &stream);
    static bool exists(const std::string &name);
    static bool isCommand(const std::string &text);
    static ICommand *getCommand(const std::string &name);
    static void enableArgumentParsing(const std::string &name, bool enable);
    static bool isArgumentParsingEnabled(const std::string &name);

    std::string Category;
    std::string Help;
    std::string Usage; ///< May hold several lines.
    TKind Kind = Command;

private:
    friend class IWyxContext;
    struct CCommandMap;

    /// Commands built before the context wait in the map until it is ready.
    static void registerAll();
    static void unregisterAll();

    static CCommandMap *_CommandMap;

    std::string _Name;
};

} // namespace KVMISC

/// Defines a command at namespace scope. The body that follows sees `rawText`, `args`, `log`, `quiet` and `human`:
///
///     KV_COMMAND(wyx, echo, "repeat a word", "<word>")
///     {
///         if (args.size() != 1)
///             return false;
///         log.displayLine("%s", args[0].c_str());
///         return true;
///     }
#define KV_COMMAND(category, name, help, usage)                                                                        \
    struct category##_##name##Class final : ::KVMISC::ICommand                                                         \
    {                                                                                                                  \
        category##_##name##Class() : ICommand(#category, #name, help, usage) {}                                        \
        bool execute(const std::string &, const std::vector<std::string> &, ::KVMISC::CLog &, bool, bool) override;    \
    };                                                                                                                 \
    static category##_##name##Class category##_##name##Instance;                                                       \
    bool category##_##name##Class::execute(                                                                            \
        [[maybe_unused]] const std::string &rawText, [[maybe_unused]] const std::vector<std::string> &args,            \
        [[maybe_unused]] ::KVMISC::CLog &log, [[maybe_unused]] bool quiet, [[maybe_unused]] bool human)
