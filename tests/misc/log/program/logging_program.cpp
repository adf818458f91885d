// Shows what only a whole process can: the default set-up, the life of the context and the exit status.

#include "wyx/misc/command/command.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/app_context.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/instance_counter.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/runtime/runnable.h"
#include "wyx/misc/runtime/thread.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

using namespace KVMISC;

namespace
{

struct CLogsAroundMain
{
    const bool Enabled = std::getenv("LOG_AROUND_MAIN");

    CLogsAroundMain()
    {
        if (Enabled)
            kvinfo("before main");
    }

    ~CLogsAroundMain()
    {
        if (Enabled)
            kvinfo("after main");
    }
} LogsAroundMain;

/// A class that has one object all along.
struct CCountedAllAlong
{
    CCountedAllAlong()
    {
        Record.InstanceCount = 1;
        Record.Touched = true;
    }

    CInstanceCounterRecord Record{"CCountedAllAlong"};
} CountedAllAlong;

int useOwnContexts()
{
    for (const char *line : {"btohr 8192", "stohr 180", "displayInstanceCounter"})
    {
        if (IWyxContext::isContextInitialised() || InfoLog.get())
            return 1;
        const CApplicationContext context;
        if (!ICommand::execute(line, *InfoLog))
            return 2;
    }
    return 0;
}

/// Ends only when the stack does.
int recurse(int depth)
{
    volatile char frame[1024] = {};
    frame[0] = static_cast<char>(depth);
    if (depth == std::numeric_limits<int>::max())
        return 0;
    // Read after the call, so that the frame lives on through it.
    const int deeper = recurse(depth + 1);
    return deeper + frame[0];
}

struct COverflow : IRunnable
{
    void run() override { recurse(0); }
};

/// Each argument is a command line, "throw", "abort", "segv", "overflow" (of the stack, also "in thread"), "print" and
/// a text, or an exit status.
int run(const std::vector<std::string> &arguments)
{
    for (const std::string &argument : arguments)
    {
        if (argument == "throw")
            throw Exception("bad file %s", "100%s.zone");
        if (argument == "abort")
            std::abort();
        if (argument == "segv")
            std::raise(SIGSEGV);
        if (argument == "overflow")
            return recurse(0);
        if (argument == "overflow in thread")
        {
            COverflow overflow;
            const std::unique_ptr<IThread> thread = IThread::create(&overflow);
            thread->start();
            thread->wait();
        }
        if (argument.starts_with("print "))
        {
            std::puts(argument.c_str() + 6);
            continue;
        }
        if (const int status = std::atoi(argument.c_str()))
            return status;
        ICommand::execute(argument, *InfoLog);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return std::getenv("OWN_CONTEXTS") ? useOwnContexts() : runProgram(argc, argv, run);
}
