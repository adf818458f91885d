#include "wyx/platform/call_stack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace KVPLATFORM
{

namespace
{

std::string demangle(const char *symbol)
{
    const std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(symbol, nullptr, nullptr, nullptr),
                                                       &std::free);
    return name ? name.get() : symbol;
}

CStackFrame describeFrame(void *address)
{
    CStackFrame frame;
    frame.Address = reinterpret_cast<std::uintptr_t>(address);

    Dl_info symbol{};
    if (dladdr(address, &symbol) == 0)
        return frame;
    if (symbol.dli_fname)
        frame.Module = symbol.dli_fname;
    if (symbol.dli_sname)
    {
        frame.Function = demangle(symbol.dli_sname);
        frame.Displacement = frame.Address - reinterpret_cast<std::uintptr_t>(symbol.dli_saddr);
    }
    return frame;
}

} // namespace

std::vector<CStackFrame> getCallStack()
{
    constexpr int MaxDepth = 256;
    void *addresses[MaxDepth];
    const int depth = backtrace(addresses, MaxDepth);

    // Searched for, because a sanitizer puts a frame of its own on top.
    std::vector<CStackFrame> frames;
    for (int index = 0; index < depth; ++index)
        if (!frames.empty() || addresses[index] == __builtin_return_address(0))
            frames.push_back(describeFrame(addresses[index]));
    return frames;
}

} // namespace KVPLATFORM
