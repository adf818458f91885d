#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KVPLATFORM
{

struct CStackFrame
{
    std::uintptr_t Address = 0;
    std::string Module;              ///< Path of the program or library; empty when unknown.
    std::string Function;            ///< Empty unless the module exports it.
    std::uintptr_t Displacement = 0; ///< Bytes from the start of `Function`.
};

/// The calling thread's frames, starting with the caller's.
std::vector<CStackFrame> getCallStack();

} // namespace KVPLATFORM
