#pragma once

namespace KVPLATFORM
{

/// Waits for one key, but only when standard input and output are a terminal: a batch run goes straight on.
void waitForKey();

/// Rings the bell when standard output is a terminal.
void ringBell();

} // namespace KVPLATFORM
