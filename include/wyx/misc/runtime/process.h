#pragma once

#include "wyx/misc/runtime/thread.h"

#include <string>
#include <vector>

namespace KVMISC
{

/// The running process, and operations on the other processes of the system.
class CProcess final : public IProcess
{
public:
    uint64 getCPUMask() const override;
    bool setCPUMask(uint64 mask) override;

    static bool enumProcessesId(std::vector<uint32> &processIds);

    /// The paths of the executable and its libraries. False when the process is absent or closed to this user.
    static bool listModuleFileNames(uint32 processId, std::vector<std::string> &fileNames);

    /// The first process with a module of this file name, in any letter case; 0 when there is none.
    static uint32 findProcessByModuleName(const std::string &moduleFileName);

    /// False for 0. The process ends by a signal, so no exit code can be chosen for it.
    static bool killProcess(uint32 processId);
    static bool killProcessByModuleName(const std::string &moduleFileName);
};

} // namespace KVMISC
