/*
 * Gives access to the current process and to others on the system by forwarding to KVPLATFORM.
 * Searching by module name combines the two listing methods: it enumerates process ids, then the
 * modules of each.
 */
#include "wyx/misc/runtime/process.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/process.h"
#include "wyx/platform/thread.h"

#include <algorithm>
#include <utility>

namespace KVMISC
{

IProcess *IProcess::getCurrentProcess()
{
    // Never destroyed, so that static objects may ask for it to the end.
    static IProcess *const process = new CProcess;
    return process;
}

uint64 CProcess::getCPUMask() const
{
    return KVPLATFORM::getProcessAffinity();
}

bool CProcess::setCPUMask(uint64 mask)
{
    return KVPLATFORM::setProcessAffinity(mask);
}

// On failure processIds keeps its former content, since the list is replaced only after a
// successful enumeration.
bool CProcess::enumProcessesId(std::vector<uint32> &processIds)
{
    auto found = KVPLATFORM::listProcesses();
    if (!found)
    {
        kvwarning("Processes enumeration failed!");
        return false;
    }
    processIds = std::move(*found);
    return true;
}

bool CProcess::listModuleFileNames(uint32 processId, std::vector<std::string> &fileNames)
{
    auto found = KVPLATFORM::listProcessModules(processId);
    if (found)
        fileNames = std::move(*found);
    return found.has_value();
}

// Returns the first process that has a matching module, or 0 if there is none. File names are
// compared without regard to case.
uint32 CProcess::findProcessByModuleName(const std::string &moduleFileName)
{
    const auto isWanted = [&](const std::string &path)
    { return equalsNoCase(CFile::getFilename(path), moduleFileName); };

    std::vector<uint32> processIds;
    // The result can be ignored: a failed enumeration leaves the list empty, and the search ends
    // with 0.
    enumProcessesId(processIds);
    for (const uint32 processId : processIds)
    {
        std::vector<std::string> modules;
        // A process whose modules can't be listed is skipped, and the search goes on.
        if (listModuleFileNames(processId, modules) && std::any_of(modules.begin(), modules.end(), isWanted))
            return processId;
    }
    return 0;
}

bool CProcess::killProcess(uint32 processId)
{
    return KVPLATFORM::killProcess(processId);
}

bool CProcess::killProcessByModuleName(const std::string &moduleFileName)
{
    return killProcess(findProcessByModuleName(moduleFileName));
}

} // namespace KVMISC
