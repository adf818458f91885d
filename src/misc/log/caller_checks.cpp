#include "wyx/misc/log/caller_checks.h"

#include "wyx/misc/log/debug.h"

#include <map>
#include <mutex>
#include <string>

namespace KVMISC
{

void SITE::failAt(const std::source_location &where, const char *expression)
{
    // Keyed by the texts, not their addresses: each library that compiles an instance holds its own copy of its name.
    // The map's nodes stay where they are, so a flag can be handed out while others are added.
    static std::mutex mutex;
    static std::map<std::string, bool> flags;

    std::string key = where.file_name();
    key += '\n';
    key += std::to_string(where.line());
    key += '\n';
    key += where.function_name();
    key += '\n';
    key += expression;
    bool *ignoreNextTime = nullptr;
    {
        const std::lock_guard lock(mutex);
        ignoreNextTime = &flags[std::move(key)];
    }
    fail(*ignoreNextTime, int(where.line()), where.file_name(), where.function_name(), expression);
}

} // namespace KVMISC
