/*
 * Drives the report window and the clipboard through the fixture's offscreen desktop, and compares
 * two quoting functions with literal results. The fixture's timer runs OnDialog while the call
 * that opened a window is still blocked, so a handler is set before that call and has to close the
 * window.
 */
#include "support/ui/desktop.h"
#include "wyx/misc/log/report.h"
#include "wyx/misc/text/ucstring.h"
#include "wyx/ui/commands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

using namespace KVMISC;
using Desktop = KVTEST::CDesktopTest;

TEST_F(Desktop, ReportWindowShowsTheReportAndReturnsTheChoice)
{
    bool dontShowAgain = false;
    const auto show = [&]
    {
        return showReportWindow("", "", "subject", "one\ntwo", true, TReportButton::Disabled, true,
                                TReportButton::Returns, true, dontShowAgain, "");
    };

    OnDialog = [](QWidget &window)
    {
        EXPECT_EQ(window.windowTitle().toStdString(), "Wyx report");
        EXPECT_THAT(labels(window), testing::Contains("This application stopped to display this report."));
        EXPECT_EQ(window.findChild<QPlainTextEdit *>()->toPlainText().toStdString(), "one\ntwo");
        EXPECT_FALSE(button(window, "Debug").isEnabled());
        EXPECT_FALSE(button(window, "Don't send the report").isEnabled());
        button(window, "Don't display this report again").click();
        button(window, "Quit").click();
    };
    EXPECT_EQ(show(), TReportResult::Quit);
    EXPECT_TRUE(dontShowAgain);

    // The flag goes in still true from the first call, and dismissing the window must not clear
    // it.
    OnDialog = [](QWidget &window) { QTest::keyClick(&window, Qt::Key_Escape); };
    EXPECT_EQ(show(), TReportResult::Ignore);
    EXPECT_TRUE(dontShowAgain);
}

TEST_F(Desktop, LendsItsClipboardToTheEngine)
{
    ucstring pasted;
    EXPECT_FALSE(CSystemUtils::pasteTextFromClipboard(pasted));
    EXPECT_TRUE(CSystemUtils::copyTextToClipboard(u"меч"));
    EXPECT_TRUE(CSystemUtils::pasteTextFromClipboard(pasted));
    EXPECT_EQ(pasted.toUtf8(), "меч");

    // The clipboard takes ownership of this object, so it is not deleted here.
    auto *picture = new QMimeData;
    picture->setData("image/png", QByteArray("\x89PNG", 4));
    QGuiApplication::clipboard()->setMimeData(picture);
    EXPECT_FALSE(CSystemUtils::pasteTextFromClipboard(pasted));
    EXPECT_EQ(pasted.toUtf8(), "меч");
}

TEST(Commands, QuoteWhatTheirReaderWouldInterpret)
{
    EXPECT_EQ(KVUI::quoteForShell("it's $x"), R"('it'\''s $x')");
    // Two layers of escaping add up: a quote gets two backslashes in front, a backslash becomes
    // four, and a percent sign is doubled because a single one starts a field code.
    EXPECT_EQ(KVUI::quoteForDesktop("a \"$%f\\\n"), R"("a \\"\\$%%f\\\\\n")");
}
