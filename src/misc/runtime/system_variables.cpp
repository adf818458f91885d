// The console variables that show the figures of CSystemInfo.

#include "wyx/misc/command/variable.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/runtime/system_info.h"

#include <string>
#include <utility>

namespace KVMISC
{

namespace
{

/// Asks for its value each time that it is shown, and ignores what it is set to.
class CComputedVariable final : public IVariable
{
public:
    using TCompute = std::string (*)();

    CComputedVariable(const char *name, const char *help, TCompute compute)
        : IVariable("wyx", name, help), _Compute(compute)
    {
    }

    bool fromString(const std::string &, bool) override { return true; }
    std::string toString(bool) const override { return _Compute(); }

private:
    TCompute _Compute;
};

/// Setting it names the path that the next reading is about.
class AvailableHDSpaceClass final : public IVariable
{
public:
    AvailableHDSpaceClass() : IVariable("wyx", "AvailableHDSpace", "Hard drive space left in bytes") {}

    bool fromString(const std::string &text, bool) override
    {
        _Path = text;
        return true;
    }

    std::string toString(bool) const override { return CSystemInfo::availableHDSpace(std::exchange(_Path, {})); }

private:
    mutable std::string _Path;
};

AvailableHDSpaceClass AvailableHDSpace;

CComputedVariable AvailablePhysicalMemory("AvailablePhysicalMemory",
                                          "Physical memory available on this computer in bytes",
                                          [] { return formatByteCount(CSystemInfo::availablePhysicalMemory()); });

CComputedVariable TotalPhysicalMemory("TotalPhysicalMemory", "Total physical memory on this computer in bytes",
                                      [] { return formatByteCount(CSystemInfo::totalPhysicalMemory()); });

CComputedVariable ProcessUsedMemory("ProcessUsedMemory", "Memory used by this process in bytes",
                                    [] { return formatByteCount(CSystemInfo::processUsedMemory()); });

CComputedVariable OS("OS", "OS used", &CSystemInfo::getOS);

} // namespace

} // namespace KVMISC
