#pragma once

namespace KVPLATFORM
{

/// Waits for one key, but only when standard input and output are a terminal: a batch run goes straight on.
void waitForKey();

/// Whether standard output is a terminal, where a line can be redrawn in place.
bool isTerminal();

/// Rings the bell when standard output is a terminal.
void ringBell();

} // namespace KVPLATFORM
