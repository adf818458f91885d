#include "wyx/platform/debugger.h"
#include "wyx/platform/file_system.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

namespace KVPLATFORM
{

bool isDebuggerAttached()
{
    // The field starts a line. The file is read through a handle, not a stream: the first stream of a program sets up
    // the locale, which no other step of most programs' start needs.
    constexpr std::string_view Field = "\nTracerPid:";
    constexpr std::size_t BlockSize = 4096;

    const CFileHandle file = CFileHandle::openForReading("/proc/self/status");
    std::string status = "\n";
    for (std::size_t read = BlockSize; file.isOpen() && read == BlockSize;)
    {
        const std::size_t offset = status.size() - 1;
        status.resize(status.size() + BlockSize);
        read = file.readSomeAt(offset, status.data() + offset + 1, BlockSize).value_or(0);
        status.resize(offset + 1 + read);
    }
    const std::size_t field = status.find(Field);
    return field != std::string::npos && std::atoi(status.c_str() + field + Field.size()) != 0;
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
