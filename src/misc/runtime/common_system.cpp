#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/platform/console.h"
#include "wyx/platform/environment.h"
#include "wyx/platform/process.h"
#include "wyx/platform/thread.h"

#include <chrono>
#include <thread>

namespace KVMISC
{

static_assert(sizeof(long) == sizeof(sint64), "fseek and ftell must reach every position");

int fseek64(std::FILE *file, sint64 offset, int origin)
{
    return std::fseek(file, offset, origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET);
}

sint64 ftell64(std::FILE *file)
{
    return std::ftell(file);
}

int getSystemErrorCode()
{
    return KVPLATFORM::getLastErrorCode();
}

std::string getSystemErrorText(int code)
{
    return KVPLATFORM::getErrorText(code);
}

void sleepMilliseconds(uint32 milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32 getThreadId()
{
    return KVPLATFORM::getThreadId();
}

void beep(uint32, uint32)
{
    KVPLATFORM::ringBell();
}

bool launchProgram(const std::string &programName, const std::string &arguments)
{
    std::vector<std::string> command = KVPLATFORM::splitArguments(arguments);
    command.insert(command.begin(), programName);
    if (KVPLATFORM::startDetached(command))
        return true;

    const int code = getSystemErrorCode();
    kvwarning("LAUNCH: Failed launched '%s' with arg '%s' err %d: '%s'", programName.c_str(), arguments.c_str(), code,
              getSystemErrorText(code).c_str());
    return false;
}

bool killProgram(uint32)
{
    kvwarning("kill not implemented on this OS");
    return false;
}

bool abortProgram(uint32)
{
    kvwarning("abort not implemented on this OS");
    return false;
}

bool openUrl(const char *url)
{
    return url && KVPLATFORM::openWithDesktop(url);
}

bool openDocument(const char *document)
{
    return openUrl(document);
}

} // namespace KVMISC
