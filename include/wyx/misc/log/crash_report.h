#pragma once

#include <string>

namespace KVMISC
{

/// Appends what follows every error and assertion: the recent lines of all logs, and the user crash callback's text.
void appendLogReport(std::string &result, int skipFrames = 0);

/// Appends the description of the fault being handled. Fatal signals take their course on this system, so no running
/// code is ever handling one and `result` stays as it is. `displayCallStack` lists the frames.
void requestStackReport(std::string &result, int skipFrames = 0);

/// Lets a program add its own state to every report. Null clears it. A callback that throws is taken for one that
/// crashed: the report says so, and so does the next one in place of calling it again.
using TCrashCallback = std::string (*)();
void setUserCrashCallback(TCrashCallback callback);

} // namespace KVMISC
