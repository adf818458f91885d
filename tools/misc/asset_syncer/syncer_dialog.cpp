/*
 * Shows the differences between the two trees one kind at a time and gathers the user's choices
 * until Ok passes them to synchronise. The constructor scans the trees, fills the list and reports
 * what could not be examined. Updating moves ticked names into the pending names of the shown
 * kind, and ignoring changes the settings in memory, so Cancel drops both. Failures from the scan,
 * the ignoring and the final run go through one method, which also marks the dialog as failed.
 */
#include "syncer_dialog.h"

#include "difference_list.h"
#include "wyx/ui/controls.h"
#include "wyx/ui/dialogs.h"

#include <QBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>
#include <utility>

using namespace KVUI;

namespace ASSET_SYNCER
{

namespace
{

constexpr const char *KindTitles[KindCount] = {"Modified files", "Added files", "Removed files"};
constexpr size_t MostErrorsShown = 10;

class CProgressDialog : public QDialog, public KVMISC::IProgressCallback
{
public:
    explicit CProgressDialog(QWidget *owner) : QDialog(owner), _Text(makeParagraph(this)), _Bar(new QProgressBar(this))
    {
        setWindowTitle(Caption);
        setMinimumWidth(600);
        _Bar->setRange(0, Steps);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(_Text);
        layout->addWidget(_Bar);
    }

    // A fraction of 0.25 puts the bar at 250 of 1000. The copying runs inside onOk, with no return
    // to the event loop between files, so the redraw is asked for here.
    void progress(float fraction) override
    {
        _Text->setText(QString::fromStdString(DisplayText));
        _Bar->setValue(static_cast<int>(getCropedValue(fraction) * Steps));
        redrawWindows();
    }

private:
    static constexpr int Steps = 1000;

    QLabel *_Text;
    QProgressBar *_Bar;
};

} // namespace

// The scan must read the member, because the parameter has been moved from by then. This relies on
// _Settings being declared before _Differences.
CAsset_syncerDlg::CAsset_syncerDlg(CMirrorSettings settings)
    : QDialog(nullptr, Qt::Window), _Settings(std::move(settings)), _Differences(scanDirectories(_Settings)),
      _List(new CDifferenceList(this)), _IgnoreButton(makeButton(this, "Ignore files", [this] { onIgnore(); }))
{
    setWindowTitle(Caption);
    setWindowIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    resize(1180, 660);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(_List);
    layout->addLayout(makeSidePanel());
    showKind(Modified);
    reportScanErrors();
}

QLayout *CAsset_syncerDlg::makeSidePanel()
{
    auto *panel = new QVBoxLayout;
    for (const TDifferenceKind kind : {Modified, Added, Removed})
    {
        auto *button = new QRadioButton(KindTitles[kind], this);
        button->setChecked(kind == _ModifiedFilter);
        // The clicked signal comes from the button the user presses, not from the one that loses
        // its mark, so a change of kind fills the list once.
        connect(button, &QRadioButton::clicked, this, [this, kind] { showKind(kind); });
        panel->addWidget(button);
    }
    panel->addWidget(makeButton(this, "&Update files", [this] { onUpdate(); }));
    panel->addWidget(_IgnoreButton);
    panel->addStretch();

    QPushButton *ok = makeButton(this, "&Ok", [this] { onOk(); });
    ok->setDefault(true);
    panel->addWidget(makeButton(this, "&About Wyx Asset Syncer...", [this] { showAbout(); }));
    panel->addWidget(ok);
    panel->addWidget(makeButton(this, "Cancel", [this] { reject(); }));
    return panel;
}

void CAsset_syncerDlg::reportScanErrors()
{
    const std::vector<std::string> &errors = _Differences.Errors;
    std::string text;
    for (size_t index = 0; index < std::min(errors.size(), MostErrorsShown); ++index)
        text += errors[index] + '\n';
    // With 13 errors, ten are listed and the text ends in "and 3 more."
    if (errors.size() > MostErrorsShown)
        text += "and " + std::to_string(errors.size() - MostErrorsShown) + " more.";
    if (!errors.empty())
        reportFailure(text);
}

void CAsset_syncerDlg::reportFailure(const std::string &text)
{
    // Nothing here sets this back, so one failure decides the result of hasFailed even if later
    // steps succeed.
    _Failed = true;
    showWarning(this, Caption, text);
}

void CAsset_syncerDlg::showKind(TDifferenceKind kind)
{
    _ModifiedFilter = kind;
    _List->showEntries(kind, _Differences.Entries[kind]);
    _IgnoreButton->setEnabled(kind != Removed);
}

void CAsset_syncerDlg::showAbout()
{
    QMessageBox::about(this, "About Wyx Asset Syncer", "Wyx Asset Syncer Version 0.3");
}

void CAsset_syncerDlg::onIgnore()
{
    std::string refused;
    // ignore() asserts canIgnore, so names with a line break are turned away here and collected
    // for a single message.
    const auto mayIgnore = [&](const std::string &name)
    {
        if (CMirrorSettings::canIgnore(name))
            return true;
        refused += (refused.empty() ? "" : ", ") + name;
        return false;
    };
    for (const std::string &name : _List->takeTicked(mayIgnore))
        _Settings.ignore(name);
    if (!refused.empty())
        reportFailure("Can't ignore " + refused + ": the ignore list holds one name a line");
}

void CAsset_syncerDlg::onUpdate()
{
    // The ticked names belong to the shown kind, which showKind keeps in _ModifiedFilter.
    // Appending lets the user gather names over several rounds.
    for (std::string &name : _List->takeTicked())
        _Pending[_ModifiedFilter].push_back(std::move(name));
}

void CAsset_syncerDlg::onOk()
{
    // Names still ticked in the shown list count as chosen, even if Update was not pressed.
    onUpdate();
    CProgressDialog progress(this);
    progress.show();
    progress.progress(0);
    synchronise(_Settings, _Pending, progress, [this](const std::string &text) { reportFailure(text); });
    accept();
}

} // namespace ASSET_SYNCER
