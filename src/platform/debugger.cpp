#include "wyx/platform/debugger.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace KVPLATFORM
{

bool isDebuggerAttached()
{
    constexpr std::string_view Field = "TracerPid:";

    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(Field))
            return std::atoi(line.c_str() + Field.size()) != 0;
    return false;
}

void breakIntoDebugger()
{
    if (!isDebuggerAttached())
        return;

    // A debugger stops even on an ignored signal, while a tracer such as strace hands it on and would end the process.
    const auto usual = std::signal(SIGTRAP, SIG_IGN);
    std::raise(SIGTRAP);
    std::signal(SIGTRAP, usual);
}

} // namespace KVPLATFORM
