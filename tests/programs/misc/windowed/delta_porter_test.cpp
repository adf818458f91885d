/*
 * Drives a dialog that takes a CVS difference from one checkout and patches it into another, by
 * pressing its buttons and reading its labels, edit fields and view. Answer and OnDialog, set
 * before a click, decide how a message box or file dialog opened by that click is answered.
 * Directories and branch tokens pass from one dialog to the next through CPorterSettings, which
 * several tests load to see what a way of closing has stored. The remaining tests go below the
 * window, to the exit statuses of child programs, the stop signals and the removal of the
 * temporary folder.
 */
#include "misc/delta_porter/porter_dialog.h"
#include "misc/delta_porter/result_view.h"
#include "misc/delta_porter/work_folder.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/ui/desktop.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/platform/process.h"
#include "wyx/platform/stop_signals.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>

#include <filesystem>

using namespace DELTA_PORTER;
using namespace KVTEST;
using testing::Contains;
using testing::HasSubstr;
using DeltaPorter = CDesktopTest;

TEST(BranchTokens, AreWholeComponents)
{
    // Tokens are compared as whole path components: a comparison by characters would give "1" and
    // "2" for v1_fix and v2_fix, and an empty first token for main and main2. Equal paths become
    // both tokens whole. When the paths differ in their last component, as in the final case, the
    // tokens held before stay.
    const struct
    {
        std::string Source, Target, First, Second;
    } cases[] = {{"/w/main/src", "/w/branch/src", "main", "branch"},
                 {"/main/src", "/main2/src", "main", "main2"},
                 {"/a/xx/s", "/a/xxx/s", "xx", "xxx"},
                 {"/a/v1_fix/s", "/a/v2_fix/s", "v1_fix", "v2_fix"},
                 {"/same", "/same", "/same", "/same"},
                 {"/w/main", "/w/main2", "kept", "too"}};
    for (const auto &[source, target, first, second] : cases)
    {
        CBranchTokens tokens{"kept", "too"};
        tokens.extract(source, target);
        EXPECT_EQ(tokens.First + '|' + tokens.Second, first + '|' + second);
    }
}

TEST_F(DeltaPorter, CloseBoxKeepsTheTokensAndEscapeKeepsNothing)
{
    // Finds an edit field by its place among the dialog's children: 0 is the source directory, 1
    // the target. A new line edit placed before them would shift both.
    const auto edit = [](const QWidget &dialog, int index) { return dialog.findChildren<QLineEdit *>()[index]; };
    CDelta_porterDlg first("/w/main/src");
    first.show();
    edit(first, 1)->setText("/w/branch/src");
    button(first, "EnterTokens").click();
    EXPECT_FALSE(button(first, "1) Get diff").isVisible());
    // No token is typed here, so 'main' and 'branch' come from comparing the two directories.
    button(first, "Store Tokens").click();
    EXPECT_THAT(labels(first), Contains("Tokens: 'main' and 'branch'"));
    first.close();

    // The stored pair works in both directions: the new source holds the second token, "branch",
    // so the target is proposed with the first, "main".
    CDelta_porterDlg second("/x/branch/lib");
    second.show();
    EXPECT_EQ(edit(second, 1)->text().toStdString(), "/x/main/lib");
    // Escape hides the dialog without storing, so the settings still name the source that the
    // first dialog saved when it was closed.
    QTest::keyClick(&second, Qt::Key_Escape);
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(CPorterSettings::load().SourceDir, "/w/main/src");
}

TEST_F(DeltaPorter, ClosingInTokenModeKeepsTheDirectoriesAndTheTokensInForce)
{
    const CPorterSettings before = CPorterSettings::load();
    CDelta_porterDlg dialog("/w/trunk/src");
    dialog.show();
    dialog.findChildren<QLineEdit *>()[1]->setText("/w/fork/src");
    button(dialog, "EnterTokens").click();
    // Closes while the tokens are still being entered, without Store Tokens. Neither the typed
    // target nor the pair trunk and fork may reach the settings.
    dialog.close();

    const CPorterSettings after = CPorterSettings::load();
    EXPECT_EQ(after.SourceDir + '|' + after.TargetDir, before.SourceDir + '|' + before.TargetDir);
    EXPECT_EQ(after.Tokens.First + '|' + after.Tokens.Second, before.Tokens.First + '|' + before.Tokens.Second);
}

TEST_F(DeltaPorter, OnlyABrowsedSourceDerivesTheTarget)
{
    const CTempDir dir;
    CDelta_porterDlg dialog(dir.makeDir("w/main/src"));
    dialog.show();
    const QList<QLineEdit *> edits = dialog.findChildren<QLineEdit *>();
    edits[1]->setText(QString::fromStdString(dir.makeDir("w/branch/src")));
    button(dialog, "EnterTokens").click();
    button(dialog, "Store Tokens").click();

    std::vector<QAbstractButton *> browse;
    for (QAbstractButton *candidate : dialog.findChildren<QAbstractButton *>())
        if (candidate->text() == "...")
            browse.push_back(candidate);
    ASSERT_EQ(browse.size(), 2u);
    std::string picked;
    // Plays the user in the file dialog that a browse button opens. It captures picked by
    // reference, so each click chooses the folder assigned just before it.
    OnDialog = [&](QWidget &window)
    {
        auto &files = dynamic_cast<QFileDialog &>(window);
        files.selectFile(QString::fromStdString(picked));
        // QFileDialog declares accept() protected while QDialog has it public, so the call goes
        // through the base class; being virtual, it still runs the file dialog's own version.
        static_cast<QDialog &>(files).accept();
    };
    picked = dir.makeDir("elsewhere");
    browse[1]->click();
    EXPECT_EQ(edits[1]->text().toStdString(), picked);
    // With main and branch in force, picking w/main/lib as the source must set the target to
    // w/branch/lib. That folder is never made here, so the derived path need not exist.
    picked = dir.makeDir("w/main/lib");
    browse[0]->click();
    EXPECT_EQ(edits[0]->text().toStdString(), picked);
    EXPECT_EQ(edits[1]->text().toStdString(), dir / "w/branch/lib");
}

TEST_F(DeltaPorter, ViewGivesBackEveryByte)
{
    // Starts with valid UTF-8 that a text widget tends to change: Qt's plain text turns a no-break
    // space into a space and U+2029 into a line feed, and a character beyond 16 bits takes two
    // QChars. The loop then adds each byte value, which as a run is not valid UTF-8.
    std::string bytes = "é 𝄞 \u00A0 \u2029 \u240D \uEF41 \uFEFF\r\n";
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int byte = 0; byte < 256; ++byte)
        bytes += static_cast<char>(byte);
    CResultView view(nullptr);
    view.setBytes(bytes);
    EXPECT_EQ(view.getBytes(), bytes);
    EXPECT_TRUE(view.toPlainText().startsWith("é 𝄞"));
}

TEST_F(DeltaPorter, CarriesAnEditedDifferenceToAnotherCheckout)
{
    const CTempDir dir;
    // The quotes, spaces and dollar sign in the two folder names would break or change a shell
    // command that did not quote them.
    const std::string source = "it's a \"source\"";
    const std::string target = "the $target";
    const auto cvs = [&](TTexts command, const std::string &where)
    {
        command.insert(command.begin(), {"cvs", "-d", dir / "repository"});
        const CRunResult run = runCommand(command, where);
        EXPECT_EQ(run.Status, 0) << run.Output;
    };
    // The lone byte E9 is not valid UTF-8 and the lines end in CR LF, so the final comparison
    // shows whether both survive the way through the view and patch.
    dir.write("import/sub/file.txt", "caf\xE9\r\nold\r\n");
    cvs({"init"}, dir.path());
    cvs({"import", "-m", "first", "module", "vendor", "start"}, dir / "import");
    for (const std::string &checkout : {source, target})
        cvs({"checkout", "-d", checkout, "module"}, dir.path());
    // cvs takes a file for unchanged when its time matches the one noted at checkout. Setting a
    // far-off time keeps an edit made within the same second from being overlooked.
    std::filesystem::last_write_time(dir.write(source + "/sub/file.txt", "caf\xE9\r\nnew\r\n"), {});

    CDelta_porterDlg dialog(dir / "import");
    dialog.show();
    const QList<QLineEdit *> edits = dialog.findChildren<QLineEdit *>();
    auto *view = dialog.findChild<QPlainTextEdit *>();
    const auto press = [&](const char *text)
    {
        button(dialog, text).click();
        return view->toPlainText().toStdString();
    };
    EXPECT_FALSE(button(dialog, "2) Patch!").isEnabled());
    // The imported folder is no checkout, so cvs fails here; the view and the label must both tell
    // of it.
    EXPECT_THAT(press("1) Get diff"), testing::StartsWith("Diff is empty."));
    EXPECT_THAT(labels(dialog), Contains("cvs failed with exit status 1."));

    edits[0]->setText(QString::fromStdString(dir / source));
    EXPECT_THAT(press("1) Get diff"), HasSubstr("! new"));
    EXPECT_FALSE(dialog.hasFailed());
    QTextCursor changed = view->document()->find("! new");
    EXPECT_EQ(changed.charFormat().foreground().color().name().toStdString(), "#007f00");
    // The cursor still has "! new" selected, so this replaces just that text and leaves the rest
    // of the line, with its carriage return, as it was.
    changed.insertText("! edited");

    edits[1]->setText("/nowhere");
    EXPECT_EQ(press("2) Patch!"), "Target directory not found");
    edits[1]->setText(QString::fromStdString(dir / target));
    Answer = QMessageBox::No;
    // Declining leaves the view as the previous attempt left it. The edited difference is no
    // longer on show, yet the patch below still applies it, so later attempts do not depend on the
    // text in the view.
    EXPECT_EQ(press("2) Patch!"), "Target directory not found");
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("patch -c -p0 --verbose < "));

    Answer = QMessageBox::Yes;
    EXPECT_THAT(press("2) Patch!"), HasSubstr("succeeded"));
    EXPECT_EQ(dir.readText(target + "/sub/file.txt"), "caf\xE9\r\nedited\r\n");
    // The same difference cannot apply twice: the line "old" that it replaces has already become
    // "edited", and patch reports a failed hunk with status 1.
    press("2) Patch!");
    EXPECT_THAT(labels(dialog), Contains(testing::StartsWith("patch failed with exit status 1.")));
}

TEST_F(DeltaPorter, StartsProgramsThatStopSignalsStillEnd)
{
    // The desktop holds the stop signals for its event loop; a program started from it must not inherit that.
    for (const auto &[signal, status] : {std::pair{"TERM", 128 + 15}, std::pair{"INT", 128 + 2}})
    {
        // $$ is the shell's own process, so it signals itself. Only if the signal were blocked or
        // ignored would it get to "exit 0"; otherwise the status is 128 plus the signal number,
        // 143 for TERM and 130 for INT.
        const std::string script = std::string("kill -") + signal + " $$; exit 0";
        EXPECT_EQ(KVPLATFORM::runShellCommand(script), status) << signal;
        EXPECT_EQ(runCommand({"sh", "-c", script}, ".").Status, status) << signal;
    }
    EXPECT_EQ(KVPLATFORM::runShellCommand("exit 3"), 3);
    // A lone dash must be run as a command and not be read by sh as an option; 127 is the shell's
    // status for a command it cannot find.
    EXPECT_EQ(KVPLATFORM::runShellCommand("-"), 127);

    // Ctrl-C interrupts the whole foreground group: it ends the command, and the desktop waiting for it goes on.
    EXPECT_EQ(KVPLATFORM::runShellCommand("kill -INT $PPID $$"), 128 + 2);
    // $PPID made the test process a receiver of that INT as well. Reading 0 shows that no stop
    // signal is left waiting to end the desktop later.
    EXPECT_EQ(KVPLATFORM::readStopSignal(KVPLATFORM::catchStopSignals()), 0);
}

TEST(DeltaPorterRun, TakesEveryStatusButZeroForAFailure)
{
    const CTempDir dir;
    const CWorkFolder folder;
    KVMISC::writeWholeFile(folder.diffFile(), "no difference here\n");
    CPorterSettings settings;
    settings.TargetDir = dir.path();
    // patch gives 1 when hunks fail and 2 for worse trouble, such as input that holds no patch at
    // all, so a check for 1 alone would miss this.
    EXPECT_EQ(folder.runPatch(settings).Failure, "patch failed with exit status 2.");
}

TEST(DeltaPorterRun, RemovesItsTemporaryFolderWhenAskedToStop)
{
    const CTempDir dir;
    dir.makeDir("tmp");
    // Waits for the window's folder, which comes after the signals are caught, before sending the signal. A program
    // that never makes it (one that failed to start) is waited for about a minute, and its own status and words are
    // what the test then reports.
    const std::string script = "TMPDIR=\"$1/tmp\" XDG_RUNTIME_DIR=\"$1\" QT_QPA_PLATFORM=offscreen \"$0\" & child=$!\n"
                               "tries=0\n"
                               "while ! ls \"$1/tmp\" | grep -q delta_porter && [ $tries -lt 6000 ]; do\n"
                               "  tries=$((tries+1))\n"
                               "  sleep 0.01\n"
                               "done\n"
                               "kill -$2 $child\nwait $child";
    for (const auto &[signal, status] : {std::pair{"TERM", 128 + 15}, std::pair{"INT", 128 + 2}})
    {
        // After the script, sh takes the arguments as $0 the program, $1 the folder and $2 the
        // signal name. A shell without job control starts background commands with INT ignored, so
        // the INT round passes only if the program catches that signal regardless.
        const CRunResult run = runCommand({"sh", "-c", script, programPath("delta_porter"), dir.path(), signal}, ".");
        EXPECT_EQ(run.Status, status) << signal << '\n' << run.Output;
        // An empty folder is also needed by the next round, whose script would take a leftover for
        // the new window's folder and send its signal too early.
        EXPECT_EQ(dir.files("tmp"), std::vector<std::string>{}) << signal;
    }
}
