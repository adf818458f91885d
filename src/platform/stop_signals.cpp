#include "wyx/platform/stop_signals.h"

#include <fcntl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <pthread.h>

namespace KVPLATFORM
{

namespace
{

/// The stop signals that this process blocked, and that the programs it starts must receive again.
sigset_t HeldSignals;

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

/// What each fatal signal did before flushOutputOnFatalSignals, by signal number.
struct sigaction UsualFatalActions[NSIG];

void flushThenTakeUsualCourse(int signal, siginfo_t *info, void * /*context*/)
{
    // Lines printed before a crash tell what the program had done; a full buffer to a file or a pipe would lose them.
    if (ftrylockfile(stdout) == 0)
    {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
    sigaction(signal, &UsualFatalActions[signal], nullptr);
    // A faulting instruction faults again on return, now to the usual action; a signal that was sent is sent again,
    // and waits until this returns.
    if (info->si_code <= 0)
        raise(signal);
}

/// A stack for the signals of the calling thread, which is given it when it has none.
std::unique_ptr<char[]> giveSignalStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
        return nullptr;
    constexpr std::size_t LeastSize = 64 * 1024;
    const std::size_t size = std::max(static_cast<std::size_t>(SIGSTKSZ), LeastSize);
    std::unique_ptr<char[]> stack(new char[size]);
    stack_t alternate{};
    alternate.ss_sp = stack.get();
    alternate.ss_size = size;
    return sigaltstack(&alternate, nullptr) == 0 ? std::move(stack) : nullptr;
}

/// The write that met the limit fails with EFBIG once this returns.
void noticeFileSizeLimit(int /*signal*/) {}

/// The write to a connection whose other end is gone fails with EPIPE once this returns.
void noticeClosedConnection(int /*signal*/) {}

void catchQuietly(int signal, void (*handler)(int))
{
    // A signal that is caught, unlike one that is ignored, acts as usual again in the programs that this one starts.
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

int makeSignalReader()
{
    sigemptyset(&HeldSignals);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);

    // Blocked signals wait in the kernel until they are read, whatever the thread or the instant they come at: a
    // handler could run on any thread that happens not to block them, or late. The threads started from now on
    // inherit the block.
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &stopSignals, &previous) != 0)
        return -1;
    const int reader = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (reader < 0)
    {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return -1;
    }
    for (const int signal : {SIGINT, SIGTERM})
        if (!sigismember(&previous, signal))
            sigaddset(&HeldSignals, signal);

    // A shell starts a background program with interrupts ignored; they act as usual again, asking this program to
    // stop through the descriptor, and ending the programs that it starts at their default action.
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return reader;
}

} // namespace

int catchStopSignals()
{
    static const int reader = makeSignalReader();
    return reader;
}

int readStopSignal(int reader)
{
    signalfd_siginfo signal{};
    return read(reader, &signal, sizeof signal) == sizeof signal ? static_cast<int>(signal.ssi_signo) : 0;
}

sigset_t childSignalMask()
{
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (const int signal : {SIGINT, SIGTERM})
        if (sigismember(&HeldSignals, signal))
            sigdelset(&mask, signal);
    return mask;
}

void releaseStopSignalsInChild()
{
    // Only async-signal-safe calls here: this runs between fork and exec.
    pthread_sigmask(SIG_UNBLOCK, &HeldSignals, nullptr);
}

void failWritesPastFileSizeLimit()
{
    catchQuietly(SIGXFSZ, &noticeFileSizeLimit);
}

CSignalStack::CSignalStack() : _Stack(giveSignalStack()) {}

CSignalStack::~CSignalStack()
{
    if (!_Stack)
        return;
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    sigaltstack(&disabled, nullptr);
}

void flushOutputOnFatalSignals()
{
    // A handler may run at any moment until the process ends.
    [[maybe_unused]] static const CSignalStack *const callersStack = new CSignalStack;
    for (const int signal : FatalSignals)
    {
        struct sigaction usual
        {
        };
        if (sigaction(signal, nullptr, &usual) != 0 || usual.sa_handler == SIG_IGN ||
            ((usual.sa_flags & SA_SIGINFO) != 0 && usual.sa_sigaction == &flushThenTakeUsualCourse))
            continue;
        UsualFatalActions[signal] = usual;

        struct sigaction action
        {
        };
        action.sa_sigaction = &flushThenTakeUsualCourse;
        sigemptyset(&action.sa_mask);
        // On the alternate stack, so that a stack overflow is flushed too.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(signal, &action, nullptr);
    }
}

void failWritesToClosedConnections()
{
    catchQuietly(SIGPIPE, &noticeClosedConnection);
}

} // namespace KVPLATFORM
