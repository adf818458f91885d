#include "wyx/misc/log/msg_box_displayer.h"

#include "line_header.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/report.h"
#include "wyx/misc/runtime/app_context.h"
#include "wyx/misc/runtime/system_utils.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/misc/text/ucstring.h"
#include "wyx/platform/environment.h"

#include <utility>

namespace KVMISC
{

namespace
{

std::string textOr(const char *text, const char *fallback)
{
    return text ? text : fallback;
}

std::string headlineOf(TLogType type)
{
    if (type == TLogType::Error)
        return "A fatal error occurs. The program must quit";
    return type == TLogType::Assert ? "A failed assertion occurs" : "";
}

std::string bodyOf(const CDisplayInfo &info, const char *message)
{
    std::string body = headlineOf(info.LogType) + "\n";
    body += "ProcName: " + info.ProcessName + "\n";
    body += "Date: " + IDisplayer::formatDate(info.Date) + "\n";
    body += "File: " + textOr(info.SourceFile, "<Unknown>") + "\n";
    body += "Line: " + toString(info.SourceLine) + "\n";
    body += "FuncName: " + textOr(info.FunctionName, "<Unknown>") + "\n";
    return body + "Reason: " + message + info.ExtraText;
}

/// "host/baker-12" gives "baker".
std::string shortNameOf(const std::string &processName)
{
    const size_t slash = processName.find('/');
    if (slash == std::string::npos)
        return processName;
    const std::string rest = processName.substr(slash + 1);
    return rest.substr(0, rest.find('-'));
}

std::string subjectOf(const CDisplayInfo &info)
{
    return shortNameOf(info.ProcessName) + " Wyx " + IDisplayer::getLogTypeName(info.LogType) + " " +
           textOr(info.SourceFile, "") + " " + toString(info.SourceLine) + " " + textOr(info.FunctionName, "");
}

} // namespace

CMsgBoxDisplayer::CMsgBoxDisplayer(std::string name) : IDisplayer(std::move(name)) {}

void CMsgBoxDisplayer::doDisplay(const CDisplayInfo &info, const char *message)
{
    using enum THeaderPart;
    CSystemUtils::copyTextToClipboard(formatLineHeader(info, {Date, Type, Process, File, Line, Function}, ": ") +
                                      message);
    if (KVPLATFORM::getEnvironmentVariable("WYX_IGNORE_ASSERT"))
        return;

    bool dontShowAgain = DontShowAgain;
    const TReportResult result =
        showReportWindow(info.ProcessName + " Wyx " + getLogTypeName(info.LogType, true), "", subjectOf(info),
                         bodyOf(info, message), true, TReportButton::Returns, true, TReportButton::Acts,
                         !getReportShown(), dontShowAgain, getLogDirectory() + "wyx_debug.dmp");
    DontShowAgain = dontShowAgain;

    if (result == TReportResult::Debug)
        IWyxContext::getInstance().setBreakOnAssert(true);
    setReportShown(true);
}

} // namespace KVMISC
