#include "wyx/misc/log/report.h"

#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/debugger.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace KVMISC
{

namespace
{

constinit TReportMailer Mailer = nullptr;

TReportWindow &installedWindow()
{
    // Never destroyed: the destructor of a global object may fail an assertion.
    static auto &window = *new TReportWindow;
    return window;
}

std::string introduction(const std::string &message, bool sendingAllowed)
{
    std::string text = message.empty() ? "This application stopped to display this report." : message;
    if (sendingAllowed)
        text += " Send report will only email the contents of the box below. Please, send it to help us (it could take "
                "few minutes to send the email, be patient).";
    return text;
}

/// The program is in no state to run destructors.
[[noreturn]] void quitAtOnce()
{
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

void setReportWindow(TReportWindow window)
{
    installedWindow() = std::move(window);
}

void setReportMailer(TReportMailer mailer)
{
    Mailer = mailer;
}

TReportResult showReportWindow(const std::string &title, const std::string &message, const std::string &subject,
                               const std::string &body, bool showCheckBox, TReportButton debugButton, bool ignoreButton,
                               TReportButton quitButton, bool offerSending, bool &dontShowAgain,
                               const std::string &attachment)
{
    if (!installedWindow())
        return TReportResult::Ignore;

    const bool sendingAllowed = offerSending && Mailer;
    const CReport report{.Title = title.empty() ? "Wyx report" : title,
                         .Message = introduction(message, sendingAllowed),
                         .Body = addCarriageReturns(body),
                         .ShowCheckBox = showCheckBox,
                         .DebugEnabled = debugButton != TReportButton::Disabled,
                         .IgnoreEnabled = ignoreButton,
                         .QuitEnabled = quitButton != TReportButton::Disabled,
                         .SendingAllowed = sendingAllowed};
    const CReportAnswer answer = installedWindow()(report, dontShowAgain);
    if (answer.Result == TReportResult::NoWindow)
        return answer.Result;

    if (showCheckBox)
        dontShowAgain = answer.DontShowAgain;
    if (sendingAllowed && !answer.DontSend)
        Mailer("", "", "", subject, report.Body, attachment, false);
    if (answer.Result == TReportResult::Debug && debugButton == TReportButton::Acts)
        KVPLATFORM::breakIntoDebugger();
    if (answer.Result == TReportResult::Quit && quitButton == TReportButton::Acts)
        quitAtOnce();
    return answer.Result;
}

} // namespace KVMISC
