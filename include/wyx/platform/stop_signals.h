#pragma once

namespace KVPLATFORM
{

/// From now on, an interrupt (Ctrl-C) or a request to terminate no longer ends the process at once: it writes the
/// signal's number, as one byte, to a pipe whose read end this returns, so that an event loop can wind down and remove
/// what it made. Later calls return the same end; -1 when the pipe could not be made, and the signals then act as
/// usual.
int catchStopSignals();

/// The number of the signal waiting on `readEnd`, or 0 when none is.
int readStopSignal(int readEnd);

/// From now on, a write past the limit on the size of a file that the user set (`ulimit -f`) fails with EFBIG, so
/// that the writer can say which file did not fit, instead of ending the process without a word.
void failWritesPastFileSizeLimit();

} // namespace KVPLATFORM
