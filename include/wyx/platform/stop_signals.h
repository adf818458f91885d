#pragma once

#include <csignal>
#include <memory>

namespace KVPLATFORM
{

/// From now on, an interrupt (Ctrl-C) or a request to terminate no longer ends the process at once: the signal waits,
/// blocked in this thread and in every thread started after, on a descriptor that this returns, so that an event loop
/// can wind down and remove what it made. Call it before starting any thread. Later calls return the same descriptor;
/// -1 when it could not be made, and the signals then act as usual.
int catchStopSignals();

/// The number of the signal waiting on `reader`, or 0 when none is.
int readStopSignal(int reader);

/// The calling thread's signal mask without the stop signals that catchStopSignals blocked: the mask to start a
/// program with, so that it can be interrupted and terminated as usual.
sigset_t childSignalMask();

/// Lets the stop signals that catchStopSignals blocked through again, in a child between fork and exec.
void releaseStopSignalsInChild();

/// From now on, a write past the limit on the size of a file that the user set (`ulimit -f`) fails with EFBIG, so
/// that the writer can say which file did not fit, instead of ending the process without a word.
void failWritesPastFileSizeLimit();

/// From now on, a fault or an abort (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) first writes out what the standard
/// output holds, then takes its course as before: the process ends by that signal, or the sanitizer that caught it
/// reports. The buffer is left alone while another thread is writing to it, so that the end never waits. The calling
/// thread gets a stack for signals when it has none, so that the output is written out when its stack overflows too.
void flushOutputOnFatalSignals();

/// Gives the calling thread, while this lives, a stack of its own for signal handlers when it has none, so that the
/// handler of flushOutputOnFatalSignals can run after the thread's stack has overflowed. A thread makes one first.
class CSignalStack
{
public:
    CSignalStack();
    ~CSignalStack();
    CSignalStack(const CSignalStack &) = delete;
    CSignalStack &operator=(const CSignalStack &) = delete;

private:
    std::unique_ptr<char[]> _Stack;
};

/// From now on, a write to a pipe or socket whose reader has gone fails with EPIPE, so that the writer can say what
/// was lost, instead of ending the process without a word.
void failWritesToClosedConnections();

} // namespace KVPLATFORM
