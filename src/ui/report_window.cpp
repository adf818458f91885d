/*
 * Shows a report in a modal window and returns what the user chose. runReportWindow() keeps the
 * answer in a local variable, and the buttons and check boxes write straight into it through
 * references while the window runs. A button also closes the window, after which the answer is
 * returned by value.
 */
#include "wyx/ui/report_window.h"

#include "wyx/ui/controls.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>

using namespace KVMISC;

namespace KVUI
{

namespace
{

QWidget *makeReportBox(QDialog &window, const std::string &body)
{
    auto *box = new QPlainTextEdit(QString::fromStdString(body), &window);
    box->setReadOnly(true);
    // Long lines scroll sideways instead of breaking, which keeps the layout of the body.
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    return box;
}

QLayout *makeChoices(QDialog &window, const CReport &report, TReportResult &choice)
{
    auto *row = new QHBoxLayout;
    const auto addChoice = [&](const char *text, TReportResult result, bool enabled)
    {
        // The handler runs after this function has returned, so it refers to the caller's window
        // and choice but copies result, a parameter that is gone by then.
        QPushButton *button = makeButton(&window, text,
                                         [&window, &choice, result]
                                         {
                                             choice = result;
                                             window.accept();
                                         });
        button->setEnabled(enabled);
        row->addWidget(button);
    };
    addChoice("Debug", TReportResult::Debug, report.DebugEnabled);
    addChoice("Ignore", TReportResult::Ignore, report.IgnoreEnabled);
    addChoice("Quit", TReportResult::Quit, report.QuitEnabled);
    row->addStretch();
    return row;
}

} // namespace

CReportAnswer runReportWindow(const CReport &report, bool dontShowAgain)
{
    // Ignore stands if the window closes with no button pressed, as on Escape. The answer is
    // declared before the window because the handlers refer to it.
    CReportAnswer answer{TReportResult::Ignore, dontShowAgain};
    QDialog window(nullptr, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(QString::fromStdString(report.Title));
    window.resize(456, 400);

    auto *layout = new QVBoxLayout(&window);
    const auto addCheckBox = [&](const char *text, bool &state)
    {
        auto *box = new QCheckBox(text, &window);
        // Set before connecting, so the initial state calls no handler.
        box->setChecked(state);
        QObject::connect(box, &QCheckBox::toggled, box, [&state](bool checked) { state = checked; });
        layout->addWidget(box);
        return box;
    };

    layout->addWidget(makeParagraph(&window, QString::fromStdString(report.Message)));
    layout->addWidget(makeReportBox(window, report.Body));
    if (report.ShowCheckBox)
        addCheckBox("Don't display this report again", answer.DontShowAgain);
    layout->addLayout(makeChoices(window, report, answer.Result));
    addCheckBox("Don't send the report", answer.DontSend)->setEnabled(report.SendingAllowed);

    window.exec();
    return answer;
}

} // namespace KVUI
