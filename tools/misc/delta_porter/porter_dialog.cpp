/*
 * Takes changes from one directory to another in two steps: getDiff runs a diff on the source and
 * shows it for editing, and applyPatch writes the edits back to the diff file and patches the
 * target with it. Both steps ask for confirmation first. The same two edit fields hold the
 * directories or, in token mode, the branch tokens. So readEdits has to run before the settings
 * are used or the mode changes, and showFields after the settings or the mode have changed. The
 * settings are saved when the dialog closes.
 */
#include "porter_dialog.h"

#include "result_view.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/ui/controls.h"
#include "wyx/ui/dialogs.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QStyle>

#include <filesystem>

using namespace KVUI;

namespace DELTA_PORTER
{

CDelta_porterDlg::CDelta_porterDlg(const std::string &sourceDirectory)
    : QDialog(nullptr, Qt::Window), _Settings(CPorterSettings::load())
{
    setWindowTitle(Caption);
    setWindowIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    resize(920, 520);

    auto *controls = new QHBoxLayout;
    controls->addLayout(makeDirectoryGrid(), 3);
    controls->addLayout(makeTokenPanel(), 2);
    _ResultLabel = makeParagraph(this);
    _View = new CResultView(this);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(_ResultLabel);
    layout->addWidget(_View, 1);

    // A source from the command line replaces the stored one, and the target is derived again from
    // the stored tokens.
    if (!sourceDirectory.empty())
    {
        _Settings.SourceDir = sourceDirectory;
        _Settings.Tokens.deriveTarget(_Settings.SourceDir, _Settings.TargetDir);
    }
    // Comes last, because it fills widgets that both the directory grid and the token panel
    // create.
    showFields();
}

QLayout *CDelta_porterDlg::makeDirectoryGrid()
{
    _Instructions = makeParagraph(
        this,
        "a) Choose the source and target directories. b) Get the diff between your local uncommitted code and the "
        "cvs code in the source directory. c) Look at the diff, you can edit it if you want. d) Patch it to the "
        "target directory");
    _SourceLabel = new QLabel(this);
    _TargetLabel = new QLabel(this);
    _SourceEdit = new QLineEdit(this);
    _TargetEdit = new QLineEdit(this);
    _DiffButton = makeButton(this, "1) Get diff", [this] { runReportingErrors(&CDelta_porterDlg::getDiff); });
    _DiffButton->setDefault(true);
    _PatchButton = makeButton(this, "2) Patch!", [this] { runReportingErrors(&CDelta_porterDlg::applyPatch); });
    // There is nothing to patch with until getDiff has run once.
    _PatchButton->setEnabled(false);

    auto *grid = new QGridLayout;
    grid->addWidget(_Instructions, 0, 0, 1, 4);
    grid->addWidget(_SourceLabel, 1, 0);
    grid->addWidget(_SourceEdit, 1, 1);
    grid->addWidget(makeButton(this, "...", [this] { browse("Please choose the SOURCE directory", true); }), 1, 2);
    grid->addWidget(_DiffButton, 1, 3);
    grid->addWidget(_TargetLabel, 2, 0);
    grid->addWidget(_TargetEdit, 2, 1);
    grid->addWidget(makeButton(this, "...", [this] { browse("Please choose the TARGET directory", false); }), 2, 2);
    grid->addWidget(_PatchButton, 2, 3);
    return grid;
}

QLayout *CDelta_porterDlg::makeTokenPanel()
{
    _TokenBox = new QGroupBox("Branch Tokens", this);
    _TokenDisplay = makeParagraph(this);
    auto *texts = new QVBoxLayout(_TokenBox);
    texts->addWidget(makeParagraph(this, "When tokens are stored, if one of them is found in the source directory, the "
                                         "target directory is automatically generated with the other one."));
    texts->addWidget(_TokenDisplay);

    // The buttons stand beside the box, which token mode hides.
    _TokenButton = makeButton(this, "EnterTokens", [this] { switchTokenMode(); });
    _ClearButton = makeButton(this, "Clear Tokens",
                              [this]
                              {
                                  // Keeps directories that were typed but not read yet, since
                                  // showFields overwrites both fields from the settings.
                                  readEdits();
                                  _Settings.Tokens = {};
                                  showFields();
                              });
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(_TokenButton);
    buttons->addWidget(_ClearButton);

    auto *panel = new QHBoxLayout;
    panel->addWidget(_TokenBox, 1);
    panel->addLayout(buttons);
    return panel;
}

// The mode decides which pair of settings the two fields are written to, so this must run while
// _TokenMode still matches what the fields show.
void CDelta_porterDlg::readEdits()
{
    (_TokenMode ? _Settings.Tokens.First : _Settings.SourceDir) = _SourceEdit->text().toStdString();
    (_TokenMode ? _Settings.Tokens.Second : _Settings.TargetDir) = _TargetEdit->text().toStdString();
}

void CDelta_porterDlg::showFields()
{
    // A copy, so that extract below can propose tokens without changing the stored ones.
    CBranchTokens tokens = _Settings.Tokens;
    _TokenDisplay->setText(QString::fromStdString(
        tokens.areSet() ? "Tokens: '" + tokens.First + "' and '" + tokens.Second + "'" : "No token"));
    _ClearButton->setEnabled(!_TokenMode && tokens.areSet());

    // The tokens on offer replace the stored ones only once the user stores them.
    if (_TokenMode)
        tokens.extract(_Settings.SourceDir, _Settings.TargetDir);
    _SourceLabel->setText(_TokenMode ? "Enter Token 1" : "Source Dir");
    _TargetLabel->setText(_TokenMode ? "Enter Token 2" : "Target Dir");
    _SourceEdit->setText(QString::fromStdString(_TokenMode ? tokens.First : _Settings.SourceDir));
    _TargetEdit->setText(QString::fromStdString(_TokenMode ? tokens.Second : _Settings.TargetDir));
}

void CDelta_porterDlg::browse(const char *title, bool isSource)
{
    QLineEdit &edit = isSource ? *_SourceEdit : *_TargetEdit;
    const QString picked = QFileDialog::getExistingDirectory(this, title, edit.text());
    // A cancelled file dialog returns an empty string, and the field keeps its text.
    if (picked.isEmpty())
        return;
    edit.setText(picked);
    if (isSource && !_TokenMode)
    {
        // Also takes in a target typed by hand, which showFields would otherwise overwrite with
        // the old setting.
        readEdits();
        _Settings.Tokens.deriveTarget(_Settings.SourceDir, _Settings.TargetDir);
        showFields();
    }
}

void CDelta_porterDlg::switchTokenMode()
{
    // Reads under the old mode: on the way into token mode this keeps the directories, and on the
    // way out it stores the tokens. Flipping the mode first would put directories into the tokens
    // or tokens into the directories.
    readEdits();
    _TokenMode = !_TokenMode;
    showFields();

    _ResultLabel->setText(_TokenMode ? "The tokens above were extracted from the directories." : "");
    _TokenButton->setText(_TokenMode ? "Store Tokens" : "Enter Tokens");
    _DiffButton->setEnabled(!_TokenMode);
    for (QWidget *widget : std::initializer_list<QWidget *>{_Instructions, _DiffButton, _PatchButton, _TokenBox})
        widget->setVisible(!_TokenMode);
}

void CDelta_porterDlg::closeEvent(QCloseEvent *event)
{
    // A failed save shows a warning but does not keep the dialog open.
    saveSettings();
    QDialog::closeEvent(event);
}

void CDelta_porterDlg::saveSettings()
{
    // In token mode the fields hold tokens that the user has not stored, so they are not read. The
    // directories are then not saved either, only the tokens stored before.
    if (!_TokenMode)
        readEdits();
    if ((_TokenMode || _Settings.saveDirectories()) && _Settings.saveTokens())
        return;
    _Failed = true;
    showWarning(this, Caption, "Can't save the settings");
}

// Wraps the two button actions, because Qt does not support exceptions that leave a handler and
// pass through its event loop. What an action changed before it threw stays changed.
void CDelta_porterDlg::runReportingErrors(void (CDelta_porterDlg::*action)())
{
    try
    {
        (this->*action)();
    }
    catch (const std::exception &error)
    {
        _Failed = true;
        showWarning(this, Caption, error.what());
    }
}

void CDelta_porterDlg::getDiff()
{
    readEdits();
    // The order matters: No and Cancel end the action before the directory is checked, so the
    // command can be copied even for a directory that does not exist.
    if (!confirm("Get diff from directory " + _Settings.SourceDir, _Work.diffCommand()) ||
        !checkDirectory(_Settings.SourceDir, "Source directory not found"))
        return;

    const CRunOutcome outcome = _Work.runDiff(_Settings.SourceDir);
    // Reached once the command has run, even if its output is empty or it reported a failure.
    _PatchButton->setEnabled(true);
    showOutcome(outcome, _Work.diffFile());
    if (outcome.Output.empty())
    {
        // Goes through showMessage, which forgets the loaded diff, so that applyPatch does not
        // take this help text for an edited diff and write it to the file.
        showMessage(_Work.emptyDiffHelp() + _Work.diffLog());
        return;
    }
    _View->setBytes(outcome.Output);
    _View->colourDiff();
    // Kept for applyPatch, which compares it with the view to find out whether the user has edited
    // the diff.
    _LoadedDiff = outcome.Output;
}

void CDelta_porterDlg::applyPatch()
{
    readEdits();
    // Before the question, so that a command taken from the clipboard applies the edits too.
    if (_LoadedDiff && _View->getBytes() != *_LoadedDiff)
    {
        KVMISC::writeWholeFile(_Work.diffFile(), _View->getBytes());
        // Set after the write, so that if writing throws, the next attempt still sees the edits as
        // unsaved. Once it is set, pressing the button again without new edits writes nothing.
        _LoadedDiff = _View->getBytes();
    }
    if (!confirm("Patch diff to directory " + _Settings.TargetDir, _Work.patchCommand(_Settings)) ||
        !checkDirectory(_Settings.TargetDir, "Target directory not found"))
        return;

    const CRunOutcome outcome = _Work.runPatch(_Settings);
    showOutcome(outcome, _Work.patchResultFile());
    // This replaces the diff in the view and forgets it. A further patch then uses the diff file
    // as it stands, with the edits saved above.
    showMessage(outcome.Output.empty() ? _Work.emptyPatchHelp(_Settings) : outcome.Output);
}

// Returns true for Yes alone. No copies the command for use elsewhere and, like Cancel, stops the
// action.
bool CDelta_porterDlg::confirm(const std::string &question, const CCommand &command)
{
    const TAnswer answer = askYesNoCancel(
        this, "Confirmation", question + "?\n\nCommand (choose No to copy it into the clipboard):\n" + command.text());
    if (answer == TAnswer::No)
        copyToClipboard(command.text());
    return answer == TAnswer::Yes;
}

bool CDelta_porterDlg::checkDirectory(const std::string &directory, const char *complaint)
{
    std::error_code unreachable;
    // Sets the flag both ways, so a directory that is found clears an earlier failure. With the
    // error code, a path that can't be examined counts as not found instead of throwing.
    _Failed = !std::filesystem::is_directory(directory, unreachable);
    if (_Failed)
        showMessage(complaint);
    return !_Failed;
}

// For text that is not a diff. Without the reset, applyPatch would see a difference from the
// loaded diff and write the message over the diff file.
void CDelta_porterDlg::showMessage(const std::string &text)
{
    _View->setBytes(text);
    _LoadedDiff.reset();
}

void CDelta_porterDlg::showOutcome(const CRunOutcome &outcome, const std::string &outputFile)
{
    // The latest run decides: a success clears the failure of an earlier one.
    _Failed = !outcome.Failure.empty();
    const std::string heading = outcome.Output.empty() ? "" : outputFile + ':';
    // Trimming removes the blank that is left when one part is empty: no failure and a file
    // "a.diff" give "a.diff:", and a failure without output gives its text alone.
    _ResultLabel->setText(QString::fromStdString(outcome.Failure + ' ' + heading).trimmed());
}

} // namespace DELTA_PORTER
