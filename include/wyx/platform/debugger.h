#pragma once

namespace KVPLATFORM
{

bool isDebuggerAttached();

/// Stops in the attached debugger. Does nothing without one, where a trap would end the process.
void breakIntoDebugger();

} // namespace KVPLATFORM
