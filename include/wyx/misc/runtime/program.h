#pragma once

#include <string>
#include <vector>

namespace KVMISC
{

/// The whole of a program's `main`. Makes the application context (so `body` must not), calls `body` with the
/// arguments that follow the program's name, and returns its result as the exit status.
///
/// The status is 1 in place of that when `body` throws, and in place of 0 when standard output or standard error could
/// not be written; standard error then says why, where it can. A result that the system would take for 0, such as 256,
/// becomes 1 too. A write past the limit on a file's size fails, as a full disk does, rather than ending the process. A
/// crash still ends the process by its signal, after writing out what the standard output held.
int runProgram(int argc, char **argv, int (*body)(const std::vector<std::string> &arguments));

/// Whether the first argument is "/?" or "-?".
bool asksForHelp(const std::vector<std::string> &arguments);

} // namespace KVMISC
