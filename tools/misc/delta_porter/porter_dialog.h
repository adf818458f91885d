#pragma once

#include "porter_settings.h"
#include "work_folder.h"

#include <QDialog>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;

namespace DELTA_PORTER
{

constexpr const char *Caption = "Sorvin CVS Delta Porter";

class CResultView;

/// In token mode the two edits hold the branch tokens in place of the directories.
class CDelta_porterDlg : public QDialog
{
public:
    /// An empty `sourceDirectory` stands for the stored one.
    explicit CDelta_porterDlg(const std::string &sourceDirectory);

    /// Whether the last run, or the saving of the settings, failed.
    bool hasFailed() const { return _Failed; }

protected:
    /// Saves the settings. Escape does not come this way.
    void closeEvent(QCloseEvent *event) override;

private:
    QLayout *makeDirectoryGrid();
    QLayout *makeTokenPanel();
    void readEdits();
    void showFields();
    void browse(const char *title, bool isSource);
    void switchTokenMode();
    void saveSettings();

    void runReportingErrors(void (CDelta_porterDlg::*action)());
    void getDiff();
    void applyPatch();
    bool confirm(const std::string &question, const CCommand &command);
    bool checkDirectory(const std::string &directory, const char *complaint);
    void showMessage(const std::string &text);
    void showOutcome(const CRunOutcome &outcome, const std::string &outputFile);

    CPorterSettings _Settings;
    CWorkFolder _Work;
    /// The content of the difference file, while the view shows it.
    std::optional<std::string> _LoadedDiff;
    bool _TokenMode = false;
    bool _Failed = false;

    QLabel *_Instructions = nullptr;
    QLabel *_SourceLabel = nullptr;
    QLabel *_TargetLabel = nullptr;
    QLineEdit *_SourceEdit = nullptr;
    QLineEdit *_TargetEdit = nullptr;
    QPushButton *_DiffButton = nullptr;
    QPushButton *_PatchButton = nullptr;
    QWidget *_TokenBox = nullptr;
    QLabel *_TokenDisplay = nullptr;
    QPushButton *_TokenButton = nullptr;
    QPushButton *_ClearButton = nullptr;
    QLabel *_ResultLabel = nullptr;
    CResultView *_View = nullptr;
};

} // namespace DELTA_PORTER
