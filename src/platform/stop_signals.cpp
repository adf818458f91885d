#include "wyx/platform/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace KVPLATFORM
{

namespace
{

int WriteEnd = -1;

void forwardSignal(int signal)
{
    // Only async-signal-safe calls here; a full pipe drops the byte, and one already waiting does the same job.
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(WriteEnd, &number, 1);
}

/// The write that met the limit fails with EFBIG once this returns.
void noticeFileSizeLimit(int /*signal*/) {}

int makePipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    WriteEnd = ends[1];

    struct sigaction action
    {
    };
    action.sa_handler = &forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return ends[0];
}

} // namespace

int catchStopSignals()
{
    static const int readEnd = makePipe();
    return readEnd;
}

int readStopSignal(int readEnd)
{
    unsigned char number = 0;
    return read(readEnd, &number, 1) == 1 ? number : 0;
}

void failWritesPastFileSizeLimit()
{
    // A signal that is caught, unlike one that is ignored, acts as usual again in the programs that this one starts.
    struct sigaction action
    {
    };
    action.sa_handler = &noticeFileSizeLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}

} // namespace KVPLATFORM
