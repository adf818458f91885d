/*
 * Checks how failed assertions and errors become reports, with the window, mailer and crash
 * callback replaced by functions that record what reaches them. These hooks, the process name and
 * the logs are process-wide, so the Report fixture installs its window before each test and takes
 * the hooks away after it. A test then raises an assertion or an error and inspects the copies in
 * Shown. The remaining tests cover log set-up, the assertion watcher and the registry of singleton
 * pointers.
 */
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wyx/misc/log/crash_report.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/report.h"
#include "wyx/misc/runtime/app_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <stdexcept>

using namespace KVMISC;
using namespace KVTEST;
using namespace testing;

namespace
{

std::vector<std::string> MailedSubjects;

bool mail(const std::string &, const std::string &, const std::string &, const std::string &subject,
          const std::string &, const std::string &, bool)
{
    MailedSubjects.push_back(subject);
    return true;
}

/// A window that notes each report and gives `Answer`.
class Report : public Test
{
protected:
    // The window captures this, so the destructor has to remove it before the fixture is gone.
    Report()
    {
        setReportShown(false);
        setReportWindow(
            [this](const CReport &report, bool)
            {
                Shown.push_back(report);
                return Answer;
            });
    }

    ~Report() override
    {
        setReportWindow(nullptr);
        setReportMailer(nullptr);
        setUserCrashCallback(nullptr);
        CLog::setProcessName("");
        unsetenv("WYX_IGNORE_ASSERT");
    }

    std::vector<CReport> Shown;
    CReportAnswer Answer;
};

// The condition is false at 1, 2 and 3, yet only the first failure is reported: DontShowAgain
// silences the site but must not skip the increment.
TEST_F(Report, SilencedSiteStillEvaluatesItsCondition)
{
    const CExpectedAssertion expected("++evaluations < 0");
    Answer.DontShowAgain = true;
    int evaluations = 0;
    for (int pass = 0; pass < 3; ++pass)
        kvassert(++evaluations < 0);

    EXPECT_EQ(evaluations, 3);
    EXPECT_EQ(expected.count(), 1);
}

TEST_F(Report, OnlyDebugMakesTheSiteBreak)
{
    const CExpectedAssertion expected("STOP");
    bool ignore = false;
    EXPECT_FALSE(reportFailedAssertion(ignore, 1, "a.cpp", "f", nullptr));
    Answer.Result = TReportResult::Debug;
    EXPECT_TRUE(reportFailedAssertion(ignore, 1, "a.cpp", "f", nullptr));

    // With the variable set, the Debug answer no longer counts: the call returns false without
    // reaching the window, which leaves two reports.
    setenv("WYX_IGNORE_ASSERT", "1", 1);
    EXPECT_FALSE(reportFailedAssertion(ignore, 1, "a.cpp", "f", nullptr));
    EXPECT_THAT(Shown, SizeIs(2));
}

TEST_F(Report, ErrorShowsItsPlaceAndHistoryAndIsMailedOnce)
{
    CLog::setProcessName("host/baker-12");
    setReportMailer(mail);
    setUserCrashCallback([] { return std::string("zone 3_AB\n"); });
    kvinfo("just before");
    for (int pass = 0; pass < 2; ++pass)
    {
        ErrorLog->setPosition(12, "dir/a.cpp", "f");
        // The argument holds a percent sign of its own, which must come out as it stands, not be
        // formatted a second time.
        errorHandler("broken %s", "100%d");
    }

    ASSERT_THAT(Shown, SizeIs(2));
    EXPECT_EQ(Shown[0].Title, "host/baker-12 Wyx Error");
    EXPECT_THAT(Shown[0].Message, StartsWith("This application stopped to display this report. Send report"));
    EXPECT_THAT(Shown[0].Body,
                MatchesRegex("A fatal error occurs. The program must quit\r\nProcName: host/baker-12\r\nDate: .{19}\r\n"
                             "File: dir/a.cpp\r\nLine: 12\r\nFuncName: f\r\nReason: broken 100%d\r\n.*just before.*"
                             "User Crash Callback:\r\n-{31}\r\nzone 3_AB\r\n-{31}\r\n"));
    // The second error is shown but may not be sent, so one subject is recorded. It starts with
    // host/baker-12 stripped up to the slash and from the dash on.
    EXPECT_FALSE(Shown[1].SendingAllowed);
    EXPECT_THAT(MailedSubjects, ElementsAre("baker Wyx ERR dir/a.cpp 12 f"));
}

// The outer report waits for the callback's text, so the inner one is shown first, as Shown[0]. It
// carries the warning instead of calling the callback a second time.
TEST_F(Report, CrashCallbackThatFailsIsNotCalledAgain)
{
    setUserCrashCallback([] { return kverror("inner"), std::string(); });
    kverror("outer");
    ASSERT_THAT(Shown, SizeIs(2));
    EXPECT_THAT(Shown[0].Body, HasSubstr("WARNING: crashed in the user crash callback"));
}

TEST_F(Report, CrashCallbackThatThrowsLeavesTheReportWhole)
{
    static int calls = 0;
    setUserCrashCallback([]() -> std::string { throw std::runtime_error(std::to_string(++calls)); });
    // Each failed call leaves its warning to the next report, which clears it.
    for (int report = 0; report < 4; ++report)
        EXPECT_NO_THROW(kverror("outer"));
    // Reports 1 and 3 call it and fail; 2 and 4 carry the warning instead, hence two calls.
    EXPECT_EQ(calls, 2);
    ASSERT_THAT(Shown, SizeIs(4));
    for (const CReport &shown : Shown)
        EXPECT_THAT(shown.Body, HasSubstr("Reason: outer\r\n-------------------------------\r\n\r\nLog"));
    EXPECT_THAT(Shown[1].Body, HasSubstr("crashed in the user crash callback"));
}

TEST_F(Report, CrashCallbackThatReportsTwiceIsCalledOnceAReport)
{
    // Bounded, so that a callback called again from its own reports ends.
    static int calls = 0;
    setUserCrashCallback(
        []
        {
            if (++calls < 10)
            {
                kverror("inner one");
                kverror("inner two");
            }
            return std::string("state\n");
        });
    // One call gives three reports: inner one, inner two, then outer, which gets the returned
    // text.
    kverror("outer");
    EXPECT_EQ(calls, 1);
    ASSERT_THAT(Shown, SizeIs(3));
    EXPECT_THAT(Shown[2].Body, HasSubstr("state"));
}

TEST(DebugSetUp, RunsOnceAndCanBeMovedAndUndone)
{
    const CTempDir folder;
    destroyDebugLogs();
    std::string report;
    appendLogReport(report);
    EXPECT_THAT(report, MatchesRegex("-{31}\n\nNo log\n-{31}\n"));
    EXPECT_EQ(InfoLog.get(), nullptr);

    setupDebugLogs(folder.makeDir("first").c_str());
    // A second set-up changes nothing: no file appears in this folder.
    setupDebugLogs(folder.makeDir("ignored").c_str());
    InfoLog->removeDisplayer("DEFAULT_SD");
    kvinfo("one");
    setLogDirectory(folder.makeDir("second"));
    kvinfo("two");
    destroyDebugLogs();

    EXPECT_EQ(getLogDirectory(), folder / "second/");
    EXPECT_THAT(folder.files(), ElementsAre("first/log.log", "second/log.log"));
    EXPECT_THAT(folder.readText("second/log.log"), EndsWith(" : two\n"));
}

TEST(AssertionWatcher, FailsATestThatDoesNotExpectTheAssertion)
{
    EXPECT_NONFATAL_FAILURE(kvassertMessage(1 > 2, "why"), "1 > 2");
    // The temporary dies at the end of the expression without having seen its assertion, and that
    // is the failure expected.
    EXPECT_NONFATAL_FAILURE(CExpectedAssertion("never"), "never");
}

TEST(Context, ReportsMisuseOfANameAndCarriesOn)
{
    IWyxContext &context = IWyxContext::getInstance();
    int first = 0;
    int second = 0;
    const CExpectedAssertion expected("_SingletonRegistry");

    context.setSingletonPointer("name", &first);
    context.setSingletonPointer("name", &second);
    EXPECT_EQ(context.getSingletonPointer("name"), &second);
    context.releaseSingletonPointer("name", &first);
    EXPECT_EQ(context.getSingletonPointer("name"), nullptr);
    context.releaseSingletonPointer("name", &first);
    // Three misuses are counted: a second pointer under a taken name, a release with a pointer
    // other than the registered one, and a release of a name already gone. The first two still
    // take effect.
    EXPECT_EQ(expected.count(), 3);
}

TEST(Context, SingletonsOfOneNameShareAnInstance)
{
    CSafeSingleton<int> inProgram("shared");
    CSafeSingleton<int> inLibrary("shared");
    EXPECT_EQ(&inProgram.get(), &inLibrary.get());
    // Releasing through one object empties the shared entry though the other still exists.
    inProgram.release();
    EXPECT_EQ(IWyxContext::getInstance().getSingletonPointer("shared"), nullptr);
}

} // namespace
