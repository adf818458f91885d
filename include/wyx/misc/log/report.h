#pragma once

#include <functional>
#include <string>

namespace KVMISC
{

enum class TReportResult
{
    Debug,
    Ignore,
    Quit,
    NoWindow ///< The window could not be created.
};

/// What the Debug or the Quit button does.
enum class TReportButton
{
    Disabled,
    Acts,   ///< Stops in the debugger, or ends the process.
    Returns ///< Leaves that to the caller.
};

/// A report as the window must show it.
struct CReport
{
    std::string Title;
    std::string Message;
    std::string Body; ///< Lines end with CR LF.
    bool ShowCheckBox = false;
    bool DebugEnabled = false;
    bool IgnoreEnabled = false;
    bool QuitEnabled = false;
    bool SendingAllowed = false;
};

/// What the user did in the window.
struct CReportAnswer
{
    TReportResult Result = TReportResult::Ignore;
    bool DontShowAgain = false;
    bool DontSend = false;
};

/// Shows a report modally, with the check box "Don't display this report again" at the given state.
using TReportWindow = std::function<CReportAnswer(const CReport &report, bool dontShowAgain)>;

/// Windowed programs install their dialog here at start-up. Without one every report is answered with "Ignore".
void setReportWindow(TReportWindow window);

using TReportMailer = bool (*)(const std::string &server, const std::string &from, const std::string &to,
                               const std::string &subject, const std::string &body, const std::string &attachment,
                               bool checkOnly);

/// Lets the window offer to send its report. The mailer chooses server and addresses: it is given empty ones.
void setReportMailer(TReportMailer mailer);

/// An empty title or message is replaced by a default one. `dontShowAgain` is read and written back.
TReportResult showReportWindow(const std::string &title, const std::string &message, const std::string &subject,
                               const std::string &body, bool showCheckBox, TReportButton debugButton, bool ignoreButton,
                               TReportButton quitButton, bool offerSending, bool &dontShowAgain,
                               const std::string &attachment);

} // namespace KVMISC
